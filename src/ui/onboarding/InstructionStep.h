#pragma once

#include <QWidget>

namespace kestrune {

// One numbered instruction: the number in a small accent-coloured circle, then the text.
class InstructionStep : public QWidget {
    Q_OBJECT
public:
    InstructionStep(int number, const QString& text, QWidget* parent = nullptr);

    // Steps 1 to `count` with the texts of "<keyPrefix>1", "<keyPrefix>2"..., `spacing` apart, on a
    // card 450 wide.
    static QWidget* card(const QString& keyPrefix, int count, int spacing, QWidget* parent);
};

}  // namespace kestrune
