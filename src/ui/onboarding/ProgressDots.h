#pragma once

#include "ui/onboarding/OnboardingStep.h"

#include <QList>
#include <QWidget>

namespace kestrune {

// The wizard's progress: a dot for each visible step, joined by short bars. The dots of the steps
// reached so far and the bars before the current step are in the accent colour.
class ProgressDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 8;
    static constexpr int kSpacing = 6;
    static constexpr int kMaxBar = 24;
    static constexpr int kBarHeight = 2;

    explicit ProgressDots(QWidget* parent = nullptr);
    void setSteps(const QList<OnboardingStep>& visible, OnboardingStep current);

    int dotCount() const { return int(m_steps.size()); }
    bool isDotFilled(int index) const;
    // The bar after dot `index`.
    bool isBarFilled(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<OnboardingStep> m_steps;
    OnboardingStep m_current = OnboardingStep::welcome;
};

}  // namespace kestrune
