#pragma once

#include <QWidget>

namespace kestrune {

// One numbered instruction: the number in a small accent-coloured circle, then the text.
class InstructionStep : public QWidget {
    Q_OBJECT
public:
    InstructionStep(int number, const QString& text, QWidget* parent = nullptr);
};

}  // namespace kestrune
