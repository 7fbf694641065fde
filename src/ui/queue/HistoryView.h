#pragma once

#include "intake/HistoryItem.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kestrune {

class AppState;
class HistoryItemRow;

// Today's processed items, newest first as given (400 x 350), each re-filable from its row.
// Closing is the presenter's business: the view has no close control of its own.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 350;

    HistoryView(QList<HistoryItem> records, AppState* appState, std::function<void()> onDismiss,
                QWidget* parent = nullptr);
    const QList<HistoryItem>& records() const { return m_records; }
    QList<HistoryItemRow*> rows() const { return m_rows; }

private:
    QList<HistoryItem> m_records;
    QList<HistoryItemRow*> m_rows;
    std::function<void()> m_onDismiss;
};

// Shows the history as a popup hanging from `anchor`, parented to it so the popover stays open
// while the popup has the focus; a click outside closes it. Deleted on close.
QWidget* showHistoryPopup(QWidget* anchor, QList<HistoryItem> records, AppState* appState,
                          std::function<void()> onClosed);

}  // namespace kestrune
