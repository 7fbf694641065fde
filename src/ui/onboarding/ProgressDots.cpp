/*
 * Draws a row of dots joined by bars from a list of steps and the current step. setSteps stores
 * both and asks for a new layout and a repaint; sizeHint and paintEvent then work from the stored
 * list. Filling compares the raw values of the steps, not their places in the list, so a step that
 * is left out does not shift the colours.
 */
#include "ui/onboarding/ProgressDots.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

ProgressDots::ProgressDots(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progressIndicator"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ProgressDots::setSteps(const QList<OnboardingStep>& visible, OnboardingStep current) {
    if (visible == m_steps && current == m_current) return;
    m_steps = visible;
    m_current = current;
    updateGeometry();
    update();
}

bool ProgressDots::isDotFilled(int index) const { return rawValue(m_steps.value(index)) <= rawValue(m_current); }

bool ProgressDots::isBarFilled(int index) const { return rawValue(m_steps.value(index)) < rawValue(m_current); }

QSize ProgressDots::sizeHint() const {
    const int n = dotCount();
    // Three dots ask for 3 * 8 + 2 * (24 + 12) = 96 pixels; without the zero case an empty row
    // would come out at -36.
    const int width = n == 0 ? 0 : n * kDot + (n - 1) * (kMaxBar + 2 * kSpacing);
    return {width, kDot};
}

void ProgressDots::paintEvent(QPaintEvent*) {
    const int n = dotCount();
    if (n == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor on = palette::accent();
    const QColor off = withOpacity(palette::secondaryText(), 0.3);
    // The bars give way first when the row is narrower than its full length.
    const int spare = width() - n * kDot - (n - 1) * 2 * kSpacing;
    // One dot has no bar, and the test also avoids dividing by zero. Three dots in 76 pixels leave
    // 28 spare, so each bar is 14 wide and the row starts at x = 0.
    const double bar = n > 1 ? std::clamp(double(spare) / (n - 1), 0.0, double(kMaxBar)) : 0.0;
    const double full = n * kDot + (n - 1) * (bar + 2 * kSpacing);
    double x = (width() - full) / 2;
    const double centreY = height() / 2.0;
    for (int i = 0; i < n; ++i) {
        painter.setBrush(isDotFilled(i) ? on : off);
        painter.drawEllipse(QRectF(x, centreY - kDot / 2.0, kDot, kDot));
        x += kDot + kSpacing;
        if (i + 1 < n) {
            painter.setBrush(isBarFilled(i) ? on : off);
            painter.drawRect(QRectF(x, centreY - kBarHeight / 2.0, bar, kBarHeight));
            x += bar + kSpacing;
        }
    }
}

}  // namespace kestrune
