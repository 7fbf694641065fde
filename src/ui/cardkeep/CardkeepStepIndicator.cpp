/*
 * Paints wizard progress as a centred row of dots. The constructor fixes which steps have a dot;
 * after that just the current step changes, and isLit() decides the colour of each dot.
 */
#include "ui/cardkeep/CardkeepStepIndicator.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QPainter>

namespace kestrune {

CardkeepStepIndicator::CardkeepStepIndicator(CardkeepStep currentStep, QList<CardkeepStep> visibleSteps, QWidget* parent)
    : QWidget(parent), m_current(currentStep) {
    setObjectName(QStringLiteral("CardkeepStepIndicator"));
    // A step is a dot's identity: it gets one dot at most.
    for (CardkeepStep step : visibleSteps)
        if (!m_visible.contains(step)) m_visible.append(step);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A repaint is enough, as the size depends on the number of dots and not on the current step.
void CardkeepStepIndicator::setCurrentStep(CardkeepStep step) {
    if (step == m_current) return;
    m_current = step;
    update();
}

int CardkeepStepIndicator::litCount() const {
    return int(std::count_if(m_visible.cbegin(), m_visible.cend(), [this](CardkeepStep step) { return isLit(step); }));
}

// Four dots give 4 * 6 + 3 * 6 = 42 by 18. Zero is handled apart because the formula would give
// -6.
QSize CardkeepStepIndicator::sizeHint() const {
    const int count = int(m_visible.size());
    return {count == 0 ? 0 : count * kDot + (count - 1) * kSpacing, kDot + 2 * 6};
}

void CardkeepStepIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int count = int(m_visible.size());
    // Centres the row: at width 100 with four dots, x starts at 29 and goes on to 41, 53 and 65.
    qreal x = (width() - sizeHint().width()) / 2.0;
    const qreal y = (height() - kDot) / 2.0;
    for (int i = 0; i < count; ++i) {
        painter.setBrush(isLit(m_visible[i]) ? palette::accent() : withOpacity(palette::secondaryText(), 0.3));
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
        x += kDot + kSpacing;
    }
}

}  // namespace kestrune
