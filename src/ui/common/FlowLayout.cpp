#include "ui/common/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace kestrune {

FlowLayout::Arrangement FlowLayout::calculateLayout(int width, const QList<QSize>& itemSizes, int spacing) {
    Arrangement result;
    int x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSize& size : itemSizes) {
        if (x > 0 && x + size.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.append(QPoint(x, y));
        x += size.width() + spacing;
        widest = std::max(widest, x);
        rowHeight = std::max(rowHeight, size.height());
    }
    result.size = QSize(widest, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::setSpacing(int spacing) {
    m_spacing = spacing;
    invalidate();
}

QList<QSize> FlowLayout::itemSizes() const {
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) sizes.append(item->sizeHint());
    return sizes;
}

QSize FlowLayout::withMargins(QSize size) const {
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    return calculateLayout(inner, itemSizes(), m_spacing).size.height() + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const { return withMargins(calculateLayout(0, itemSizes(), m_spacing).size); }

QSize FlowLayout::minimumSize() const {
    QSize widest;
    for (const QSize& size : itemSizes()) widest = widest.expandedTo(size);
    return withMargins(widest);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) shown.append(item);
    const Arrangement arrangement = calculateLayout(inner.width(), itemSizes(), m_spacing);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(inner.topLeft() + arrangement.positions[i], shown[i]->sizeHint()));
}

}  // namespace kestrune
