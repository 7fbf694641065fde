/*
 * Stacks the status lines of the wizard and shows those that fit the state's current step. refresh
 * runs at construction and on each changed signal; it decides the visibility of each line and then
 * of the whole band, so the band takes no room in a layout when it has nothing to say. The commit
 * error shows on whichever step is current, while the notice and the connection check belong to
 * one step each.
 */
#include "ui/onboarding/StepStatusBand.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

StepStatusBand::StepStatusBand(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("stepStatusBand"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 8, 32, 0);
    column->setSpacing(6);

    m_commitError = onboarding_style::errorLine(this);
    m_commitError->setObjectName(QStringLiteral("commitError"));
    column->addWidget(m_commitError);

    m_notice = textLabel(QString(), 12, QFont::Normal, this, palette::orange());
    m_notice->setObjectName(QStringLiteral("stepNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    column->addWidget(m_notice);

    m_checking = onboarding_style::checkingRow(uiText("onboarding.extension.checking_connection"), this);
    column->addWidget(m_checking);

    m_failed = new QWidget(this);
    m_failed->setObjectName(QStringLiteral("failedBox"));
    auto* failed = new QVBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(6);
    failed->addWidget(onboarding_style::iconLine(QStringLiteral("exclamationmark.triangle.fill"), 13,
                                                 uiText("onboarding.extension.connection_failed"), 13,
                                                 palette::orange(), m_failed));
    failed->addWidget(onboarding_style::centered(
        onboarding_style::stepSubtitle(uiText("onboarding.extension.connection_failed_hint"), 12, m_failed, 460)));
    column->addWidget(m_failed);

    connect(&m_state, &OnboardingState::changed, this, &StepStatusBand::refresh);
    refresh();
}

void StepStatusBand::refresh() {
    const bool browserStep = m_state.currentStep == OnboardingStep::chromeExtension;
    m_commitError->setText(m_state.commitError.value_or(QString()));
    m_commitError->setVisible(m_state.commitError.has_value());
    const bool notice = m_state.workflowNotice.has_value() && m_state.currentStep == OnboardingStep::workflow;
    m_notice->setText(m_state.workflowNotice.value_or(QString()));
    // A notice that is still set on another step keeps its text here but stays hidden.
    m_notice->setVisible(notice);
    m_checking->setVisible(browserStep && m_state.isCheckingExtensionConnection);
    // A running check hides an earlier failure, so the two boxes are never visible together.
    m_failed->setVisible(browserStep && !m_state.isCheckingExtensionConnection && m_state.extensionCheckFailed);
    // isVisible would be false for each child while the band itself is hidden, and the band could
    // then not come back on their account. isVisibleTo(this) tells whether a child would show if
    // the band did.
    setVisible(m_commitError->isVisibleTo(this) || notice || m_checking->isVisibleTo(this) || m_failed->isVisibleTo(this));
}

}  // namespace kestrune
