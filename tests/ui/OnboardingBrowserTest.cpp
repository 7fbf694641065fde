/*
 * Walks the setup wizard through its browser and file manager steps and checks what each shows for
 * a missing resource, a running check, a failure and a success. The browser check talks to a
 * scripted loopback server whose port is set before the wizard starts, and the file manager check
 * calls a function the test supplies. Holding back an answer from either one keeps the running
 * state on screen long enough to inspect. The tests compare the widgets with the wizard's own
 * state, because step views are fetched again after moving while the state carries over.
 */
#include "OnboardingFixture.h"

#include "projects/FileManagerActions.h"
#include "ui/onboarding/ChromeExtensionStepView.h"
#include "ui/onboarding/CompletionCheckItem.h"
#include "ui/onboarding/FinderExtensionStepView.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/onboarding/PremierePluginStepView.h"
#include "ui/onboarding/SelectableCard.h"
#include "ui/onboarding/StepStatusBand.h"

#include "core/Localization.h"
#include "ui/common/Text.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// Looks up the step on each call, so call it again after moving to another step. It uses EXPECT_NE
// because the ASSERT macros return without a value and cannot stand in a function that returns a
// reference.
ChromeExtensionStepView& browserStep(OnboardingView& view) {
    auto* step = qobject_cast<ChromeExtensionStepView*>(view.stepContent());
    EXPECT_NE(step, nullptr);
    return *step;
}

// The counterpart for the file manager step; the tests call it anew for each check because they
// leave the step and come back.
FinderExtensionStepView& filesStep(OnboardingView& view) {
    auto* step = qobject_cast<FinderExtensionStepView*>(view.stepContent());
    EXPECT_NE(step, nullptr);
    return *step;
}

}  // namespace

TEST_F(OnboardingFixture, BrowserStepOffersTheChromiumFamilyAndFirefoxAndKeepsItsFold) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::chromeExtension);
    ChromeExtensionStepView* step = &browserStep(wizardView);
    EXPECT_TRUE(step->card("chrome")->isSelected());
    EXPECT_FALSE(step->card("firefox")->isSelected());
    EXPECT_EQ(step->card("safari"), nullptr) << "nothing of Safari exists here";
    EXPECT_TRUE(step->steps()->isVisible());
    EXPECT_FALSE(step->instructions("firefox")->isVisible());
    EXPECT_FALSE(wizardView.statusBand()->isVisible());
    EXPECT_TRUE(step->openFolderButton()->isEnabled());
    // Each browser has its own mark, and neither is the step's globe.
    const auto mark = [](QWidget* owner) { return owner->findChild<QLabel*>()->pixmap().toImage(); };
    // The helper takes the first label inside the card as its mark, so a label placed ahead of the
    // mark would change what is compared.
    const QImage chromium = mark(step->card("chrome"));
    const QImage firefox = mark(step->card("firefox"));
    EXPECT_NE(chromium, firefox);
    // Images of different sizes are never equal, so the globe is scaled to the card's size first.
    // Without that the check would pass on size alone.
    EXPECT_NE(chromium, step->findChild<QLabel*>("stepIcon")->pixmap().toImage().scaled(chromium.size()));
    saveWizard("onboarding-browser-chrome.png");

    step->card("firefox")->click();
    EXPECT_TRUE(step->instructions("firefox")->isVisible());
    EXPECT_FALSE(step->instructions("chrome")->isVisible());
    EXPECT_TRUE(step->steps()->isVisible());
    saveWizard("onboarding-browser-firefox.png");
    // Chrome is selected again before folding, because the end of the test expects its
    // instructions to be the visible ones after the return.
    step->card("chrome")->click();

    step->disclosure()->click();
    EXPECT_FALSE(step->steps()->isVisible());
    saveWizard("onboarding-browser-chrome-folded.png");
    // Leaving and returning shows that the fold lives in the wizard state
    // (chromeInstructionsExpanded) and not just in the widget. The step pointer is replaced after
    // Next for the same reason.
    wizardView.backButton()->click();
    EXPECT_EQ(wizard().currentStep, Step::resolveSetup);
    pressNext();
    step = &browserStep(wizardView);
    EXPECT_FALSE(wizard().chromeInstructionsExpanded);
    EXPECT_FALSE(step->steps()->isVisible()) << "still folded";
    EXPECT_TRUE(step->instructions("chrome")->isVisible());
}

