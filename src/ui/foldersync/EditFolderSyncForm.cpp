/*
 * Builds the form that edits an existing folder sync, working from a copy of the record taken when
 * it opens. The constructor fills the base class's picker and bin field from that record, and
 * confirm() compares the picked project with it to decide what to store.
 */
#include "ui/foldersync/EditFolderSyncForm.h"

#include "app/AppState.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/FolderSyncRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

EditFolderSyncForm::EditFolderSyncForm(AppState& appState, const FolderSync& sync, QWidget* parent)
    : FolderSyncForm(appState, QStringLiteral("foldersync.edit_sync"), parent), m_sync(sync) {
    setObjectName(QStringLiteral("EditFolderSyncForm"));
    QWidget* box = folderBoxFrame(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    const QString folderName = pathDisplayName(sync.folderPath);
    column->addWidget(textLabel(folderName, 13, QFont::Medium, box));
    column->addWidget(pathLabel(sync.folderPath, 10, palette::secondaryText(), box));
    build(box, uiFormat("foldersync.bin_empty_description %@", {folderName}), uiText("common.save"));
    // There is no select row here, so a project missing from the recent ones leaves the picker
    // without a selection.
    fillProjects(false, sync.projectPath);
    binField()->setText(sync.premiereBinRoot);
}

void EditFolderSyncForm::confirm() {
    m_appState.updateFolderSyncBinRoot(m_sync.id, binField()->text());
    const QString project = selectedProjectPath();
    // An empty selection means the project was not in the list and none was picked; the sync then
    // keeps the one it has.
    if (!project.isEmpty() && project != m_sync.projectPath) m_appState.updateFolderSyncProject(m_sync.id, project);
    emit dismissed();
}

}  // namespace kestrune
