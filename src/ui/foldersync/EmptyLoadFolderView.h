#pragma once

#include "ui/common/EmptyStateView.h"

namespace kestrune {

// The load-folder tab while there is no preset.
class EmptyLoadFolderView : public EmptyStateView {
    Q_OBJECT
public:
    explicit EmptyLoadFolderView(QWidget* parent = nullptr);
};

}  // namespace kestrune
