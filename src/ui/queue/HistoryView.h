#pragma once

#include "intake/HistoryItem.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestrune {

class AppState;
class HistoryItemRow;
class ScrollBatches;

// Today's processed items, newest first as given (400 x 350, shorter where its popup has less
// room), each re-filable from its row. Rows are built as the list scrolls to them. Closing is the
// presenter's business: the view has no close control of its own.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 350;
    // The header and about three rows.
    static constexpr int kMinimumHeight = 200;
    // Rows built at first (a screenful) and each time the list is scrolled to the end of what is built.
    static constexpr int kRowsPerBatch = 10;

    HistoryView(QList<HistoryItem> records, AppState* appState, std::function<void()> onDismiss,
                QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }
    const QList<HistoryItem>& records() const { return m_records; }
    // The rows built so far, in record order.
    QList<HistoryItemRow*> rows() const { return m_rows; }

private:
    void buildRows();

    QList<HistoryItem> m_records;
    AppState* m_appState;
    QList<HistoryItemRow*> m_rows;
    QVBoxLayout* m_rowsLayout = nullptr;
    ScrollBatches* m_batches = nullptr;
    std::function<void()> m_onDismiss;
};

// Shows the history as a popup hanging from `anchor`, parented to it so the popover stays open
// while the popup has the focus; a click outside closes it. Deleted on close.
QWidget* showHistoryPopup(QWidget* anchor, QList<HistoryItem> records, AppState* appState,
                          std::function<void()> onClosed);

}  // namespace kestrune
