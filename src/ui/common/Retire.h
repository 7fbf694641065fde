#pragma once

#include <QWidget>

namespace kestrune {

// Takes a view off the screen at once and deletes it on the next turn of the event loop: the
// view may be the sender of the signal that replaced it.
inline void retire(QWidget* view) {
    if (!view) return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

}  // namespace kestrune
