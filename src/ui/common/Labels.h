#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

namespace kestrune {

// The small building blocks the feature views share: texts in a given size, weight and colour,
// symbols as labels, and colours at an opacity.
QColor withOpacity(QColor color, double opacity);
QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent,
                  const QColor& color = {});
void setLabelColor(QLabel* label, const QColor& color);
// A symbol of the given pixel size, tinted when a colour is given.
QLabel* symbolLabel(const QString& name, int size, QWidget* parent, const QColor& tint = {});
void setSymbol(QLabel* label, const QString& name, int size, const QColor& tint = {});
// The symbol's pixmap, its ink replaced by `tint` when one is given.
QPixmap tintedSymbol(const QString& name, int size, const QColor& tint = {});
// A push button in the small control size; prominent buttons are filled with the accent colour
// (or `tint`), the others bordered.
QPushButton* smallButton(const QString& title, QWidget* parent, bool prominent = false, const QColor& tint = {});
// A bar on the control background at 30 %, at least 36 points high, with its row: the lists'
// headers and the forms' header and footer bars.
QWidget* makeBar(const QString& objectName, QWidget* parent, int vertical, QHBoxLayout** row);
// A flat back button with the "chevron.left" symbol.
QPushButton* backButton(QWidget* parent);
// A horizontal divider line.
QFrame* dividerLine(QWidget* parent);
// A hairline in black at 12 %, between the entries of a list.
QFrame* faintDivider(QWidget* parent);

}  // namespace kestrune
