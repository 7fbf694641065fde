/*
 * Turns scroll bar signals into requests for more rows. A change of value or range queues one
 * check, which raises the limit by a batch and calls the grow callback; if that moves the range,
 * another check follows, until the view has enough rows or the list is complete.
 */
#include "ui/common/ScrollBatches.h"

#include <QScrollArea>
#include <QScrollBar>

namespace kestrune {

ScrollBatches::ScrollBatches(QScrollArea* scroll, int batchSize, std::function<bool()> complete,
                             std::function<void()> grow)
    : QObject(scroll),
      m_scroll(scroll),
      m_batchSize(batchSize),
      m_limit(batchSize),
      m_complete(std::move(complete)),
      m_grow(std::move(grow)) {
    const QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollBatches::schedule);
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollBatches::schedule);
}

void ScrollBatches::schedule() {
    // A turn later: placing rows moves the scroll range, and a list must not be rebuilt from inside
    // its own rebuild.
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            growIfNeeded();
        },
        Qt::QueuedConnection);
}

void ScrollBatches::growIfNeeded() {
    if (!m_scroll->isVisible() || m_complete()) return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // With a maximum of 1000 and a viewport 300 high, values from 700 up grow the list.
    if (bar->value() < bar->maximum() - m_scroll->viewport()->height()) return;
    // Raised first, because the grow callback builds up to limit().
    m_limit += m_batchSize;
    m_grow();
}

}  // namespace kestrune
