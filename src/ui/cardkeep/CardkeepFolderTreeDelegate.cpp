/*
 * Draws a folder row from left to right with a running x: guides, chevron column, folder symbol.
 * The badge is then set against the right edge, and the name gets the space between. Name and
 * count come from the model, the open state from the view. The view computes its clickable chevron
 * area from the same constants, so the offsets here and in chevronRect must change together.
 */
#include "ui/cardkeep/CardkeepFolderTreeDelegate.h"

#include "ui/cardkeep/CardkeepFolderTreeView.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

namespace kestrune {

CardkeepFolderTreeDelegate::CardkeepFolderTreeDelegate(const QTreeView& view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view) {}

// 22 + 2 = 24, the same sum the view multiplies when it fits its height.
QSize CardkeepFolderTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, CardkeepFolderTreeView::kRowHeight + CardkeepFolderTreeView::kRowSpacing};
}

QPixmap CardkeepFolderTreeDelegate::symbol(const QString& name, int size, const QColor& tint) const {
    const QString key = name + QLatin1Char('|') + QString::number(size);
    auto found = m_symbols.find(key);
    if (found == m_symbols.end()) found = m_symbols.insert(key, tintedSymbol(name, size, tint));
    return *found;
}

void CardkeepFolderTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    using V = CardkeepFolderTreeView;
    // Leaves out the spacing below the row, so the contents are centred in the 22 points above it.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), V::kRowHeight);
    const QColor secondary = palette::secondaryText();
    const int cy = row.center().y();
    int x = row.left();
    for (int level = 0; level < V::depthOf(index); ++level) {
        // The guide also covers the spacing, so lines of neighbouring rows join. At depth 2 the
        // guides lie at 6 and 19, and x ends at 26.
        painter->fillRect(QRect(x + 6, row.top(), 1, row.height() + V::kRowSpacing), withOpacity(secondary, 0.15));
        x += V::kGuideWidth;
    }
    if (index.model()->hasChildren(index)) {
        const QString chevron = m_view.isExpanded(index) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        painter->drawPixmap(x + (V::kChevronWidth - 9) / 2, cy - 4, symbol(chevron, 9, secondary));
    }
    // Advances even when no chevron was drawn, which keeps the folder symbols of one level
    // aligned.
    x += V::kChevronWidth + 4;
    painter->drawPixmap(x, cy - 5, symbol(QStringLiteral("folder.fill"), 11, palette::accent()));
    x += 11 + 4;

    const qint64 count = index.data(V::countRole).toLongLong();
    int right = row.right() - 4;
    // Without a badge, right stays near the row's edge and the name may use that space.
    if (count >= 1) {
        QFont font;
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        const QString text = QString::number(count);
        const int width = painter->fontMetrics().horizontalAdvance(text) + 10;
        const int height = painter->fontMetrics().height() + 2;
        const QRectF badge(right - width + 1, cy - height / 2.0, width, height);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(secondary, 0.15));
        painter->drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter->restore();
        painter->setPen(secondary);
        painter->drawText(badge, Qt::AlignCenter, text);
        // In a row 200 wide at x 0, a badge 16 wide starts at 180, so the name must end by 174.
        right = int(badge.left()) - 6;
    }
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    const QRect name(x, row.top(), std::max(0, right - x), row.height());
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, name.width()));
}

}  // namespace kestrune
