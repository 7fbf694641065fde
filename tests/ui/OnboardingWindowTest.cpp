/*
 * Covers the life of the wizard window, the health probe of the job server, the browser step that
 * relies on the probe, and the scroll bar in five languages. Next on the browser step starts a
 * probe; its answer either moves the wizard on and records the extension version, or marks the
 * check as failed and turns Next into Skip. A test that steers the probe sets its port before
 * starting the program state. Scripted servers answer, stall or refuse, so each outcome can be
 * brought about on purpose.
 */
#include "OnboardingFixture.h"

#include "core/Localization.h"
#include "ui/common/PlaceholderView.h"
#include "ui/onboarding/ExtensionServerProbe.h"
#include "ui/onboarding/OnboardingWindowController.h"

#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// Runs the probe and waits for its answer; gives it and how long it took.
std::pair<bool, qint64> probeHealth(quint16 port, int timeoutMs) {
    // Stays empty until the callback runs, which keeps no answer apart from the answer false.
    std::optional<bool> answer;
    QElapsedTimer clock;
    clock.start();
    checkExtensionServerConnection(port, timeoutMs, [&](bool reachable) { answer = reachable; });
    // The wait runs five seconds past the probe's own limit, so that the probe's timeout ends it
    // and not this one.
    waitFor([&] { return answer.has_value(); }, timeoutMs + 5000);
    // A probe that never answers counts as reachable. The refused and stalled cases expect false,
    // so a missing callback fails them instead of passing unnoticed.
    return {answer.value_or(true), clock.elapsed()};
}

}  // namespace

TEST_F(OnboardingFixture, TheWindowIsOneAtATimeAndOnlyTheFinalButtonCompletes) {
    start(Config::defaultValue());
    // Each wizard gets a counter of its own, so a completion callback from a replaced or closed
    // wizard would show up.
    int firstRuns = 0;
    int secondRuns = 0;
    OnboardingView& first = openWizard([&] { ++firstRuns; });
    QWidget* firstWindow = OnboardingWindowController::window();
    EXPECT_EQ(firstWindow->windowTitle(), "Kestrune Setup");
    EXPECT_EQ(firstWindow->size(), QSize(600, 650));
    EXPECT_EQ(first.stepContent()->objectName(), "WelcomeStepView");
    saveWizard("onboarding-frame-welcome.png");

    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<QWidget> oldWindow(firstWindow);
    openWizard([&] { ++secondRuns; });
    // Objects given to deleteLater are freed only when this event is delivered, and the test has
    // no running event loop to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldWindow.isNull()) << "the first window closed";
    EXPECT_NE(OnboardingWindowController::window(), nullptr);
    EXPECT_EQ(wizard().currentStep, Step::welcome);

    // The close box: nothing runs, and a later wizard opens as usual.
    OnboardingWindowController::window()->close();
    EXPECT_TRUE(waitFor([] { return OnboardingWindowController::window() == nullptr; }));
    EXPECT_EQ(OnboardingWindowController::view(), nullptr);
    EXPECT_EQ(firstRuns + secondRuns, 0);
    EXPECT_FALSE(m_setup->hasCompletedOnboarding());

    int thirdRuns = 0;
    openWizard([&] { ++thirdRuns; });
    // On the last step Next is hidden and the finish button takes its place; only that way out
    // runs the callback and marks the onboarding as completed.
    goTo(Step::complete);
    EXPECT_FALSE(view().nextButton()->isVisible());
    EXPECT_EQ(view().finishButton()->text(), "Start Kestrune");
    pressNext();
    EXPECT_EQ(OnboardingWindowController::window(), nullptr);
    EXPECT_EQ(thirdRuns, 1);
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
    // Pending events get their turn first, so a late or repeated callback would be counted by the
    // checks that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRuns + secondRuns, 0);
    EXPECT_EQ(thirdRuns, 1);
}

