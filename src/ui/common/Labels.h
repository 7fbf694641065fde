#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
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
// A push button in the small control size; prominent buttons are filled with the accent colour
// (or `tint`), the others bordered.
QPushButton* smallButton(const QString& title, QWidget* parent, bool prominent = false, const QColor& tint = {});
// A header or footer bar's background: the control background at 30 %.
QString barStyle();

}  // namespace kestrune
