#pragma once

#include "ui/PopoverContext.h"

#include <QWidget>

class QVBoxLayout;

namespace kestrune {

class PopoverState;

// The download tab: the queue while it holds items, else the empty state.
class DownloadSyncContent : public QWidget {
    Q_OBJECT
public:
    DownloadSyncContent(const PopoverContext& context, PopoverState& popoverState, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    void rebuild();

    PopoverContext m_context;
    PopoverState& m_popoverState;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_showingQueue = false;
};

}  // namespace kestrune
