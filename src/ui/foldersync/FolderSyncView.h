#pragma once

#include "ui/common/PlaceholderView.h"

namespace kestrune {

class PopoverState;

// The folder-sync tab; writes PopoverState's folder-sync form flag while its form is up.
class FolderSyncView : public PlaceholderView {
    Q_OBJECT
public:
    explicit FolderSyncView(PopoverState& popoverState, QWidget* parent = nullptr);
};

}  // namespace kestrune
