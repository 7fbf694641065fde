#pragma once

#include "intake/HistoryItem.h"
#include "ui/common/PlaceholderView.h"

#include <QList>

#include <functional>

namespace kestrune {

// Today's processed items, shown from the download tab's empty state (400 x 350). A placeholder
// listing the records until the history's own view exists.
class HistoryView : public PlaceholderView {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 350;

    HistoryView(QList<HistoryItem> records, std::function<void()> onDismiss, QWidget* parent = nullptr);
    const QList<HistoryItem>& records() const { return m_records; }

private:
    QList<HistoryItem> m_records;
};

}  // namespace kestrune
