/*
 * Builds numbered instruction rows, and cards that stack several of them with texts looked up by
 * number.
 */
#include "ui/onboarding/InstructionStep.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

InstructionStep::InstructionStep(int number, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* badge = textLabel(QString::number(number), 12, QFont::Bold, this);
    badge->setObjectName(QStringLiteral("instructionNumber"));
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    // A radius of 12 is half the badge's fixed 24 px side, which makes it a circle.
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px;").arg(palette::accent().name()));
    // Top alignment keeps the number beside the first line when the text wraps.
    row->addWidget(badge, 0, Qt::AlignTop);
    QLabel* line = textLabel(text, 13, QFont::Normal, this);
    line->setWordWrap(true);
    row->addWidget(line, 1, Qt::AlignTop);
}

QWidget* InstructionStep::card(const QString& keyPrefix, int count, int spacing, QWidget* parent) {
    auto* steps = new QWidget(parent);
    steps->setFixedWidth(450);
    auto* lines = new QVBoxLayout(steps);
    lines->setSpacing(spacing);
    // The number is both the badge and the end of the text key: the prefix onboarding.finder.step
    // with a count of 3 reads step1 to step3. A count of 0 leaves the card empty.
    for (int number = 1; number <= count; ++number)
        lines->addWidget(new InstructionStep(number, uiText(keyPrefix + QString::number(number)), steps));
    onboarding_style::makeCard(steps, 1.0, 12);
    return steps;
}

}  // namespace kestrune
