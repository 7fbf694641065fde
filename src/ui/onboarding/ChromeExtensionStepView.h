#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class OnboardingState;
class SelectableCard;

// The browser extension: a card for the Chromium family and one for Firefox (the browsers whose
// host manifests the program writes here), and the chosen browser's instructions. When the
// program carries no extension, the open-folder button is disabled with the reason. The
// connection check that Next runs shows in the wizard's status band.
class ChromeExtensionStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kChromium[] = "chrome";
    static constexpr char kFirefox[] = "firefox";

    ChromeExtensionStepView(OnboardingState& state, QWidget* parent = nullptr);

    SelectableCard* card(const QString& browser) const;
    // The shown browser's instructions, its fold, its steps and its open-folder button.
    QWidget* instructions(const QString& browser) const;
    QPushButton* disclosure() const;
    QWidget* steps() const;
    QPushButton* openFolderButton() const;
    // Under the button: where the copy goes, or why there is none.
    QLabel* folderHint() const;

private:
    struct Panel {
        QString browser;
        QWidget* panel = nullptr;
        QPushButton* disclosure = nullptr;
        QLabel* chevron = nullptr;
        QWidget* steps = nullptr;
        QPushButton* openFolder = nullptr;
        QLabel* hint = nullptr;
    };

    SelectableCard* makeCard(const QString& browser, const QString& icon, const QString& label);
    Panel buildInstructions(const QString& browser, const QString& keyPrefix, int stepsBeforeButton, int stepCount);
    const Panel& shown() const;
    void refresh();

    OnboardingState& m_state;
    QList<SelectableCard*> m_cards;
    QList<Panel> m_panels;
};

}  // namespace kestrune
