#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTextEdit;

namespace kestrune {

class OnboardingState;

// The terms: the start-at-login switch, the terms text as it stands (no markup is interpreted),
// and the acceptance and usage-data boxes. They change only the wizard's state; Next stores them.
class TermsStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTermsBoxHeight = 150;

    TermsStepView(OnboardingState& state, QWidget* parent = nullptr);

    // The terms file as strict UTF-8; when it is missing, unreadable or not UTF-8, the built-in
    // terms (version 1.0).
    static QString loadTermsText(const QString& path);
    static QString fallbackTerms();

    QCheckBox* autoStartSwitch() const { return m_autoStart; }
    QLabel* loginItemErrorLine() const { return m_loginError; }
    QTextEdit* termsBox() const { return m_terms; }
    QCheckBox* acceptBox() const { return m_accept; }
    QCheckBox* analyticsBox() const { return m_analytics; }

private:
    void refresh();

    OnboardingState& m_state;
    QCheckBox* m_autoStart = nullptr;
    QLabel* m_loginError = nullptr;
    QTextEdit* m_terms = nullptr;
    QCheckBox* m_accept = nullptr;
    QCheckBox* m_analytics = nullptr;
};

}  // namespace kestrune
