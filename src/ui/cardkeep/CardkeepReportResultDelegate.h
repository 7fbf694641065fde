#pragma once

#include <QStyledItemDelegate>

namespace kestrune {

// Paints one row of a report's file list: a passed or failed mark, the file name and its three
// checks; in the failed list, the cross, the name and the error text.
class CardkeepReportResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kestrune
