/*
 * Paints a checkable button as a track and a knob. The base class keeps the checked, enabled and
 * focus states and does the toggling; painting only reads them.
 */
#include "ui/common/Switch.h"

#include "ui/common/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

Switch::Switch(QWidget* parent, Size size) : QAbstractButton(parent), m_size(size) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const { return m_size == Size::mini ? QSize(26, 16) : QSize(38, 22); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? palette::accent() : palette::secondaryText();
    if (!isChecked()) fill.setAlphaF(0.35);
    // Multiplied, not set, so a disabled switch that is off stays fainter than one that is on:
    // 0.35 * 0.5 = 0.175.
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, fill);
    if (hasFocus()) painter.strokePath(shape, QPen(palette::accent().darker(130), 1));

    const qreal inset = 1.5;
    const qreal knob = track.height() - 2 * inset;
    // At 26 by 16 the track is 25 by 15 and the knob 12 wide: x is 2 when off and 25.5 - 1.5 - 12
    // = 12 when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

}  // namespace kestrune
