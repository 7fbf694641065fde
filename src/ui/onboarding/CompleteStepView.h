#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kestrune {

class CompletionCheckItem;
class OnboardingState;

// The summary: what was set up, looked at whenever the step is shown and when a running check of
// the file-manager command ends. The final button is the frame's.
class CompleteStepView : public QWidget {
    Q_OBJECT
public:
    CompleteStepView(OnboardingState& state, QWidget* parent = nullptr);

    // The lines shown, in order.
    QList<CompletionCheckItem*> lines() const { return m_lines; }

private:
    void refresh();

    OnboardingState& m_state;
    QWidget* m_box = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<CompletionCheckItem*> m_lines;
};

}  // namespace kestrune
