#pragma once

#include <QWidget>

class QPushButton;

namespace kestrune {

class OnboardingState;

// The file manager's "Deploy folder structure" command: how to use it, a button that installs it,
// and whether it is there (checked each time the step comes on screen, and on request).
class FinderExtensionStepView : public QWidget {
    Q_OBJECT
public:
    FinderExtensionStepView(OnboardingState& state, QWidget* parent = nullptr);

    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* checkButton() const { return m_check; }
    QWidget* checkingRow() const { return m_checking; }
    QWidget* enabledRow() const { return m_enabled; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    OnboardingState& m_state;
    QPushButton* m_settings = nullptr;
    QWidget* m_checking = nullptr;
    QWidget* m_enabled = nullptr;
    QPushButton* m_check = nullptr;
};

}  // namespace kestrune