TEST_F(OnboardingFixture, WithoutACarriedExtensionOrPanelTheButtonsSayWhy) {
    // As this program ships: the browser extension and the editor panel are made elsewhere.
    QDir(m_resources.path() + "/" + SetupManager::kChromeExtensionResource).removeRecursively();
    // Both folders are removed before start(), so the wizard finds neither of them from its first
    // moment on.
    QDir(m_resources.path() + "/" + SetupManager::kPanelResource).removeRecursively();
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();

    goTo(Step::premierePlugin);
    auto* panelStep = qobject_cast<PremierePluginStepView*>(wizardView.stepContent());
    ASSERT_NE(panelStep, nullptr);
    EXPECT_FALSE(panelStep->installButton()->isEnabled());
    EXPECT_TRUE(inVisibleStepArea(panelStep->notIncludedLine()));
    EXPECT_EQ(panelStep->notIncludedLine()->text(), uiText("onboarding.premiere.not_included"));
    saveWizard("onboarding-premiere-not-included.png");

    goTo(Step::chromeExtension);
    // Both cards share one folder button and one hint, so each selection is checked in turn to
    // show that neither turns the button back on.
    for (const char* browser : {"chrome", "firefox"}) {
        ChromeExtensionStepView& step = browserStep(wizardView);
        step.card(browser)->click();
        EXPECT_FALSE(step.openFolderButton()->isEnabled()) << browser;
        EXPECT_EQ(step.folderHint()->text(), uiText("onboarding.extension.not_included")) << browser;
        EXPECT_TRUE(step.folderHint()->isVisible()) << browser;
    }
    browserStep(wizardView).card("chrome")->click();
    saveWizard("onboarding-browser-not-included.png");

    goTo(Step::complete);
    // The last step swaps one line for another: the "not included" item is there and unticked, and
    // the usual check item is not created at all.
    auto* line = wizardView.findChild<CompletionCheckItem*>("onboarding.complete.chrome_not_included");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isCompleted());
    EXPECT_EQ(wizardView.findChild<CompletionCheckItem*>("onboarding.complete.chrome_check"), nullptr);
    saveWizard("onboarding-complete-not-included.png");
}

TEST_F(OnboardingFixture, BrowserStepShowsTheCheckAndItsFailure) {
    LoopbackHttpServer server;
    // A stalled response keeps the connection open, so the check stays in its running state until
    // releaseStalled() below. An immediate answer could end it before the row is inspected.
    server.enqueue(ScriptedResponse::stall());
    m_probePort = server.port();
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::chromeExtension);
    pressNext();
    // Waits until the request has reached the server, which proves that the check is under way
    // before the band is examined.
    ASSERT_TRUE(server.waitForRequests(1));
    StepStatusBand& band = *wizardView.statusBand();
    EXPECT_TRUE(band.checkingRow()->isVisible());
    EXPECT_FALSE(band.failedBox()->isVisible());
    saveWizard("onboarding-browser-checking.png");
    server.releaseStalled(ScriptedResponse::withStatus(500));
    ASSERT_TRUE(waitFor([&] { return band.failedBox()->isVisible(); }));
    EXPECT_FALSE(band.checkingRow()->isVisible());
    // After a failure the same button reads "Skip", so the user can go on without a connection.
    EXPECT_EQ(wizardView.nextButton()->text(), "Skip");
    saveWizard("onboarding-browser-failed.png");
    // The band belongs to the step: elsewhere it is empty.
    wizardView.backButton()->click();
    EXPECT_FALSE(band.isVisible());
}

TEST_F(OnboardingFixture, OnlyA200FromTheJobServerMovesOn) {
    LoopbackHttpServer server;
    m_probePort = server.port();
    start(Config::defaultValue());
    // 204 is a success code in HTTP and still must not count, so a test for the whole 2xx range
    // would fail the first case. The body is the same arbitrary text each time, which leaves the
    // status as the one difference.
    for (const auto& [status, movesOn] : QList<std::pair<int, bool>>{{204, false}, {500, false}, {200, true}}) {
        server.enqueue(ScriptedResponse::withStatus(status, "whatever"));
        openWizard();
        goTo(Step::chromeExtension);
        pressNext();
        ASSERT_TRUE(waitFor([&] { return !wizard().isCheckingExtensionConnection; })) << status;
        EXPECT_EQ(wizard().currentStep, movesOn ? Step::finderExtension : Step::chromeExtension) << status;
        EXPECT_EQ(wizard().extensionCheckFailed, !movesOn) << status;
    }
}

