#pragma once

#include "cardkeep/CardkeepEnums.h"

#include <QList>
#include <QWidget>

namespace kestrune {

// A centred row of dots, one per listed step, lit up to the current step (compared by the steps'
// order, so a step that has no dot of its own still lights the ones before it).
class CardkeepStepIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 6;
    static constexpr int kSpacing = 6;

    CardkeepStepIndicator(CardkeepStep currentStep, QList<CardkeepStep> visibleSteps, QWidget* parent = nullptr);

    void setCurrentStep(CardkeepStep step);
    CardkeepStep currentStep() const { return m_current; }
    const QList<CardkeepStep>& visibleSteps() const { return m_visible; }
    bool isLit(CardkeepStep step) const { return int(step) <= int(m_current); }
    // How many dots are lit.
    int litCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardkeepStep m_current;
    QList<CardkeepStep> m_visible;
};

}  // namespace kestrune
