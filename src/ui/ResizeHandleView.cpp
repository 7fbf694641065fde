/*
 * Turns mouse events on a thin strip into three callbacks: start, drag and end. A left press only
 * records where it happened; the start waits until the pointer has moved a whole pixel, so a plain
 * click calls nothing. Any of the callbacks may be empty.
 */
#include "ui/ResizeHandleView.h"

#include "ui/common/Symbols.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kestrune {

namespace {
constexpr double kMinimumDragDistance = 1.0;
}

ResizeHandleView::ResizeHandleView(std::function<void(double)> onDrag, std::function<void()> onDragStart,
                                   std::function<void()> onDragEnd, QWidget* parent)
    : QWidget(parent), m_onDrag(std::move(onDrag)), m_onDragStart(std::move(onDragStart)),
      m_onDragEnd(std::move(onDragEnd)) {
    setObjectName(QStringLiteral("ResizeHandleView"));
    setFixedHeight(kHeight + 1);  // the divider above the grip
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
}

void ResizeHandleView::enterEvent(QEnterEvent*) {
    m_isHovered = true;
    update();
}

void ResizeHandleView::leaveEvent(QEvent*) {
    m_isHovered = false;
    update();
}

void ResizeHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    // Screen coordinates: the handle itself moves while the popover grows.
    m_pressY = event->globalPosition().y();
}

void ResizeHandleView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    // The whole distance since the press, not the step since the last event: after a press at 100,
    // moves to 105 and 110 report 5 and 10.
    const double translation = event->globalPosition().y() - m_pressY;
    if (!m_dragStarted) {
        // Holds only until the drag has begun; later a move back to the starting point is reported
        // too, as 0.
        if (std::abs(translation) < kMinimumDragDistance) return;
        m_dragStarted = true;
        if (m_onDragStart) m_onDragStart();
    }
    if (m_onDrag) m_onDrag(translation);
}

void ResizeHandleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    // No start was reported for this press, so no end may be either.
    if (!m_dragStarted) return;
    m_dragStarted = false;
    if (m_onDragEnd) m_onDragEnd();
}

void ResizeHandleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor divider = palette::secondaryText();
    divider.setAlphaF(0.3f);
    painter.setPen(divider);
    painter.drawLine(0, 0, width(), 0);
    QColor grip = palette::secondaryText();
    grip.setAlphaF(m_isHovered ? 0.8f : 0.4f);
    painter.setPen(QPen(grip, 1.2, Qt::SolidLine, Qt::RoundCap));
    const double centre = width() / 2.0;
    // With kHeight 16 the middle is 9, so the grip's lines lie at 6, 9 and 12, clear of the
    // divider at 0.
    const double middle = 1 + kHeight / 2.0;
    for (int line = -1; line <= 1; ++line)
        painter.drawLine(QPointF(centre - 6, middle + line * 3), QPointF(centre + 6, middle + line * 3));
}

}  // namespace kestrune
