/*
 * Fills the shared empty-state view with the symbol, texts and button title that invite the user
 * to add a first preset.
 */
#include "ui/foldersync/EmptyLoadFolderView.h"

#include "ui/common/Text.h"

namespace kestrune {

EmptyLoadFolderView::EmptyLoadFolderView(QWidget* parent)
    : EmptyStateView(QStringLiteral("folder.badge.plus"), uiText("loadfolder.empty_title"), uiText("loadfolder.empty_description"), uiText("loadfolder.add_first"), parent) {
    setObjectName(QStringLiteral("EmptyLoadFolderView"));
}

}  // namespace kestrune
