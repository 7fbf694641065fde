#pragma once

#include "ui/common/PlaceholderView.h"

namespace kestrune {

// The load-folder tab.
class LoadFolderView : public PlaceholderView {
    Q_OBJECT
public:
    explicit LoadFolderView(QWidget* parent = nullptr);
};

}  // namespace kestrune
