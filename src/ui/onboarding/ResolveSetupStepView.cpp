/*
 * Shows two prerequisite checks as rows with an icon and a status text. The constructor builds the
 * rows empty and keeps pointers to their labels; refresh then asks the state's setup object for
 * both results, stores them for the accessors and updates the labels. It runs at construction and
 * on each show event, not on a signal from the state, so a change of state alone does not update
 * the page.
 */
#include "ui/onboarding/ResolveSetupStepView.h"

#include "projects/SetupManager.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Hands the two changing labels back through icon and status, which must not be null; the row owns
// both labels. They start without a symbol or text, so showCheck has to run before the row says
// anything about its check.
QWidget* prerequisiteRow(const QString& label, QLabel** icon, QLabel** status, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    *icon = new QLabel(row);
    line->addWidget(*icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(label, 13, QFont::DemiBold, row));
    *status = textLabel(QString(), 11, QFont::Normal, row, palette::secondaryText());
    texts->addWidget(*status);
    line->addLayout(texts, 1);
    return row;
}

// found and missing are text keys, not finished text; uiText looks up the one that fits the
// result.
void showCheck(QLabel* icon, QLabel* status, bool passed, const char* found, const char* missing) {
    setSymbol(icon, passed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 20,
              passed ? palette::green() : palette::orange());
    status->setText(uiText(passed ? found : missing));
}

}  // namespace

ResolveSetupStepView::ResolveSetupStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("ResolveSetupStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::resolveSetup));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("film.stack.fill"), palette::brandSkyBlue(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.resolve.title"), 24, this));
    QLabel* description = onboarding_style::stepSubtitle(uiText("onboarding.resolve.description"), 14, this, 496);
    description->setContentsMargins(20, 0, 20, 0);
    column->addWidget(onboarding_style::centered(description));

    auto* checks = new QWidget(this);
    checks->setObjectName(QStringLiteral("checkBox"));
    auto* rows = new QVBoxLayout(checks);
    rows->setSpacing(12);
    rows->addWidget(prerequisiteRow(QStringLiteral("Python 3"), &m_pythonIcon, &m_pythonStatus, checks));
    rows->addWidget(prerequisiteRow(QStringLiteral("DaVinci Resolve Scripting API"), &m_scriptingIcon, &m_scriptingStatus, checks));
    onboarding_style::makeCard(checks, 0.5, 12);
    checks->setMinimumWidth(360);
    column->addWidget(onboarding_style::centered(checks));

    QLabel* note = onboarding_style::stepSubtitle(uiText("onboarding.resolve.skip_note"), 12, this);
    note->setContentsMargins(0, 8, 0, 0);
    column->addWidget(onboarding_style::centered(note));
    // The label pointers are null until prerequisiteRow has filled them, so this has to come after
    // both rows are built.
    refresh();
}

void ResolveSetupStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asks again on every show, so going back to this page does not leave the results from
    // construction on screen.
    refresh();
}

void ResolveSetupStepView::refresh() {
    // One stored result drives both the accessor and the label, so the two cannot disagree.
    m_pythonFound = m_state.setup().isPython3Available();
    m_scriptingFound = m_state.setup().isResolveScriptingAvailable();
    showCheck(m_pythonIcon, m_pythonStatus, m_pythonFound, "onboarding.resolve.python_found", "onboarding.resolve.python_not_found");
    showCheck(m_scriptingIcon, m_scriptingStatus, m_scriptingFound, "onboarding.resolve.scripting_found",
              "onboarding.resolve.scripting_not_found");
}

}  // namespace kestrune