TEST_F(OnboardingFixture, TheHealthProbeTakesOnlyA200) {
    LoopbackHttpServer server;
    LoopbackHttpServer target;  // where a redirect would lead
    struct Case {
        ScriptedResponse response;
        bool expected;
    };
    ScriptedResponse redirect = ScriptedResponse::withStatus(302);
    // The redirect leads to a server that is really listening, so a followed redirect would be
    // seen there as a request.
    redirect.headers.append({"Location", target.url("/health").toString().toUtf8()});
    // The status alone decides: a 200 with any body passes, while 204 is refused although it also
    // stands for success.
    const QList<Case> cases{
        {ScriptedResponse::json(200, R"({"status":"ok"})"), true},
        {ScriptedResponse::withStatus(200, "anything"), true},
        {ScriptedResponse::withStatus(204), false},
        {ScriptedResponse::withStatus(500), false},
        {redirect, false},
    };
    for (const Case& c : cases) {
        server.enqueue(c.response);
        EXPECT_EQ(probeHealth(server.port(), 2000).first, c.expected) << c.response.status;
    }
    EXPECT_EQ(target.requestCount(), 0) << "the redirect is not followed";
    EXPECT_EQ(server.requests().value(0).path(), "/health");

    // A refused connection has to be reported at once. Under one second against a limit of 5000 ms
    // shows that the refusal ended the probe and not the timeout.
    const auto [refused, refusedMs] = probeHealth(closedPort(), 5000);
    EXPECT_FALSE(refused);
    EXPECT_LT(refusedMs, 1000);

    // The server takes the request and holds it, so only the 300 ms limit can end the probe. The
    // lower bound of 250 leaves some slack for the timer, the upper one room for a slow machine.
    server.enqueue(ScriptedResponse::stall());
    const auto [stalled, stalledMs] = probeHealth(server.port(), 300);
    EXPECT_FALSE(stalled);
    EXPECT_GE(stalledMs, 250);
    EXPECT_LT(stalledMs, 3000);
    // Lets go of the held request before the server goes out of scope.
    server.releaseStalled(ScriptedResponse::drop());
}

TEST_F(OnboardingFixture, BrowserNextChecksTheJobServerThenSkipsAfterAFailure) {
    // The port has to be set before the program state starts. Nothing listens on it, so the check
    // is bound to fail.
    m_probePort = closedPort();
    start(Config::defaultValue());
    openWizard();
    goTo(Step::chromeExtension);
    wizard().set(&OnboardingState::selectedBrowser, QString("firefox"));
    pressNext();
    // The browser choice is stored as soon as Next is pressed, while the check is still running,
    // so a failed check does not lose it.
    EXPECT_EQ(UserDefaults::standard().stringValue(SetupManager::kSelectedBrowserKey), "firefox");
    EXPECT_TRUE(wizard().isCheckingExtensionConnection);
    // Next is off during the check, so a second one cannot be started, but the user can still go
    // back.
    EXPECT_FALSE(view().nextButton()->isEnabled());
    EXPECT_TRUE(view().backButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !wizard().isCheckingExtensionConnection; }));
    EXPECT_TRUE(wizard().extensionCheckFailed);
    EXPECT_EQ(wizard().currentStep, Step::chromeExtension);
    EXPECT_EQ(view().nextButton()->text(), "Skip");
    // A failed check records no version. Skipping does, as the end of this test shows, so a
    // recorded version does not prove that the server answered.
    EXPECT_FALSE(m_setup->installedChromeExtensionVersion().has_value());

    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::finderExtension) << "no second check";
    EXPECT_FALSE(wizard().isCheckingExtensionConnection);
    EXPECT_EQ(m_setup->installedChromeExtensionVersion(), "3.2.1");
}

TEST_F(OnboardingFixture, BrowserNextMovesOnWhenTheJobServerAnswers) {
    start(Config::defaultValue());  // the probe asks the state's own job server
    openWizard();
    goTo(Step::chromeExtension);
    // One press is enough here: the wizard moves on by itself when the answer arrives.
    pressNext();
    ASSERT_TRUE(waitFor([&] { return wizard().currentStep == Step::finderExtension; }));
    EXPECT_FALSE(wizard().extensionCheckFailed);
    EXPECT_EQ(m_setup->installedChromeExtensionVersion(), "3.2.1");
}

TEST_F(OnboardingFixture, ACheckEndingAfterTheWindowClosedStillRecords) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::stall());
    m_probePort = server.port();
    Config config = Config::defaultValue();
    // Analytics is turned on because the test looks for a queued event at the end.
    config.analyticsEnabled = true;
    start(config);
    openWizard();
    goTo(Step::chromeExtension);
    pressNext();
    // The request has to reach the server before the window closes, otherwise the test would not
    // cover a check that is under way.
    ASSERT_TRUE(server.waitForRequests(1));
    OnboardingWindowController::window()->close();
    ASSERT_TRUE(waitFor([] { return OnboardingWindowController::window() == nullptr; }));
    // The widgets are really destroyed before the answer is let through, so whatever handles it
    // must not depend on them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.releaseStalled(ScriptedResponse::withStatus(200));
    ASSERT_TRUE(waitFor([&] { return m_setup->installedChromeExtensionVersion().has_value(); }));
    // The event names the step after the browser step, although no window was left to show it. It
    // is polled for, as it need not be queued at the same moment as the version.
    ASSERT_TRUE(waitFor([&] {
        for (const AnalyticsEvent& event : m_analytics->queuedEvents())
            if (event.eventType == "onboarding_step" && event.eventData.value("step") == AnyCodableValue(QString("finderExtension")))
                return true;
        return false;
    }));
}

