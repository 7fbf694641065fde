#include "ui/common/PathField.h"

namespace kestrune {

PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    // The window's colour behind it: it reads as a value, not as a box to type in.
    QPalette shown = palette();
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    setPalette(shown);
}

void PathField::setPath(const QString& path) {
    setText(path);
    setToolTip(path);
    setCursorPosition(0);
}

}  // namespace kestrune
