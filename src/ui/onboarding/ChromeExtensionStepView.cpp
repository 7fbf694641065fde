#include "ui/onboarding/ChromeExtensionStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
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

namespace {

constexpr char kChrome[] = "chrome";
constexpr char kSafari[] = "safari";

// A centred row of a symbol and a line of text in one colour.
QWidget* iconLine(const QString& symbol, int symbolSize, const QString& text, int textSize, const QColor& colour,
                  QWidget* parent, QLabel** textLabelOut = nullptr) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(symbolLabel(symbol, symbolSize, line, colour));
    QLabel* label = textLabel(text, textSize, QFont::Normal, line, colour);
    label->setWordWrap(true);
    label->setMaximumWidth(400);
    row->addWidget(label);
    row->addStretch(1);
    if (textLabelOut) *textLabelOut = label;
    return line;
}

}  // namespace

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
    m_cards.append(makeCard(QLatin1String(kChrome), QStringLiteral("globe"), QStringLiteral("Chrome")));
    m_cards.append(makeCard(QLatin1String(kSafari), QStringLiteral("safari"), QStringLiteral("Safari")));
    for (SelectableCard* card : m_cards) cards->addWidget(card);
    cards->addStretch(1);
    column->addLayout(cards);

    m_chrome = buildChrome();
    column->addWidget(onboarding_style::centered(m_chrome));
    m_safari = buildSafari();
    column->addWidget(onboarding_style::centered(m_safari));
    column->addWidget(buildStatus());

    connect(&m_state, &OnboardingState::changed, this, &ChromeExtensionStepView::refresh);
    refresh();
}

SelectableCard* ChromeExtensionStepView::makeCard(const QString& browser, const QString& icon, const QString& label) {
    auto* card = new SelectableCard(10, this);
    card->setObjectName(browser);
    card->setFixedSize(100, 70);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->addStretch(1);
    stack->addWidget(symbolLabel(icon, 24, card, palette::primaryText()), 0, Qt::AlignHCenter);
    stack->addWidget(textLabel(label, 13, QFont::Medium, card), 0, Qt::AlignHCenter);
    stack->addStretch(1);
    card->row()->setContentsMargins(0, 0, 0, 0);
    card->row()->addLayout(stack, 1);
    card->finishRow();
    connect(card, &QAbstractButton::clicked, this, [this, browser] { m_state.set(&OnboardingState::selectedBrowser, browser); });
    return card;
}

QWidget* ChromeExtensionStepView::buildChrome() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("chromeInstructions"));
    panel->setFixedWidth(450);
    auto* stack = new QVBoxLayout(panel);
    stack->setSpacing(0);

    m_disclosure = new QPushButton(panel);
    m_disclosure->setObjectName(QStringLiteral("chromeDisclosure"));
    m_disclosure->setFlat(true);
    m_disclosure->setCursor(Qt::PointingHandCursor);
    m_disclosure->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* label = new QHBoxLayout(m_disclosure);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    QLabel* chevron = symbolLabel(QStringLiteral("chevron.down"), 12, m_disclosure, palette::secondaryText());
    chevron->setObjectName(QStringLiteral("chevron"));
    label->addWidget(chevron);
    label->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), 16, m_disclosure, palette::brandSkyBlue()));
    label->addWidget(textLabel(uiText("onboarding.chrome.instructions"), 14, QFont::Medium, m_disclosure));
    label->addStretch(1);
    for (QWidget* child : m_disclosure->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_disclosure->setMinimumHeight(24);
    connect(m_disclosure, &QPushButton::clicked, this, [this] {
        m_state.set(&OnboardingState::chromeInstructionsExpanded, !m_state.chromeInstructionsExpanded);
    });
    stack->addWidget(m_disclosure);

    m_chromeSteps = new QWidget(panel);
    auto* steps = new QVBoxLayout(m_chromeSteps);
    steps->setContentsMargins(0, 12, 0, 0);
    steps->setSpacing(16);
    for (int number = 1; number <= 3; ++number)
        steps->addWidget(new InstructionStep(number, uiText(QStringLiteral("onboarding.chrome.step%1").arg(number)), m_chromeSteps));
    auto* folderBlock = new QVBoxLayout;
    folderBlock->setContentsMargins(36, 0, 0, 0);
    folderBlock->setSpacing(4);
    m_openFolder = new QPushButton(Symbols::icon(QStringLiteral("folder.fill")), uiText("onboarding.chrome.open_folder"), m_chromeSteps);
    m_openFolder->setObjectName(QStringLiteral("openFolderButton"));
    onboarding_style::makeProminent(m_openFolder);
    connect(m_openFolder, &QPushButton::clicked, this, [this] { m_state.openChromeExtensionFolder(); });
    folderBlock->addWidget(m_openFolder, 0, Qt::AlignLeft);
    QLabel* hint = textLabel(uiText("onboarding.chrome.folder_hint"), 11, QFont::Normal, m_chromeSteps, palette::secondaryText());
    hint->setWordWrap(true);
    folderBlock->addWidget(hint);
    steps->addLayout(folderBlock);
    steps->addWidget(new InstructionStep(4, uiText("onboarding.chrome.step4"), m_chromeSteps));
    stack->addWidget(m_chromeSteps);
    onboarding_style::makeCard(panel, 1.0, 12);
    return panel;
}

