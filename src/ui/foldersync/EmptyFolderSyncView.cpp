/*
 * Fills the shared empty-state view with the symbol, texts and button title that invite the user
 * to add a folder sync.
 */
#include "ui/foldersync/EmptyFolderSyncView.h"

#include "ui/common/Text.h"

namespace kestrune {

EmptyFolderSyncView::EmptyFolderSyncView(QWidget* parent)
    : EmptyStateView(QStringLiteral("arrow.triangle.2.circlepath"), uiText("foldersync.no_folders"), uiText("foldersync.add_folder_description"), uiText("foldersync.add_folder"), parent) {
    setObjectName(QStringLiteral("EmptyFolderSyncView"));
}

}  // namespace kestrune
