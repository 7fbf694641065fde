/*
 * Shows one content widget at a time and swaps it when the wanted mode changes. The mode is worked
 * out from m_showingAddForm, m_editingPreset and the presets in the app's config, so callers
 * change one of these and then call refresh. It either replaces the content through showContent
 * or, when the list is already up, brings its rows in line through syncRows. A config change takes
 * the same path, by way of configChanged. m_mode, m_content, m_rowColumn and m_rows describe the
 * current content and must change together.
 */
#include "ui/foldersync/LoadFolderView.h"

#include "app/AppState.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/AddLoadFolderForm.h"
#include "ui/foldersync/EditLoadFolderForm.h"
#include "ui/foldersync/EmptyLoadFolderView.h"
#include "ui/foldersync/LoadFolderPresetRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

LoadFolderView::LoadFolderView(const PopoverContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("LoadFolderView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_context.appState, &AppState::configChanged, this, &LoadFolderView::refresh);
    refresh();
}

// The cast holds because showContent sets m_mode and m_content together; in another mode the
// answer is null. The two getters below work the same way.
AddLoadFolderForm* LoadFolderView::addForm() const {
    return m_mode == Mode::addForm ? static_cast<AddLoadFolderForm*>(m_content) : nullptr;
}
EditLoadFolderForm* LoadFolderView::editForm() const {
    return m_mode == Mode::editForm ? static_cast<EditLoadFolderForm*>(m_content) : nullptr;
}
EmptyLoadFolderView* LoadFolderView::emptyView() const {
    return m_mode == Mode::empty ? static_cast<EmptyLoadFolderView*>(m_content) : nullptr;
}

// Walks the presets, not m_rows, because a hash has no useful order. A preset without a row is
// left out, so the result is empty while a form is shown.
QList<LoadFolderPresetRow*> LoadFolderView::rows() const {
    QList<LoadFolderPresetRow*> ordered;
    for (const LoadFolderPreset& preset : m_context.appState->config().loadFolderPresets)
        if (auto* row = m_rows.value(preset.id)) ordered.append(row);
    return ordered;
}

void LoadFolderView::showAddForm() {
    m_showingAddForm = true;
    refresh();
}

void LoadFolderView::showEditForm(const LoadFolderPreset& preset) {
    m_editingPreset = preset;
    refresh();
}

// The id is marked before the load starts, so the row is already busy when the end is reported.
// Only one id is kept: a second load moves the busy look to its own row.
void LoadFolderView::loadPreset(const LoadFolderPreset& preset) {
    m_loadingPresetId = preset.id;
    syncRows();
    // The first load to end clears the busy state, whichever row holds it by then.
    m_context.appState->loadFolderIntoProject(preset, this, [this] {
        m_loadingPresetId.reset();
        syncRows();
    });
}

void LoadFolderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Folders may have come or gone while the view was hidden.
    for (LoadFolderPresetRow* row : std::as_const(m_rows)) row->refreshFolderPresence();
}

// The order is the priority: the add form before the edit form, and both before the list. A config
// change under an open form therefore leaves the form, and what was typed in it, in place.
LoadFolderView::Mode LoadFolderView::wantedMode() const {
    if (m_showingAddForm) return Mode::addForm;
    if (m_editingPreset) return Mode::editForm;
    return m_context.appState->config().loadFolderPresets.isEmpty() ? Mode::empty : Mode::list;
}

void LoadFolderView::refresh() {
    const Mode mode = wantedMode();
    if (mode != m_mode) showContent(mode);
    else if (mode == Mode::list) syncRows();
}