QWidget* ChromeExtensionStepView::buildSafari() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("safariInstructions"));
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    m_safariInstall = new QPushButton(panel);
    m_safariInstall->setObjectName(QStringLiteral("safariInstallButton"));
    onboarding_style::makeProminent(m_safariInstall, true);
    auto* label = new QHBoxLayout(m_safariInstall);
    label->setContentsMargins(20, 8, 20, 8);
    label->setSpacing(8);
    label->addStretch(1);
    m_safariIcon = symbolLabel(QStringLiteral("safari"), 16, m_safariInstall, Qt::white);
    label->addWidget(m_safariIcon);
    m_safariSpinner = new Spinner(16, m_safariInstall);
    label->addWidget(m_safariSpinner);
    QLabel* text = textLabel(uiText("onboarding.safari.install_button"), 15, QFont::Medium, m_safariInstall, Qt::white);
    label->addWidget(text);
    label->addStretch(1);
    for (QWidget* child : m_safariInstall->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_safariInstall->setMinimumSize(260, 38);
    connect(m_safariInstall, &QPushButton::clicked, this, [this] { m_state.installSafariExtension(); });
    stack->addWidget(m_safariInstall, 0, Qt::AlignHCenter);

    m_safariError = iconLine(QStringLiteral("exclamationmark.triangle.fill"), 12, QString(), 12, palette::red(), panel,
                             &m_safariErrorText);
    m_safariError->setObjectName(QStringLiteral("safariError"));
    m_safariErrorText->setObjectName(QStringLiteral("safariErrorText"));
    stack->addWidget(m_safariError);
    m_safariOpened = iconLine(QStringLiteral("checkmark.circle.fill"), 13, uiText("onboarding.safari.app_opened"), 13,
                              palette::green(), panel);
    stack->addWidget(m_safariOpened);

    stack->addWidget(onboarding_style::centered(InstructionStep::card(QStringLiteral("onboarding.safari.step"), 3, 8, panel)));
    m_safariTip = iconLine(QStringLiteral("lightbulb.fill"), 11, uiText("onboarding.safari.toolbar_tip"), 11,
                           palette::secondaryText(), panel);
    stack->addWidget(m_safariTip);
    return panel;
}

QWidget* ChromeExtensionStepView::buildStatus() {
    auto* status = new QWidget(this);
    auto* stack = new QVBoxLayout(status);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(0);

    m_checking = onboarding_style::checkingRow(uiText("onboarding.extension.checking_connection"), status);
    stack->addWidget(m_checking);

    m_failed = new QWidget(status);
    m_failed->setObjectName(QStringLiteral("failedBox"));
    auto* failed = new QVBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(6);
    failed->addWidget(iconLine(QStringLiteral("exclamationmark.triangle.fill"), 13,
                               uiText("onboarding.extension.connection_failed"), 13, palette::orange(), m_failed));
    failed->addWidget(onboarding_style::centered(
        onboarding_style::stepSubtitle(uiText("onboarding.extension.connection_failed_hint"), 12, m_failed)));
    stack->addWidget(m_failed);
    return status;
}

SelectableCard* ChromeExtensionStepView::card(const QString& browser) const {
    for (SelectableCard* card : m_cards)
        if (card->objectName() == browser) return card;
    return nullptr;
}

void ChromeExtensionStepView::refresh() {
    for (SelectableCard* card : m_cards) card->setSelected(card->objectName() == m_state.selectedBrowser);
    const bool chrome = m_state.selectedBrowser == QLatin1String(kChrome);
    m_chrome->setVisible(chrome);
    m_safari->setVisible(!chrome);
    m_chromeSteps->setVisible(m_state.chromeInstructionsExpanded);
    setSymbol(m_disclosure->findChild<QLabel*>(QStringLiteral("chevron")),
              m_state.chromeInstructionsExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 12,
              palette::secondaryText());

    m_safariInstall->setEnabled(!m_state.isOpeningSafariApp);
    m_safariIcon->setVisible(!m_state.isOpeningSafariApp);
    m_safariSpinner->setVisible(m_state.isOpeningSafariApp);
    m_safariErrorText->setText(m_state.safariInstallError.value_or(QString()));
    m_safariError->setVisible(m_state.safariInstallError.has_value());
    m_safariOpened->setVisible(m_state.safariInstallOpened);
    m_safariTip->setVisible(m_state.safariInstallOpened);

    m_checking->setVisible(m_state.isCheckingExtensionConnection);
    m_failed->setVisible(!m_state.isCheckingExtensionConnection && m_state.extensionCheckFailed);
}

}  // namespace kestrune
