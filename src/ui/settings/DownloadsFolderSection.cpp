/*
 * Lets the user pick or reset the Downloads folder and keeps four places in step: the view's
 * state, the path field, the saved config and the watcher. browse() and reset() both go through
 * commitFolder for the first three, then tell the watcher themselves. An empty path in the state
 * stands for the default folder.
 */
#include "ui/settings/DownloadsFolderSection.h"

#include "app/AppState.h"
#include "intake/DownloadsWatcher.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/PathField.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kestrune {

DownloadsFolderSection::DownloadsFolderSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_view(view) {
    setObjectName(QStringLiteral("DownloadsFolderSection"));
    addTitle(uiText("settings.downloads_folder"));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new PathField(this);
    m_field->setPlaceholderText(uiText("settings.downloads_folder_path"));
    m_browse = new QPushButton(uiText("common.browse"), this);
    m_reset = new QPushButton(uiText("Reset"), this);
    row->addWidget(m_field, 1);
    row->addWidget(m_browse);
    row->addWidget(m_reset);
    body()->addLayout(row);
    addNote(uiText("settings.default_downloads"));
    connect(m_browse, &QPushButton::clicked, this, &DownloadsFolderSection::browse);
    connect(m_reset, &QPushButton::clicked, this, &DownloadsFolderSection::reset);
}

void DownloadsFolderSection::load(const SettingsState& state) { m_field->setPath(state.downloadsFolder); }

// Updates the state first, since load() reads the field's text from it.
void DownloadsFolderSection::commitFolder(const QString& folder) {
    m_view.mutableState().downloadsFolder = folder;
    load(m_view.state());
    // The default is saved as no custom folder, whether it came from reset() as an empty string or
    // was picked by hand. The state and field still hold the picked path in the second case.
    const bool isDefault = folder.isEmpty() || folder == defaultDownloadsFolder();
    m_view.commit().commit([folder, isDefault](Config& config) {
        config.customDownloadsFolder = isDefault ? std::nullopt : std::optional<QString>(folder);
    });
}

void DownloadsFolderSection::browse() {
    FolderPanel::Request request;
    request.parentWindow = window();
    request.canCreateFolders = true;
    request.holdPopover = m_view.context().holdPopover;
    const QString current = m_view.state().downloadsFolder;
    // An empty setting is no place to open the panel, so the default folder is used.
    request.startFolder = current.isEmpty() ? defaultDownloadsFolder() : current;
    AppState* state = m_view.context().appState;
    FolderPanel::choose(request, this, [this, state](const std::optional<QString>& chosen) {
        // No choice leaves the setting and the watcher as they were.
        if (!chosen) return;
        QString folder = QDir::cleanPath(*chosen);
        if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
        commitFolder(folder);
        state->downloadsWatcher().updateDownloadsFolder(folder);
    });
}

// The field ends up empty and shows its placeholder, while the watcher is given the real default
// path.
void DownloadsFolderSection::reset() {
    commitFolder(QString());
    AppState* state = m_view.context().appState;
    // After the save, on the next turn.
    QTimer::singleShot(0, state, [state] { state->downloadsWatcher().updateDownloadsFolder(defaultDownloadsFolder()); });
}

}  // namespace kestrune
