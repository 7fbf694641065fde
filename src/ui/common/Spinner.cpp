/*
 * Draws a three-quarter arc whose start a timer moves on; show and hide events start and stop the
 * timer, so a hidden spinner asks for no repaints.
 */
#include "ui/common/Spinner.h"

#include "ui/common/Symbols.h"

#include <QPainter>

namespace kestrune {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setObjectName(QStringLiteral("Spinner"));
    setFixedSize(size, size);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a turn in about a second.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(1.5, m_size / 7.0);
    const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.setPen(QPen(palette::secondaryText(), width, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counterclockwise; the minus turns it clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

}  // namespace kestrune
