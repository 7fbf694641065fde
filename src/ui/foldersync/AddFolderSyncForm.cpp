/*
 * Builds the form that adds a folder sync and keeps its confirm button in step with the input. The
 * chosen folder enters through selectFolder() and setFolder(), the project through the base
 * class's picker, and both paths meet in updateConfirmEnabled(). Once both are present, confirm()
 * hands them to AppState with the bin text and emits dismissed().
 */
#include "ui/foldersync/AddFolderSyncForm.h"

#include "app/AppState.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/FolderSyncRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

AddFolderSyncForm::AddFolderSyncForm(const PopoverContext& context, QWidget* parent)
    : FolderSyncForm(*context.appState, QStringLiteral("foldersync.new_sync"), parent), m_context(context) {
    setObjectName(QStringLiteral("AddFolderSyncForm"));
    QWidget* box = folderBoxFrame(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    m_placeholder = textLabel(uiText("foldersync.select_folder"), 13, QFont::Normal, box, palette::secondaryText());
    row->addWidget(m_placeholder);
    auto* chosen = new QVBoxLayout;
    chosen->setSpacing(2);
    m_folderName = textLabel({}, 13, QFont::Normal, box);
    m_folderName->setObjectName(QStringLiteral("folderName"));
    m_folderFull = textLabel({}, 10, QFont::Normal, box, palette::secondaryText());
    // Ignored keeps a long path from asking for width, so it is cut instead of widening the form.
    m_folderFull->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chosen->addWidget(m_folderName);
    chosen->addWidget(m_folderFull);
    row->addLayout(chosen, 1);
    m_choose = smallButton(uiText("foldersync.choose_folder"), box);
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    row->addWidget(m_choose);
    // build() creates the picker, the bin field and the confirm button, so it must run before the
    // connections and calls below use them.
    build(box, uiText("foldersync.bin_description"), uiText("common.add"));
    connect(m_choose, &QPushButton::clicked, this, &AddFolderSyncForm::selectFolder);
    connect(projectPicker(), &QComboBox::currentIndexChanged, this, &AddFolderSyncForm::updateConfirmEnabled);
    // A refreshed list keeps the picked project if it is still there. fillProjects() blocks the
    // picker's signals, so the button has to be updated by hand.
    connect(&m_appState, &AppState::recentProjectsChanged, this,
            [this] { fillProjects(true, selectedProjectPath()); updateConfirmEnabled(); });
    fillProjects(true, QString());
    setFolder({});
}

void AddFolderSyncForm::showEvent(QShowEvent* event) {
    FolderSyncForm::showEvent(event);
    m_appState.refreshRecentProjects();
}

void AddFolderSyncForm::setFolder(const QString& path) {
    m_folderPath = path;
    m_placeholder->setVisible(path.isEmpty());
    m_folderName->setVisible(!path.isEmpty());
    m_folderFull->setVisible(!path.isEmpty());
    m_folderName->setText(pathDisplayName(path));
    m_folderFull->setText(path);
    updateConfirmEnabled();
}

void AddFolderSyncForm::updateConfirmEnabled() {
    // The bin root is not required; an empty one is passed on as typed.
    confirmButton()->setEnabled(!m_folderPath.isEmpty() && !selectedProjectPath().isEmpty());
}

void AddFolderSyncForm::selectFolder() {
    FolderPanel::Request request;
    request.message = uiText("foldersync.select_folder_panel");
    request.parentWindow = window();  // not this form, which may go while the dialog is up
    request.startFolder = m_folderPath;
    request.holdPopover = m_context.setPopoverBehavior;
    FolderPanel::choose(request, this, [this](const std::optional<QString>& folder) {
        // No value means no folder was chosen, and the earlier choice then stays.
        if (folder) setFolder(*folder);
    });
}

void AddFolderSyncForm::confirm() {
    m_appState.addFolderSync(m_folderPath, selectedProjectPath(), binField()->text());
    emit dismissed();
}

}  // namespace kestrune
