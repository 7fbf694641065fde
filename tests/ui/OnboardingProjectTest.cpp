/*
 * Follows a picked project folder from the picker to the settings, in memory and on disk, and on
 * to the refresh of the project lists that ends the scanning state. The fixture answers the picker
 * from m_picks, and the answer arrives through the event loop, so each test clicks first and then
 * waits for a signal or a state before it checks. The tests cover repeated and cancelled picks, a
 * refresh started by someone else, and a save that fails.
 */
#include "OnboardingFixture.h"

#include "platform/AtomicFile.h"
#include "ui/common/PathField.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/onboarding/ProjectSetupStepView.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// Call it once the wizard is on the project step, since stepContent() belongs to the current step
// and the cast fails for a view of another type.
ProjectSetupStepView& projectStep(OnboardingView& view) {
    auto* step = qobject_cast<ProjectSetupStepView*>(view.stepContent());
    EXPECT_NE(step, nullptr);
    return *step;
}

// Each write of config.json replaces the file, so its inode tells writes apart.
ino_t inodeOf(const QString& path) {
    // A file that cannot be examined gives 0, so one that appears between two calls counts as
    // written. The word struct is needed because stat also names the function.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

TEST_F(OnboardingFixture, ChosenRootsAreAddedOnceAndSavedAtOnce) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::projectSetup);
    ProjectSetupStepView& step = projectStep(wizardView);
    EXPECT_TRUE(step.folderField()->text().isEmpty());
    EXPECT_FALSE(step.selectedRow()->isVisible());
    EXPECT_EQ(wizardView.nextButton()->text(), "Skip");
    saveWizard("onboarding-project-empty.png");

    // Three spellings that differ only in letter case or a trailing slash. Roots are compared as
    // plain text, so each of them becomes an entry of its own.
    const QString x = m_home.path() + "/x";
    const QString upper = m_home.path() + "/X";
    const QString slash = x + "/";
    struct Case {
        std::optional<QString> pick;
        QStringList roots;
        bool written;
    };
    // The cases build on each other, and roots is the whole list after each one. Picking x a
    // second time adds nothing and writes nothing but still refreshes the lists, while a cancel
    // does neither.
    const QList<Case> cases{
        {x, {x}, true},
        {x, {x}, false},
        {upper, {x, upper}, true},
        {slash, {x, upper, slash}, true},
        {std::nullopt, {x, upper, slash}, false},
    };
    QSignalSpy refreshed(m_state.get(), &AppState::projectListsRefreshed);
    for (const Case& c : cases) {
        const ino_t before = inodeOf(m_configManager->configURL());
        const int refreshesBefore = refreshed.count();
        m_picks.append(c.pick);
        step.browseButton()->click();
        if (c.pick) {
            // The refresh count alone is not enough, as the wizard may still have to end its
            // scanning state after the signal.
            ASSERT_TRUE(waitFor([&] { return refreshed.count() > refreshesBefore && !wizard().isScanning; }));
            EXPECT_EQ(refreshed.count(), refreshesBefore + 1) << "one refresh for the pick";
            EXPECT_EQ(step.folderField()->text(), *c.pick);
            EXPECT_TRUE(step.selectedRow()->isVisible());
        } else {
            // A cancel sends no signal to wait for. The emptied answer list shows that the picker
            // was asked, and the pass after it delivers the posted answer before the checks.
            ASSERT_TRUE(waitFor([&] { return m_picks.isEmpty(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(refreshed.count(), refreshesBefore);
        }
        EXPECT_EQ(m_state->config().projectRoots, c.roots) << c.pick.value_or("cancel").toStdString();
        EXPECT_EQ(storedConfig()->projectRoots, c.roots);
        EXPECT_EQ(inodeOf(m_configManager->configURL()) != before, c.written) << c.pick.value_or("cancel").toStdString();
    }
    EXPECT_EQ(step.folderField()->text(), slash) << "a cancel keeps the field";
    ASSERT_FALSE(m_pickRequests.isEmpty());
    EXPECT_EQ(m_pickRequests[0].message, "Choose the folder that holds your editing projects.");
    EXPECT_TRUE(m_pickRequests[0].canCreateFolders);
    EXPECT_EQ(m_pickRequests[0].parentWindow, OnboardingWindowController::window());
    EXPECT_FALSE(m_pickRequests[0].holdPopover) << "the popover is left alone";
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");
    saveWizard("onboarding-project-selected.png");
}

TEST_F(OnboardingFixture, ThePickWaitsForItsOwnRefresh) {
    std::atomic<int> reads{0};
    std::atomic<bool> firstHeld{true};
    std::atomic<bool> secondHeld{true};
    std::atomic<bool> counting{false};
    storeConfig(Config::defaultValue());
    AppState::Services overrides;
    overrides.recentlyUsedProjects = [&] {
        // Reads made during startup pass through uncounted, so that read 1 is certain to be the
        // refresh started below.
        if (!counting) return QList<ProjectInfo>{};
        const int read = ++reads;
        // Read 1 waits on the first flag and any later read on the second, which lets the test end
        // the two refreshes one at a time. The flags are atomic because the test changes them
        // while a read is waiting in this loop.
        std::atomic<bool>& held = read == 1 ? firstHeld : secondHeld;
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return QList<ProjectInfo>{};
    };
    // The spy is in place before the state starts, so the refresh made at startup cannot be
    // missed.
    QSignalSpy refreshed(m_state.get(), &AppState::projectListsRefreshed);
    startState(overrides);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    counting = true;
    OnboardingView& wizardView = openWizard();
    goTo(Step::projectSetup);
    ProjectSetupStepView& step = projectStep(wizardView);

    const int before = refreshed.count();
    m_state->refreshRecentProjects();  // someone else's refresh, started first
    // The pick is made only after the other refresh is inside its read. This fixes the order: read
    // 1 belongs to the other refresh and read 2 to the pick.
    ASSERT_TRUE(waitFor([&] { return reads == 1; }));
    m_picks.append(m_home.path() + "/work");
    step.browseButton()->click();
    ASSERT_TRUE(waitFor([&] { return wizard().isScanning; }));
    EXPECT_TRUE(step.scanningRow()->isVisible());
    saveWizard("onboarding-project-scanning.png");
    firstHeld = false;
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == before + 1; }));
    // Gives the wizard the chance to react to the finished refresh, so that the next check would
    // catch a scan that ended too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard().isScanning) << "the other refresh ended, not the pick's";
    EXPECT_TRUE(step.scanningRow()->isVisible());
    secondHeld = false;
    ASSERT_TRUE(waitFor([&] { return !wizard().isScanning; }));
    EXPECT_EQ(refreshed.count(), before + 2);
    EXPECT_TRUE(step.selectedRow()->isVisible());
}

