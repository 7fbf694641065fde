#pragma once

#include "ui/common/PlaceholderView.h"

class QListWidget;

namespace kestrune {

class AppState;
class PopoverState;

// The download queue of the popover's first tab. For now it lists the items with their type and
// state; choosing, approving and processing come with the queue's own part of the program.
class QueueView : public PlaceholderView {
    Q_OBJECT
public:
    QueueView(AppState& appState, PopoverState& popoverState, QWidget* parent = nullptr);

private:
    void reload();

    AppState& m_appState;
    QListWidget* m_list;
};

}  // namespace kestrune
