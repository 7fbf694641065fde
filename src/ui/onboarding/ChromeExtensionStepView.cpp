/*
 * Lets the user pick a browser and shows the matching instructions for adding the extension. The
 * constructor builds a card and a panel for both browsers at once; afterwards refresh only changes
 * what is selected, visible or unfolded. The choice and the unfolded flag live in OnboardingState,
 * not in the view: clicks write to it, and its changed signal leads back to refresh. Cards and
 * panels are matched by the browser's id, which is the card's object name and the panel's browser
 * field.
 */
#include "ui/onboarding/ChromeExtensionStepView.h"

#include "projects/SetupManager.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/InstructionStep.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/SelectableCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

ChromeExtensionStepView::ChromeExtensionStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("ChromeExtensionStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::chromeExtension));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("globe"), palette::brandSkyBlue(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.chrome.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.chrome.subtitle"), 14, this)));

    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 4, 0, 0);
    cards->setSpacing(12);
    cards->addStretch(1);
    m_cards.append(makeCard(QLatin1String(kChromium), QStringLiteral("browser.chromium"), QStringLiteral("Chrome, Chromium")));
    m_cards.append(makeCard(QLatin1String(kFirefox), QStringLiteral("browser.firefox"), QStringLiteral("Firefox")));
    for (SelectableCard* card : m_cards) cards->addWidget(card);
    cards->addStretch(1);
    column->addLayout(cards);

    // The numbers are the steps before the folder button and the steps in all: Chromium has 1 to
    // 3, the button, then 4; Firefox has 1 and 2, the button, then 3. The Chromium panel must stay
    // first, as shown falls back to the first one.
    m_panels.append(buildInstructions(QLatin1String(kChromium), QStringLiteral("onboarding.chrome"), 3, 4));
    m_panels.append(buildInstructions(QLatin1String(kFirefox), QStringLiteral("onboarding.firefox"), 2, 3));
    for (const Panel& panel : m_panels) column->addWidget(onboarding_style::centered(panel.panel));

    connect(&m_state, &OnboardingState::changed, this, &ChromeExtensionStepView::refresh);
    // Until this first call both panels would be visible and no card would have been marked from
    // the state.
    refresh();
}

SelectableCard* ChromeExtensionStepView::makeCard(const QString& browser, const QString& icon, const QString& label) {
    auto* card = new SelectableCard(10, this);
    // The name is also the key by which card and refresh find this card.
    card->setObjectName(browser);
    card->setFixedSize(150, 70);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->addStretch(1);
    stack->addWidget(symbolLabel(icon, 24, card), 0, Qt::AlignHCenter);
    stack->addWidget(textLabel(label, 13, QFont::Medium, card), 0, Qt::AlignHCenter);
    stack->addStretch(1);
    card->row()->setContentsMargins(0, 0, 0, 0);
    card->row()->addLayout(stack, 1);
    card->finishRow();
    // Only the state is written here; the card gets its selected look from refresh, so a choice
    // made elsewhere shows in the same way.
    connect(card, &QAbstractButton::clicked, this, [this, browser] { m_state.set(&OnboardingState::selectedBrowser, browser); });
    return card;
}

