#pragma once

#include "SettingsFixture.h"

#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingView.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {
class WorkflowStepView;
}

namespace kestrune::test {

// The wizard over a started application state in a temporary home: the real settings file, login
// item, analytics service and job server of the settings fixture, the carried panel and browser
// extension in a resources folder of the test's own, and a folder picker the test answers.
class OnboardingFixture : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    OnboardingServices services();
    // Opens the wizard window through its controller (start() first) and gives its view.
    OnboardingView& openWizard(std::function<void()> onComplete = {});
    OnboardingView& view();
    OnboardingState& wizard() { return view().state(); }
    void goTo(OnboardingStep step) { wizard().set(&OnboardingState::currentStep, step); }
    // Opens the wizard on the folder step, picks "My own" and chooses `folder` as the example.
    WorkflowStepView& chooseExampleFolder(const QString& folder);
    // Presses Next (or the final button) as a user would.
    void pressNext();
    void saveWizard(const QString& name);
    // The event types in analytics_queue.json, once the service has written what was tracked
    // before this call (analytics is switched on for the marker if it is off).
    QStringList queuedTypesAfterMarker();
    QString defaultsText() const;
    // Whether a user sees all of `widget` without scrolling: shown, and inside the part of the
    // window between the progress dots and the navigation bar (and inside the step area's
    // viewport when it lies in the scrolled step).
    bool inVisibleStepArea(const QWidget* widget);
    // Walks every step in the fixture's language.
    void expectAScrollBarOnlyWhereTheStepDoesNotFit();

    std::uint16_t m_probePort = 0;  // 0: the fixture's job server
    int m_probeTimeoutMs = 2000;
    // The file-manager command's status as the wizard asks it (off the main thread); empty: the
    // setup manager's answer.
    std::function<bool()> m_finderStatus;
    // The picker's answers, in order; nothing: cancelled.
    QList<std::optional<QString>> m_picks;
    QList<FolderPanel::Request> m_pickRequests;
};

// A port that nothing listens on.
quint16 closedPort();

}  // namespace kestrune::test