namespace {

// Only the language differs from the base. A class for each language makes a test suite of its
// own, which can be run alone in a process.
class DutchOnboardingFixture : public OnboardingFixture {
protected:
    const char* language() const override { return "nl"; }
};
class GermanOnboardingFixture : public OnboardingFixture {
protected:
    const char* language() const override { return "de"; }
};
class FrenchOnboardingFixture : public OnboardingFixture {
protected:
    const char* language() const override { return "fr"; }
};
class SpanishOnboardingFixture : public OnboardingFixture {
protected:
    const char* language() const override { return "es"; }
};

// The height a widget asks for at the width it has.
int naturalHeight(const QWidget* widget) {
    // Wrapped text gets taller as its widget gets narrower, so the size hint is used only where
    // the height does not depend on the width.
    return widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
}

}  // namespace

// Every step in the program's language: a step whose content fits the window shows it whole
// without a scroll bar (the language step, the folder step with the flat layout among them); a
// scroll bar is there only for content that reaches below the window, which is never squeezed.
void OnboardingFixture::expectAScrollBarOnlyWhereTheStepDoesNotFit() {
    // The language comes from a shared object, so a process already set to another one stops here
    // instead of measuring the wrong texts.
    ASSERT_EQ(Localization::shared().language(), language()) << "run this case in a process of its own";
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    const QScrollBar* bar = wizardView.stepArea()->verticalScrollBar();
    const QWidget* viewport = wizardView.stepArea()->viewport();
    // Without a value for scrolls either outcome is accepted, as long as the bar agrees with the
    // measured height; with a value the bar must also be there or not, as given.
    const auto check = [&](const QString& what, std::optional<bool> scrolls = std::nullopt) {
        SCOPED_TRACE(what.toStdString());
        // Layout and scroll bar follow through posted events, and the second round picks up what
        // the first one set off.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QWidget* content = wizardView.stepContent();
        // The lower edge the content needs, in viewport coordinates. With its top at 0, a natural
        // height of 700 in a viewport of 500 gives 700, so a bar is due; at 450 there must be
        // none.
        const int bottom = content->mapTo(viewport, QPoint(0, 0)).y() + naturalHeight(content);
        EXPECT_GE(content->height(), naturalHeight(content)) << "the step is not squeezed";
        if (bar->isVisible()) {
            EXPECT_GT(bottom, viewport->height()) << "a scroll bar for a step that fits";
        } else {
            EXPECT_TRUE(inVisibleStepArea(content)) << "a step cut off without a scroll bar";
        }
        if (scrolls) EXPECT_EQ(bar->isVisible(), *scrolls);
    };
    for (Step step : allOnboardingSteps()) {
        goTo(step);
        // The language step must fit in every language tested; the other steps only have to be
        // consistent.
        check(onboardingStepName(step), step == Step::language ? std::optional(false) : std::nullopt);
    }
    // Both structures are tried on the same step: the short flat example fits, the long standard
    // tree does not. The bar therefore has to follow a change of content and not only a change of
    // step.
    goTo(Step::workflow);
    wizard().set(&OnboardingState::selectedFolderStructure, FolderStructurePreset::flat);
    check("flat folders", false);
    saveWizard(QStringLiteral("onboarding-folders-flat-%1.png").arg(language()));
    wizard().set(&OnboardingState::selectedFolderStructure, FolderStructurePreset::standard);
    check("standard folders", true);
    // Coming from a step that scrolls, a bar left behind would show here.
    goTo(Step::language);
    check("the language step again", false);
    saveWizard(QStringLiteral("onboarding-language-%1.png").arg(language()));
}

// The same checks run once with the base fixture's language and once for each language class
// above.
TEST_F(OnboardingFixture, AStepThatFitsShowsNoScrollBar) { expectAScrollBarOnlyWhereTheStepDoesNotFit(); }
TEST_F(DutchOnboardingFixture, AStepThatFitsShowsNoScrollBar) { expectAScrollBarOnlyWhereTheStepDoesNotFit(); }
TEST_F(GermanOnboardingFixture, AStepThatFitsShowsNoScrollBar) { expectAScrollBarOnlyWhereTheStepDoesNotFit(); }
TEST_F(FrenchOnboardingFixture, AStepThatFitsShowsNoScrollBar) { expectAScrollBarOnlyWhereTheStepDoesNotFit(); }
TEST_F(SpanishOnboardingFixture, AStepThatFitsShowsNoScrollBar) { expectAScrollBarOnlyWhereTheStepDoesNotFit(); }

}  // namespace kestrune::test
