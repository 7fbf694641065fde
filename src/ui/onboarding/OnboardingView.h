#pragma once

#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/OnboardingStep.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrune {

class OnboardingState;
class ProgressDots;
class StepStatusBand;

// The wizard's frame over its state: the progress dots, the current step's screen in a scroll
// area, a band that tells what Next waits for or why it stopped, and the navigation bar (Back,
// Next or the final button). Each time it is shown it copies the settings into the state. Fixed
// at 600 x 650.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 650;
    static constexpr int kDotsGap = 16;

    OnboardingView(OnboardingServices services, std::function<void()> onComplete, QWidget* parent = nullptr);

    OnboardingState& state() const { return *m_state; }
    ProgressDots* progressIndicator() const { return m_dots; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* finishButton() const { return m_finish; }
    // The screen of the current step, and the band under it (with the line that tells why a
    // commit stopped).
    QWidget* stepContent() const { return m_stepView; }
    StepStatusBand* statusBand() const { return m_band; }
    QLabel* commitErrorLine() const;
    QScrollArea* stepArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildNavigationBar();
    void refresh();
    void showStep(OnboardingStep step);

    OnboardingState* m_state;
    ProgressDots* m_dots = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_stepLayout = nullptr;
    QWidget* m_stepView = nullptr;
    OnboardingStep m_shownStep = OnboardingStep::welcome;
    StepStatusBand* m_band = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
};

}  // namespace kestrune
