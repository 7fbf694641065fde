/*
 * Lays out symbol, title and badge in a row inside a button and works out the width that row asks
 * for. Title, colours, fonts and selection are fixed in the constructor; the badge's number and
 * the fit can change later, and both changes call updateGeometry() so that the surrounding layout
 * asks for the size again. The labels show the content, while paintEvent() adds only the tint
 * behind a selected tab.
 */
#include "ui/TabButton.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kestrune {

namespace {
// The form with alpha: the plain colour name would drop it and make the translucent badge
// background solid.
QString colorCss(const QColor& color) { return color.name(QColor::HexArgb); }
}  // namespace

TabButton::TabButton(const QString& title, const QString& icon, bool isSelected, int badgeCount, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_isSelected(isSelected), m_badgeCount(badgeCount),
      m_row(new QHBoxLayout(this)), m_symbol(new QLabel(this)), m_titleLabel(new ElidedLabel(Qt::ElideRight, this)) {
    setObjectName(QStringLiteral("tab-") + title);
    setCursor(Qt::PointingHandCursor);
    const QColor foreground = isSelected ? palette::accent() : palette::secondaryText();

    m_symbol->setPixmap(Symbols::pixmap(icon, 12));
    m_row->addWidget(m_symbol);
    // m_titleWidth and m_badge are not set yet at this point, so setFit() must not use them.
    setFit(Fit::spacious);

    QFont bold = m_titleLabel->font();
    bold.setPixelSize(12);
    bold.setWeight(QFont::DemiBold);
    QFont regular = bold;
    regular.setWeight(QFont::Normal);
    m_titleLabel->setFont(isSelected ? bold : regular);
    m_titleLabel->setFullText(title);
    setToolTip(title);  // the title may be shown shortened; its label takes no mouse events
    // Measured in the bold font in either state, with a spare pixel: a title 40 wide in bold asks
    // for 41, selected or not.
    m_titleWidth = QFontMetrics(bold).horizontalAdvance(title) + 1;
    m_titleLabel->setMaximumWidth(m_titleWidth);
    m_titleLabel->setObjectName(QStringLiteral("title"));
    m_titleLabel->setStyleSheet(QString("color: %1;").arg(colorCss(foreground)));
    m_row->addWidget(m_titleLabel, 1);  // the room left over is the title's, not the badge's

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("badge"));
    QFont font = m_badge->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    m_badge->setFont(font);
    QColor background = palette::secondaryText();
    background.setAlphaF(0.3f);
    if (isSelected) background = palette::accent();
    // Half the capsule's height, which is the text plus 2px of padding above and below: a font 13
    // high gives (13 + 4) / 2 = 8.
    const int radius = (QFontMetrics(font).height() + 4) / 2;
    m_badge->setStyleSheet(QString("color: %1; background: %2; border-radius: %3px; padding: 2px 5px;")
                               .arg(colorCss(isSelected ? QColor(Qt::white) : palette::secondaryText()),
                                    colorCss(background))
                               .arg(radius));
    m_badge->setIndent(0);  // the capsule is the padding around the digits, no more
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(m_badge);
    // A count that differs from any real one. The initialiser has already stored badgeCount, so
    // without this setBadgeCount() would return early and leave the badge without text or, at 0,
    // not hidden.
    m_badgeCount = -1;
    setBadgeCount(badgeCount);
    // Runs once the badge exists, so that it is covered too; a press on any label then reaches the
    // button.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A hidden badge keeps its last text, so the count decides: after 3 and then 0 the label still
// holds the 3.
QString TabButton::badgeText() const { return m_badgeCount >= 1 ? m_badge->text() : QString(); }

void TabButton::setBadgeCount(int count) {
    if (count == m_badgeCount) return;
    m_badgeCount = count;
    if (count >= 1) m_badge->setText(uiFormat(QStringLiteral("%lld"), {Localization::shared().number(count)}));
    m_badge->setVisible(count >= 1);
    updateGeometry();
}

void TabButton::setFit(Fit fit) {
    // Tight saves 8 pixels of side margin in all, and 3 more at each gap between parts.
    const int side = isTight(fit) ? 4 : 8;
    m_row->setContentsMargins(side, 8, side, 8);
    m_row->setSpacing(isTight(fit) ? 3 : 6);
    m_symbol->setVisible(fit == Fit::spacious || fit == Fit::tight);
    m_row->invalidate();
    updateGeometry();  // the bar asks for the button's width again
}

// The title's label takes what is left beside symbol and badge: its whole bold width is asked for,
// whether it shows the title whole or shortened now, and none of it is needed.
QSize TabButton::sizeHint() const {
    const QMargins margins = m_row->contentsMargins();
    int width = margins.left() + m_titleWidth + margins.right();
    // isHidden() reports an explicit hide, whereas isVisible() would be false for both parts until
    // the button itself is shown. With margins of 8, a title of 41, a symbol of 12, a badge of 16
    // and spacing 6, the width is 57 + 18 + 22 = 97.
    for (const QLabel* part : {m_symbol, m_badge})
        if (!part->isHidden()) width += m_row->spacing() + part->sizeHint().width();
    return {width, m_row->sizeHint().height()};
}

QSize TabButton::minimumSizeHint() const { return layout()->minimumSize(); }

void TabButton::paintEvent(QPaintEvent*) {
    if (!m_isSelected) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::accent();
    fill.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 8, 8);
}

}  // namespace kestrune
