/*
 * Paints a pill-shaped background over a widget's whole rectangle.
 */
#include "ui/common/Capsule.h"

#include <QPainter>
#include <QWidget>

namespace kestrune {

void fillCapsule(QWidget* widget, const QColor& color) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Half the height makes each end a half circle: 20 high gives a radius of 10.
    const qreal radius = widget->height() / 2.0;
    painter.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

}  // namespace kestrune