void LoadFolderView::showContent(Mode mode) {
    retire(m_content);
    // The rows belong to the old list, so the pointers to them and to its column go with it;
    // syncRows would otherwise reuse rows that are being retired.
    m_rows.clear();
    m_rowColumn = nullptr;
    m_mode = mode;
    AppState* state = m_context.appState;
    switch (mode) {
    case Mode::addForm: {
        auto* form = new AddLoadFolderForm(m_context, this);
        connect(form, &AddLoadFolderForm::saved, this,
                [this, state](const QString& folder, const QString& name, const std::optional<QString>& bin) {
                    // The flag is cleared before the preset is added: a refresh set off by the
                    // config change would otherwise still want the form. The refresh at the end
                    // makes the switch if none has come by then.
                    m_showingAddForm = false;
                    state->addLoadFolderPreset(folder, name, bin);
                    refresh();
                });
        connect(form, &LoadFolderForm::cancelled, this, [this] {
            m_showingAddForm = false;
            refresh();
        });
        m_content = form;
        break;
    }
    case Mode::editForm: {
        // The optional holds a value here, as wantedMode asks for this form only when it does.
        auto* form = new EditLoadFolderForm(*m_editingPreset, this);
        // Copied because the save handler resets m_editingPreset before it needs the id.
        const QUuid presetId = m_editingPreset->id;
        connect(form, &EditLoadFolderForm::saved, this,
                [this, state, presetId](const QString& name, const std::optional<QString>& bin) {
                    m_editingPreset.reset();
                    state->updateLoadFolderPreset(presetId, name, bin);
                    refresh();
                });
        connect(form, &LoadFolderForm::cancelled, this, [this] {
            m_editingPreset.reset();
            refresh();
        });
        m_content = form;
        break;
    }
    case Mode::empty: {
        auto* empty = new EmptyLoadFolderView(this);
        connect(empty, &EmptyLoadFolderView::addRequested, this, &LoadFolderView::showAddForm);
        m_content = empty;
        break;
    }
    case Mode::list: m_content = buildList(); break;
    // Only the starting value of m_mode, never wanted by wantedMode, so the first refresh always
    // builds something.
    case Mode::none: return;
    }
    m_layout->addWidget(m_content);
    // buildList leaves the column without rows; they can be added only now that m_mode and
    // m_rowColumn are both set.
    if (mode == Mode::list) syncRows();
}

QWidget* LoadFolderView::buildList() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("presetList"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout* bar = nullptr;
    QWidget* header = makeBar(QStringLiteral("listHeader"), page, 8, &bar);
    bar->addWidget(textLabel(uiText("loadfolder.title"), 12, QFont::Medium, header, palette::secondaryText()));
    bar->addStretch();
    auto* add = smallButton(uiText("loadfolder.add"), header);
    add->setObjectName(QStringLiteral("addButton"));
    add->setIcon(Symbols::icon("plus"));
    connect(add, &QPushButton::clicked, this, &LoadFolderView::showAddForm);
    bar->addWidget(add);
    column->addWidget(header);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    m_rowColumn = new QVBoxLayout(list);
    m_rowColumn->setContentsMargins(12, 6, 12, 6);
    m_rowColumn->setSpacing(12);
    // The stretch stays last and keeps the rows at the top; syncRows inserts them before it.
    m_rowColumn->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return page;
}

// Matches rows to presets by id, reusing those that exist. With rows A, B, C and presets C, A: C
// is taken and put at 0, A at 1, and B, left over in m_rows, is retired.
void LoadFolderView::syncRows() {
    if (m_mode != Mode::list || !m_rowColumn) return;
    const QList<LoadFolderPreset>& presets = m_context.appState->config().loadFolderPresets;
    QHash<QUuid, LoadFolderPresetRow*> kept;
    QWidget* list = m_rowColumn->parentWidget();
    int position = 0;
    for (const LoadFolderPreset& preset : presets) {
        if (kept.contains(preset.id)) continue;  // a repeated id shows once
        // An unset id equals no preset's id, so no row is busy then.
        const bool loading = m_loadingPresetId == preset.id;
        LoadFolderPresetRow* row = m_rows.take(preset.id);
        if (row) {
            row->setPreset(preset);
            row->setLoading(loading);
        } else {
            row = new LoadFolderPresetRow(preset, loading, list);
            const QUuid id = preset.id;
            AppState* state = m_context.appState;
            // The preset is read from the row at the click, so an edit passed on by setPreset
            // counts. Deleting needs only the id, which stays the same for the life of the row.
            connect(row, &LoadFolderPresetRow::loadRequested, this, [this, row] { loadPreset(row->preset()); });
            connect(row, &LoadFolderPresetRow::editRequested, this, [this, row] { showEditForm(row->preset()); });
            connect(row, &LoadFolderPresetRow::deleteRequested, this, [state, id] { state->removeLoadFolderPreset(id); });
        }
        // For a reused row this is a move: Qt takes the widget out of its old place in the layout
        // first.
        m_rowColumn->insertWidget(position++, row);
        kept.insert(preset.id, row);
    }
    for (LoadFolderPresetRow* gone : std::as_const(m_rows)) retire(gone);
    m_rows = kept;
}

}  // namespace kestrune
