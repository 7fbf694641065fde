#pragma once

#include "ui/PopoverContext.h"
#include "ui/common/PlaceholderView.h"

class QListWidget;
class QPushButton;

namespace kestrune {

class AppState;
class PopoverState;

// The download queue of the popover's first tab. For now it lists the items with their type and
// state and places them all on request; choosing per item comes with the queue's own tab.
class QueueView : public PlaceholderView {
    Q_OBJECT
public:
    QueueView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent = nullptr);

    QPushButton* processAllButton() const { return m_processAll; }

private:
    void reload();

    PopoverContext m_context;
    QListWidget* m_list;
    QPushButton* m_processAll;
};

}  // namespace kestrune
