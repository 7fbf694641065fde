/*
 * Shows how to use the file-manager command, with buttons to install it and to check for it. The
 * view keeps no status of its own: clicks and the step's appearance call OnboardingState, and its
 * changed signal leads to refresh, which picks the status row to show from the two flags held
 * there.
 */
#include "ui/onboarding/FinderExtensionStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/InstructionStep.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kestrune {

FinderExtensionStepView::FinderExtensionStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("FinderExtensionStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::finderExtension));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("folder.badge.plus"), palette::brandSandyClay(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.finder.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.finder.subtitle"), 14, this)));

    column->addWidget(onboarding_style::centered(InstructionStep::card(QStringLiteral("onboarding.finder.step"), 3, 16, this)));

    m_settings = onboarding_style::iconButton(QStringLiteral("gear"), uiText("onboarding.finder.open_settings"), this);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    // The click only passes the request on; the rows below change when the state announces a
    // change.
    connect(m_settings, &QPushButton::clicked, this, [this] { m_state.enableFinderExtension(); });
    column->addWidget(m_settings, 0, Qt::AlignHCenter);

    // The checking row, the enabled row and the check button share this area. Hidden widgets take
    // no room in a layout, so the visible one sits in the same place each time.
    auto* status = new QWidget(this);
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 4, 0, 0);
    m_checking = onboarding_style::checkingRow(uiText("onboarding.finder.checking"), status);
    statusColumn->addWidget(m_checking);
    m_enabled = new QWidget(status);
    m_enabled->setObjectName(QStringLiteral("enabledRow"));
    auto* enabled = new QHBoxLayout(m_enabled);
    enabled->setContentsMargins(0, 0, 0, 0);
    enabled->setSpacing(8);
    // Equal stretches at both ends keep the symbol and its text together in the middle.
    enabled->addStretch(1);
    enabled->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, m_enabled, palette::green()));
    enabled->addWidget(textLabel(uiText("onboarding.finder.enabled"), 13, QFont::Normal, m_enabled, palette::green()));
    enabled->addStretch(1);
    statusColumn->addWidget(m_enabled);
    m_check = new QPushButton(Symbols::icon(QStringLiteral("arrow.clockwise")), uiText("onboarding.finder.check_status"), status);
    m_check->setObjectName(QStringLiteral("checkButton"));
    connect(m_check, &QPushButton::clicked, this, [this] { m_state.checkFinderExtensionStatus(); });
    statusColumn->addWidget(m_check, 0, Qt::AlignHCenter);
    column->addWidget(status);

    connect(&m_state, &OnboardingState::changed, this, &FinderExtensionStepView::refresh);
    // Sets the rows from the current flags before the first signal; without it all three would
    // show together.
    refresh();
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They are skipped, so the check runs only when the program itself brings the step up.
void FinderExtensionStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the step comes on screen.
    if (!event->spontaneous()) m_state.checkFinderExtensionStatus();
}

// Exactly one of the three is visible. A running check wins whatever finderExtensionEnabled says,
// so an earlier result is not shown meanwhile; otherwise the flag chooses between the enabled row
// and the check button.
void FinderExtensionStepView::refresh() {
    m_checking->setVisible(m_state.isCheckingFinderExtension);
    m_enabled->setVisible(!m_state.isCheckingFinderExtension && m_state.finderExtensionEnabled);
    m_check->setVisible(!m_state.isCheckingFinderExtension && !m_state.finderExtensionEnabled);
}

}  // namespace kestrune
