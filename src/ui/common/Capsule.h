#pragma once

#include <QColor>

class QWidget;

namespace kestrune {

// Fills the widget's rectangle as a capsule (fully rounded ends); call from its paintEvent.
void fillCapsule(QWidget* widget, const QColor& color);

}  // namespace kestrune