// Builds one browser's panel: a button that folds the steps, then the steps with the folder button
// among them. Texts are found by adding to keyPrefix, so "onboarding.firefox" with number 3 asks
// for "onboarding.firefox.step3"; each number up to stepCount needs its text. The returned Panel
// holds plain pointers, while the widgets are owned by their Qt parents.
ChromeExtensionStepView::Panel ChromeExtensionStepView::buildInstructions(const QString& browser, const QString& keyPrefix,
                                                                          int stepsBeforeButton, int stepCount) {
    Panel built;
    built.browser = browser;
    built.panel = new QWidget(this);
    built.panel->setObjectName(browser + QStringLiteral("Instructions"));
    built.panel->setFixedWidth(450);
    auto* stack = new QVBoxLayout(built.panel);
    stack->setSpacing(0);

    built.disclosure = new QPushButton(built.panel);
    // This name and those of the folder button and hint occur in both panels, so a search by name
    // has to start from the panel wanted.
    built.disclosure->setObjectName(QStringLiteral("instructionsDisclosure"));
    built.disclosure->setFlat(true);
    built.disclosure->setCursor(Qt::PointingHandCursor);
    built.disclosure->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* label = new QHBoxLayout(built.disclosure);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    built.chevron = symbolLabel(QStringLiteral("chevron.down"), 12, built.disclosure, palette::secondaryText());
    label->addWidget(built.chevron);
    label->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), 16, built.disclosure, palette::brandSkyBlue()));
    label->addWidget(textLabel(uiText(keyPrefix + QStringLiteral(".instructions")), 14, QFont::Medium, built.disclosure));
    label->addStretch(1);
    // Lets the mouse through the labels to the button beneath. It has to follow the last label
    // added, because findChildren finds only what is already there.
    for (QWidget* child : built.disclosure->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    built.disclosure->setMinimumHeight(24);
    connect(built.disclosure, &QPushButton::clicked, this, [this] {
        // The flag is shared, so folding one browser's steps folds the other's as well.
        m_state.set(&OnboardingState::chromeInstructionsExpanded, !m_state.chromeInstructionsExpanded);
    });
    stack->addWidget(built.disclosure);

    built.steps = new QWidget(built.panel);
    auto* steps = new QVBoxLayout(built.steps);
    steps->setContentsMargins(0, 12, 0, 0);
    steps->setSpacing(16);
    const auto stepLine = [&](int number) {
        return new InstructionStep(number, uiText(keyPrefix + QStringLiteral(".step%1").arg(number)), built.steps);
    };
    for (int number = 1; number <= stepsBeforeButton; ++number) steps->addWidget(stepLine(number));
    auto* folderBlock = new QVBoxLayout;
    folderBlock->setContentsMargins(36, 0, 0, 0);
    folderBlock->setSpacing(4);
    built.openFolder = onboarding_style::iconButton(QStringLiteral("folder.fill"), uiText("onboarding.chrome.open_folder"),
                                                    built.steps);
    built.openFolder->setObjectName(QStringLiteral("openFolderButton"));
    connect(built.openFolder, &QPushButton::clicked, this, [this] { m_state.openChromeExtensionFolder(); });
    folderBlock->addWidget(built.openFolder, 0, Qt::AlignLeft);
    // The extension is outside this program: without one carried there is nothing to open.
    const bool carried = m_state.setup().isChromeExtensionBundled();
    // Asked once while the panel is built; refresh does not ask again.
    built.openFolder->setEnabled(carried);
    // With an extension carried, the hint is a small grey note. Without one it tells why the
    // button is disabled, so it is larger and in the primary text colour.
    built.hint = textLabel(uiText(carried ? "onboarding.chrome.folder_hint" : "onboarding.extension.not_included"),
                           carried ? 11 : 12, QFont::Normal, built.steps,
                           carried ? palette::secondaryText() : palette::primaryText());
    built.hint->setObjectName(QStringLiteral("folderHint"));
    built.hint->setWordWrap(true);
    folderBlock->addWidget(built.hint);
    steps->addLayout(folderBlock);
    // Numbering goes on from where the first loop stopped; if stepsBeforeButton equals stepCount,
    // nothing follows the button.
    for (int number = stepsBeforeButton + 1; number <= stepCount; ++number) steps->addWidget(stepLine(number));
    stack->addWidget(built.steps);
    // The namespace is needed: inside this class a bare makeCard would mean the member that builds
    // a browser card.
    onboarding_style::makeCard(built.panel, 1.0, 12);
    return built;
}

// Gives null for an id that no card has.
SelectableCard* ChromeExtensionStepView::card(const QString& browser) const {
    for (SelectableCard* card : m_cards)
        if (card->objectName() == browser) return card;
    return nullptr;
}

// The panel of the selected browser, or the first one, Chromium, when the state names neither. It
// relies on m_panels being filled, which the constructor does before its first refresh.
const ChromeExtensionStepView::Panel& ChromeExtensionStepView::shown() const {
    for (const Panel& panel : m_panels)
        if (panel.browser == m_state.selectedBrowser) return panel;
    return m_panels.first();
}

// Unlike shown, this has no fallback: an unknown id gives null.
QWidget* ChromeExtensionStepView::instructions(const QString& browser) const {
    for (const Panel& panel : m_panels)
        if (panel.browser == browser) return panel.panel;
    return nullptr;
}

// These four answer for the panel shown at the time of the call, so a pointer kept from before a
// change of browser belongs to the hidden panel.
QPushButton* ChromeExtensionStepView::disclosure() const { return shown().disclosure; }
QWidget* ChromeExtensionStepView::steps() const { return shown().steps; }
QPushButton* ChromeExtensionStepView::openFolderButton() const { return shown().openFolder; }
QLabel* ChromeExtensionStepView::folderHint() const { return shown().hint; }

void ChromeExtensionStepView::refresh() {
    const Panel& current = shown();
    // Compared with the shown panel's id and not with the state's, so that under the fallback the
    // Chromium card is marked along with its panel.
    for (SelectableCard* card : m_cards) card->setSelected(card->objectName() == current.browser);
    for (const Panel& panel : m_panels) {
        panel.panel->setVisible(panel.panel == current.panel);
        // Steps and chevron are set in the hidden panel too, so it is already right when its
        // browser is chosen.
        panel.steps->setVisible(m_state.chromeInstructionsExpanded);
        setSymbol(panel.chevron,
                  m_state.chromeInstructionsExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 12,
                  palette::secondaryText());
    }
}

}  // namespace kestrune
