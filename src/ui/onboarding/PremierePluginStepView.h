#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class OnboardingState;
class Spinner;

// The Premiere Pro panel: whether it is installed (looked at again whenever the step is shown and
// after an install), the last install's error, and the install button while it is missing.
class PremierePluginStepView : public QWidget {
    Q_OBJECT
public:
    PremierePluginStepView(OnboardingState& state, QWidget* parent = nullptr);

    QLabel* statusText() const { return m_statusText; }
    QLabel* errorLine() const { return m_error; }
    QPushButton* installButton() const { return m_install; }
    // Why the button is off when the program carries no panel.
    QLabel* notIncludedLine() const { return m_notIncluded; }
    // What to do in the editor after an install; not shown when there is nothing to install.
    QLabel* restartNote() const { return m_restartNote; }

private:
    void refresh();

    OnboardingState& m_state;
    QWidget* m_statusBox = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_install = nullptr;
    QLabel* m_installIcon = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_installText = nullptr;
    QLabel* m_notIncluded = nullptr;
    QLabel* m_restartNote = nullptr;
};

}  // namespace kestrune
