#include "ui/common/VerticalScrollArea.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestrune {

VerticalScrollArea::VerticalScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool VerticalScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area watches its page; a layout request there is one for the scroll area too.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace kestrune
