#pragma once

#include <QWidget>

class QLabel;

namespace kestrune {

class OnboardingState;

// The band between the step area and the navigation bar: what Next is waiting for or why it
// stopped (a failed save, a notice before a choice takes effect, the browser step's connection
// check). It never scrolls away, so the user sees it where they just pressed.
class StepStatusBand : public QWidget {
    Q_OBJECT
public:
    StepStatusBand(OnboardingState& state, QWidget* parent = nullptr);

    QLabel* commitErrorLine() const { return m_commitError; }
    QLabel* noticeLine() const { return m_notice; }
    QWidget* checkingRow() const { return m_checking; }
    QWidget* failedBox() const { return m_failed; }

private:
    void refresh();

    OnboardingState& m_state;
    QLabel* m_commitError;
    QLabel* m_notice;
    QWidget* m_checking;
    QWidget* m_failed;
};

}  // namespace kestrune
