#include "ui/foldersync/LoadFolderView.h"

namespace kestrune {

LoadFolderView::LoadFolderView(QWidget* parent) : PlaceholderView(QStringLiteral("LoadFolderView"), parent) {}

}  // namespace kestrune
