#pragma once

#include <QString>

#include <utility>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrune::dialogparts {

// The frame both queue questions share: a headline and a secondary message, 20 px apart, 24 px in.
QVBoxLayout* questionLayout(QWidget* view, const QString& title, const QString& message);
// A stretch, then the cancel button at the left and the default (Return) button at the right.
std::pair<QPushButton*, QPushButton*> addButtonRow(QVBoxLayout* layout, QWidget* view, const QString& cancel,
                                                   const QString& proceed);

}  // namespace kestrune::dialogparts
