#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class OnboardingState;
class SelectableCard;
class Spinner;

// The browser extension: a card for Chrome and one for Safari, the chosen browser's instructions
// and, at the bottom, the state of the connection check that Next runs.
class ChromeExtensionStepView : public QWidget {
    Q_OBJECT
public:
    ChromeExtensionStepView(OnboardingState& state, QWidget* parent = nullptr);

    SelectableCard* card(const QString& browser) const;
    QWidget* chromeInstructions() const { return m_chrome; }
    QPushButton* disclosure() const { return m_disclosure; }
    QWidget* chromeSteps() const { return m_chromeSteps; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QWidget* safariInstructions() const { return m_safari; }
    QPushButton* safariInstallButton() const { return m_safariInstall; }
    QLabel* safariErrorText() const { return m_safariErrorText; }
    QWidget* checkingRow() const { return m_checking; }
    QWidget* failedBox() const { return m_failed; }

private:
    SelectableCard* makeCard(const QString& browser, const QString& icon, const QString& label);
    QWidget* buildChrome();
    QWidget* buildSafari();
    QWidget* buildStatus();
    void refresh();

    OnboardingState& m_state;
    QList<SelectableCard*> m_cards;
    QWidget* m_chrome = nullptr;
    QPushButton* m_disclosure = nullptr;
    QWidget* m_chromeSteps = nullptr;
    QPushButton* m_openFolder = nullptr;
    QWidget* m_safari = nullptr;
    QPushButton* m_safariInstall = nullptr;
    QLabel* m_safariIcon = nullptr;
    Spinner* m_safariSpinner = nullptr;
    QWidget* m_safariError = nullptr;
    QLabel* m_safariErrorText = nullptr;
    QWidget* m_safariOpened = nullptr;
    QWidget* m_safariTip = nullptr;
    QWidget* m_checking = nullptr;
    QWidget* m_failed = nullptr;
};

}  // namespace kestrune
