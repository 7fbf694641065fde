#pragma once

#include "ui/common/EmptyStateView.h"

namespace kestrune {

// The folder-sync tab while there is no sync.
class EmptyFolderSyncView : public EmptyStateView {
    Q_OBJECT
public:
    explicit EmptyFolderSyncView(QWidget* parent = nullptr);
};

}  // namespace kestrune