TEST_F(OnboardingFixture, ConfiguredRootsShowAsChosenAndAFailedSaveShowsWhy) {
    Config config = Config::defaultValue();
    config.projectRoots = {m_home.path() + "/first", m_home.path() + "/second"};
    start(config);
    OnboardingView& wizardView = openWizard();
    goTo(Step::projectSetup);
    ProjectSetupStepView& step = projectStep(wizardView);
    EXPECT_EQ(step.folderField()->text(), m_home.path() + "/first");
    EXPECT_TRUE(step.selectedRow()->isVisible());
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");

    const QString added = m_home.path() + "/third";
    m_picks.append(added);
    AtomicFile::setFailAfterBytesForTesting(0);
    step.browseButton()->click();
    // The result is kept and asserted only after the failure switch is reset. An ASSERT here would
    // leave the test at once on a timeout, and later saves would go on failing.
    const bool settled = waitFor([&] { return m_picks.isEmpty() && wizard().isScanning == false && wizard().projectRoot == added; });
    AtomicFile::setFailAfterBytesForTesting(-1);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(step.errorLine()->isVisible());
    EXPECT_TRUE(step.errorLine()->text().contains("No space left on device")) << step.errorLine()->text().toStdString();
    EXPECT_FALSE(step.selectedRow()->isVisible());
    EXPECT_EQ(step.folderField()->text(), added);
    // The failed save does not undo the choice: the root stays in the running settings and in the
    // field, and only the file lacks it.
    EXPECT_TRUE(m_state->config().projectRoots.contains(added)) << "kept in memory";
    EXPECT_FALSE(storedConfig()->projectRoots.contains(added));
    saveWizard("onboarding-project-save-failed.png");
}

}  // namespace kestrune::test
