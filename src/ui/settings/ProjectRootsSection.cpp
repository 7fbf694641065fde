/*
 * Edits the list of project folders: rows that can be removed, and a field filled by typing or by
 * a folder dialog. The screen's shared state holds both the list and the unfinished entry; add()
 * and remove() change that state, record the same change through the view's commit object and then
 * call load() to redraw. Changes coming from the application state replace the list but leave the
 * text being typed alone.
 */
#include "ui/settings/ProjectRootsSection.h"

#include "app/AppState.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/Text.h"
#include "ui/settings/EntryRows.h"
#include "ui/settings/SettingsView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace kestrune {

ProjectRootsSection::ProjectRootsSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_view(view) {
    setObjectName(QStringLiteral("ProjectRootsSection"));
    addTitle(uiText("settings.project_roots"));
    // The folder stays on disk: the button says "Remove", never "Delete".
    m_rows = new EntryRows([this](const QString& root) { remove(root); }, this,
                           {QStringLiteral("settings.project_roots.remove"), QStringLiteral("settings.project_roots.remove.help")});
    body()->addWidget(m_rows);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(uiText("settings.new_root_path"));
    m_browse = new QPushButton(uiText("common.browse"), this);
    m_add = new QPushButton(uiText("common.add"), this);
    m_add->setDefault(true);
    entry->addWidget(m_field, 1);
    entry->addWidget(m_browse);
    entry->addWidget(m_add);
    body()->addLayout(entry);

    // textEdited fires for the user's typing only, not for setText(), so load() does not come back
    // through here. Each keystroke is stored in the state, from which add() later reads the path.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_view.mutableState().newRoot = text;
        m_add->setEnabled(!text.isEmpty());
    });
    connect(m_add, &QPushButton::clicked, this, &ProjectRootsSection::add);
    // A folder renamed is followed into the settings, one gone is said: the list shows them as they are.
    AppState* appState = m_view.context().appState;
    connect(appState, &AppState::configChanged, this, [this, appState] {
        // Only the roots are copied over; taking more would overwrite other edits still held by
        // the screen.
        m_view.mutableState().projectRoots = appState->config().projectRoots;
        showRoots();
    });
    connect(appState, &AppState::projectRootsChecked, this, &ProjectRootsSection::showRoots);
    connect(m_browse, &QPushButton::clicked, this, &ProjectRootsSection::browse);
}

// Missing folders are looked up by their path, so a note appears only where the path in the list
// matches the reported one exactly.
void ProjectRootsSection::showRoots() {
    QHash<QString, QString> notes;
    for (const QString& root : m_view.context().appState->missingProjectRoots())
        notes.insert(root, uiText("settings.project_roots.missing"));
    m_rows->setEntries(m_view.state().projectRoots, notes);
}

// The rows are drawn first with what is already known to be missing; a projectRootsChecked after
// the check draws them again.
void ProjectRootsSection::load(const SettingsState& state) {
    showRoots();
    m_view.context().appState->checkProjectRoots();
    const QSignalBlocker blocker(m_field);
    m_field->setText(state.newRoot);
    m_add->setEnabled(!state.newRoot.isEmpty());
}

void ProjectRootsSection::add() {
    SettingsState& state = m_view.mutableState();
    // A copy, because newRoot is cleared below while the path is still needed for the commit.
    const QString root = state.newRoot;
    if (root.isEmpty()) return;
    // There is no test for duplicates: adding a path already in the list appends it a second time.
    state.projectRoots.append(root);
    state.newRoot.clear();
    m_view.commit().append(&Config::projectRoots, root);
    load(state);
    // After the add has returned, as its own turn.
    AppState* appState = m_view.context().appState;
    // Captures the application state and not this section, which may be closed before the timer
    // fires. With appState as the context object, the call is dropped if that object is destroyed
    // first.
    QTimer::singleShot(0, appState, [appState] { appState->refreshRecentProjects(); });
}

// Takes out every equal entry, in the state and in the config alike: from /a, /b, /a, removing /a
// leaves just /b.
void ProjectRootsSection::remove(const QString& root) {
    SettingsState& state = m_view.mutableState();
    state.projectRoots.removeAll(root);
    m_view.commit().removeEvery(&Config::projectRoots, root);
    load(state);
}

void ProjectRootsSection::browse() {
    FolderPanel::Request request;
    request.parentWindow = window();
    request.canCreateFolders = true;
    request.holdPopover = m_view.context().holdPopover;
    request.startFolder = m_view.state().newRoot;
    // Choosing a folder only fills the field and enables Add; the list changes when Add is
    // pressed. A cancelled dialog gives no folder and leaves the typed text as it was.
    FolderPanel::choose(request, this, [this](const std::optional<QString>& folder) {
        if (!folder) return;
        m_view.mutableState().newRoot = *folder;
        load(m_view.state());
    });
}

}  // namespace kestrune
