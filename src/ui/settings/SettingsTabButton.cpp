/*
 * Draws one tab of the settings tab bar by hand, as a symbol followed by the tab's name. The
 * constructor fixes the text and font, which both the size hint and the painting then measure and
 * draw from. Selection is only a stored flag that picks the colours at the next paint, so the
 * owner has to set it on each button.
 */
#include "ui/settings/SettingsTabButton.h"

#include "ui/common/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

namespace {
constexpr int kSymbolSize = 13;
constexpr int kHorizontalInset = 12;
constexpr int kVerticalInset = 8;
constexpr int kTabSpacing = 6;
}  // namespace

SettingsTabButton::SettingsTabButton(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab) {
    setText(localizedName(tab));
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text());
}

void SettingsTabButton::setSelected(bool selected) {
    m_selected = selected;
    update();
}

// Uses the same insets that paintEvent draws with, so a change to one needs the other. Text 50
// wide and 15 high gives 12 * 2 + 13 + 6 + 50 = 93 by 8 * 2 + 15 = 31.
QSize SettingsTabButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kHorizontalInset * 2 + kSymbolSize + kTabSpacing + metrics.horizontalAdvance(text()),
            kVerticalInset * 2 + std::max(kSymbolSize, metrics.height())};
}

void SettingsTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = m_selected ? kestrune::palette::accent() : kestrune::palette::secondaryText();
    if (m_selected) {
        // A copy of the accent colour, so the lower alpha touches the fill and not the text.
        QColor background = kestrune::palette::accent();
        background.setAlphaF(0.15);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, background);
    }
    const QPixmap symbol = Symbols::pixmap(symbolName(m_tab), kSymbolSize);
    const int symbolTop = (height() - kSymbolSize) / 2;
    painter.drawPixmap(kHorizontalInset, symbolTop, symbol);
    painter.setPen(foreground);
    painter.setFont(font());
    const QRect textRect(kHorizontalInset + kSymbolSize + kTabSpacing, 0, width(), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace kestrune