TEST_F(OnboardingFixture, OpenFolderPutsAFreshCopyInDocuments) {
    start(Config::defaultValue());
    const QString copy = m_home.documents() + "/" + SetupManager::kChromeExtensionCopy;
    // A leftover planted in the target folder. If the new files were merely copied over it, this
    // one would survive and fail the check below.
    writeFile(copy + "/stale.js", "old");
    OnboardingView& wizardView = openWizard();
    goTo(Step::chromeExtension);
    browserStep(wizardView).openFolderButton()->click();
    EXPECT_FALSE(QFileInfo::exists(copy + "/stale.js"));
    EXPECT_TRUE(QFileInfo(copy + "/manifest.json").isFile());
    EXPECT_TRUE(m_opened.contains(copy)) << m_opened.join(',').toStdString();
    EXPECT_EQ(wizard().currentStep, Step::chromeExtension);
}

TEST_F(OnboardingFixture, FileManagerStatusIsCheckedOnArrivalAndTheLastAnswerStays) {
    // The counter and the flag are atomic because the status function runs away from the test's
    // thread: the first call blocks in its loop while the test goes on moving between steps.
    std::atomic<int> calls{0};
    std::atomic<bool> firstHeld{true};
    m_finderStatus = [&] {
        // The first check is slow and finds the command; later ones answer at once without it.
        if (++calls == 1) {
            while (firstHeld) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        }
        return false;
    };
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::finderExtension);
    EXPECT_TRUE(filesStep(wizardView).checkingRow()->isVisible());
    EXPECT_FALSE(filesStep(wizardView).checkButton()->isVisible());
    saveWizard("onboarding-files-checking.png");
    // Away and back while the first check runs: a second one starts and ends first.
    goTo(Step::projectSetup);
    goTo(Step::finderExtension);
    // Both conditions are needed: the count shows that the second check started, and the cleared
    // flag shows that it ended. The first is still held, so an older check must not keep the step
    // in its checking state.
    ASSERT_TRUE(waitFor([&] { return calls == 2 && !wizard().isCheckingFinderExtension; }));
    EXPECT_FALSE(wizard().finderExtensionEnabled);
    EXPECT_TRUE(filesStep(wizardView).checkButton()->isVisible());
    saveWizard("onboarding-files-disabled.png");
    goTo(Step::projectSetup);  // the slow answer arrives while the step is not shown
    firstHeld = false;
    // The held check now returns true after the second one returned false. The answer that arrives
    // last wins, although its check began first, and it is kept while another step is showing.
    ASSERT_TRUE(waitFor([&] { return wizard().finderExtensionEnabled; }));
    EXPECT_FALSE(wizard().isCheckingFinderExtension);
    // Arriving at the step starts a new check. The earlier function would answer false to this
    // third call and undo the state, so one that answers true takes its place.
    m_finderStatus = [] { return true; };
    goTo(Step::finderExtension);
    ASSERT_TRUE(waitFor([&] { return filesStep(wizardView).enabledRow()->isVisible(); }));
    EXPECT_FALSE(filesStep(wizardView).checkingRow()->isVisible());
    saveWizard("onboarding-files-enabled.png");
}

TEST_F(OnboardingFixture, TheSettingsButtonInstallsTheCommandAndChecksNothing) {
    QTemporaryDir program;
    const QString action = writeFile(program.path() + "/" + FileManagerActions::kProgramName, "#!/bin/sh\n");
    QFile::setPermissions(action, QFile::permissions(action) | QFileDevice::ExeOwner);
    SetupEnvironment environment;
    environment.resourcesFolder = m_resources.path();
    environment.programFolder = program.path();
    // This manager has its own environment, with the temporary folder as the program folder, so
    // the installation takes the script written above as its source.
    SetupManager setup(environment);
    std::atomic<int> checks{0};
    m_finderStatus = [&] {
        ++checks;
        return false;
    };
    start(Config::defaultValue());
    OnboardingServices wizardServices = services();
    wizardServices.setup = &setup;
    OnboardingWindowController::show(wizardServices, {});
    goTo(Step::finderExtension);
    // Arrival runs a check of its own. It has to end before the click, so that the count of 1 is a
    // firm base for showing that the button adds none.
    ASSERT_TRUE(waitFor([&] { return !wizard().isCheckingFinderExtension; }));
    EXPECT_EQ(checks, 1);
    filesStep(view()).settingsButton()->click();
    const QString script = m_home.dataHome() + "/" + FileManagerActions::kNautilusScript;
    // Asks the setup manager directly. The supplied status function keeps answering false and
    // counts its calls, so using it here would spoil the count.
    ASSERT_TRUE(waitFor([&] { return setup.isFinderExtensionEnabled(); }));
    EXPECT_TRUE(QFileInfo::exists(script)) << script.toStdString();
    // Gives a check that was queued by the installation the chance to start and be counted before
    // the final comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 1) << "installing starts no check";
    EXPECT_FALSE(wizard().isCheckingFinderExtension);
}

}  // namespace kestrune::test
