/*
 * Draws a choice tile by hand, with an icon above a title. The selected state drives the fill, the
 * outline, the icon's tint and the weight of the title. titleFont() serves both the size hint and
 * the painting, so the measured and the drawn text agree.
 */
#include "ui/cardkeep/CardkeepSelectButton.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

namespace {
constexpr int kTileIcon = 20;
constexpr int kTileGap = 6;
constexpr int kTilePadding = 14;
}  // namespace

CardkeepSelectButton::CardkeepSelectButton(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_icon(icon) {
    setObjectName(QStringLiteral("CardkeepSelectButton"));
    // Gives the base class the title too, where accessibility tools read a button's name; painting
    // uses m_title.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardkeepSelectButton::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

QFont CardkeepSelectButton::titleFont() const {
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

// A title 60 wide and 15 high gives 60 + 2 * 14 = 88 by 14 + 20 + 6 + 15 + 14 = 69.
QSize CardkeepSelectButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    return {std::max(kTileIcon, metrics.horizontalAdvance(m_title)) + 2 * kTilePadding,
            kTilePadding + kTileIcon + kTileGap + metrics.height() + kTilePadding};
}

// Leaves the title out of the width, so the tile can shrink to 20 + 2 * 14 = 48 and the title is
// then elided.
QSize CardkeepSelectButton::minimumSizeHint() const { return {kTileIcon + 2 * kTilePadding, sizeHint().height()}; }

void CardkeepSelectButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette::accent();
    // Inset by half the 1.5 pen, so the outline falls inside the widget and is not clipped at its
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, m_selected ? withOpacity(accent, 0.12) : palette::controlBackground());
    if (m_selected) painter.strokePath(shape, QPen(accent, 1.5));

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int contentHeight = kTileIcon + kTileGap + metrics.height();
    // Centres icon, gap and title as one block: at height 69 with a 15 high title, (69 - 41) / 2 =
    // 14.
    const int top = (height() - contentHeight) / 2;
    const QPixmap icon =
        tintedSymbol(m_icon, kTileIcon, m_selected ? accent : palette::secondaryText());
    painter.drawPixmap(QPoint((width() - kTileIcon) / 2, top), icon);
    painter.setFont(font);
    painter.setPen(m_selected ? palette().color(QPalette::WindowText) : palette::secondaryText());
    painter.drawText(QRect(0, top + kTileIcon + kTileGap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, width() - 8));
}

}  // namespace kestrune
