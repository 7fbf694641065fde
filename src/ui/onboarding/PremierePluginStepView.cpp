/*
 * Shows whether the Premiere panel is installed and offers to install it. The constructor builds
 * the widgets once, leaving the changing ones blank; refresh then fills them from the state, first
 * at the end of construction and again on each changed signal. A click only calls the state, so
 * the screen follows the state and keeps no copy of it.
 */
#include "ui/onboarding/PremierePluginStepView.h"

#include "projects/SetupManager.h"
#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

PremierePluginStepView::PremierePluginStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("PremierePluginStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::premierePlugin));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("film.fill"), palette::brandBurntPeach(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.premiere.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.premiere.subtitle"), 14, this)));

    auto* group = new QVBoxLayout;
    group->setSpacing(16);
    m_statusBox = new QWidget(this);
    m_statusBox->setObjectName(QStringLiteral("statusBox"));
    auto* status = new QHBoxLayout(m_statusBox);
    status->setSpacing(12);
    m_statusIcon = new QLabel(m_statusBox);
    status->addWidget(m_statusIcon);
    m_statusText = textLabel(QString(), 14, QFont::Medium, m_statusBox);
    status->addWidget(m_statusText);
    // Comes after the name and the layout are set, as makeCard selects by the one and puts its
    // inset on the other.
    onboarding_style::makeCard(m_statusBox, 1.0, 12);
    group->addWidget(m_statusBox, 0, Qt::AlignHCenter);

    m_error = onboarding_style::errorLine(this);
    m_error->setObjectName(QStringLiteral("installError"));
    m_error->setContentsMargins(12, 0, 12, 0);
    group->addWidget(m_error);

    m_install = new QPushButton(this);
    m_install->setObjectName(QStringLiteral("installButton"));
    onboarding_style::makeProminent(m_install, true);
    // The button's face is a row holding both the download symbol and the spinner; refresh shows
    // one of the two.
    auto* label = new QHBoxLayout(m_install);
    label->setContentsMargins(20, 8, 20, 8);
    label->setSpacing(8);
    label->addStretch(1);
    m_installIcon = symbolLabel(QStringLiteral("arrow.down.circle.fill"), 16, m_install, Qt::white);
    m_installIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_installIcon);
    m_spinner = new Spinner(16, m_install);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_spinner);
    m_installText = textLabel(QString(), 15, QFont::Medium, m_install, Qt::white);
    m_installText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_installText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->addWidget(m_installText);
    label->addStretch(1);
    // The button has no text of its own, so its size hint ignores the row inside and these
    // minimums make the room. Of the height of 38, the margins of 8 and 8 leave 22 for the 16
    // symbol and the 15 pixel text.
    m_install->setMinimumWidth(180);
    m_install->setMinimumHeight(38);
    connect(m_install, &QPushButton::clicked, this, [this] { m_state.installPremierePlugin(); });
    group->addWidget(m_install, 0, Qt::AlignHCenter);
    m_notIncluded = onboarding_style::stepSubtitle(uiText("onboarding.premiere.not_included"), 12, this);
    m_notIncluded->setObjectName(QStringLiteral("notIncluded"));
    // stepSubtitle gives the secondary colour; the reason for a disabled button is set in the
    // primary one.
    setLabelColor(m_notIncluded, palette::primaryText());
    group->addWidget(onboarding_style::centered(m_notIncluded));
    column->addLayout(group);

    m_restartNote = onboarding_style::stepSubtitle(uiText("onboarding.premiere.restart_note"), 12, this);
    m_restartNote->setObjectName(QStringLiteral("restartNote"));
    m_restartNote->setContentsMargins(0, 8, 0, 0);
    column->addWidget(onboarding_style::centered(m_restartNote));

    // The signal does not fire on connecting, hence the direct call to refresh after it. With this
    // view as the receiver, Qt drops the connection when the view is destroyed.
    connect(&m_state, &OnboardingState::changed, this, &PremierePluginStepView::refresh);
    refresh();
}

void PremierePluginStepView::refresh() {
    // Asked anew on every refresh, so an install that ends with a changed signal turns the status
    // from orange to green without a flag kept here.
    const bool installed = m_state.setup().isPremierePluginInstalled();
    const QColor colour = installed ? palette::green() : palette::orange();
    setSymbol(m_statusIcon, installed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 24, colour);
    m_statusText->setText(uiText(installed ? "onboarding.premiere.installed" : "onboarding.premiere.not_installed"));
    setLabelColor(m_statusText, colour);

    // With no error the text is emptied as well as hidden, so an old message cannot reappear.
    m_error->setText(m_state.installError.value_or(QString()));
    m_error->setVisible(m_state.installError.has_value());

    // No reinstall from the wizard: the button exists only while the panel is missing.
    m_install->setVisible(!installed);
    // The panel is made outside this program; without one carried there is nothing to install.
    const bool carried = m_state.setup().isPremierePluginBundled();
    // While the panel is missing but carried, the button is on, and goes off during an install,
    // which prevents a second click. Missing and not carried, it stays visible but off with the
    // reason below it. Once installed, both the button and the reason are hidden and the restart
    // note remains.
    m_install->setEnabled(!m_state.isInstalling && carried);
    m_notIncluded->setVisible(!installed && !carried);
    // Under a button that cannot install, the reason alone (the note's centring box goes too).
    m_restartNote->parentWidget()->setVisible(installed || carried);
    // Symbol and spinner are exact opposites, so the face keeps one picture beside its text in
    // either state.
    m_installIcon->setVisible(!m_state.isInstalling);
    m_spinner->setVisible(m_state.isInstalling);
    m_installText->setText(uiText(m_state.isInstalling ? "onboarding.premiere.installing" : "onboarding.premiere.install_button"));
}

}  // namespace kestrune
