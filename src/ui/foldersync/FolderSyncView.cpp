#include "ui/foldersync/FolderSyncView.h"

namespace kestrune {

FolderSyncView::FolderSyncView(PopoverState&, QWidget* parent) : PlaceholderView(QStringLiteral("FolderSyncView"), parent) {}

}  // namespace kestrune
