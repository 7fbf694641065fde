#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

class OnboardingState;

// What the Resolve bridge needs, looked at whenever the step is shown: python3 and Resolve's
// scripting modules. Only a report: nothing here blocks Next.
class ResolveSetupStepView : public QWidget {
    Q_OBJECT
public:
    ResolveSetupStepView(OnboardingState& state, QWidget* parent = nullptr);

    bool pythonFound() const { return m_pythonFound; }
    bool scriptingFound() const { return m_scriptingFound; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    OnboardingState& m_state;
    QLabel* m_pythonIcon = nullptr;
    QLabel* m_pythonStatus = nullptr;
    QLabel* m_scriptingIcon = nullptr;
    QLabel* m_scriptingStatus = nullptr;
    bool m_pythonFound = false;
    bool m_scriptingFound = false;
};

}  // namespace kestrune
