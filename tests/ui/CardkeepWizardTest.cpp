/*
 * Tests CardkeepWizard without a window, by calling its methods and checking the step it stands
 * on. The scan is faked: confirming a project step stores the callbacks in FakeScanner, and the
 * test calls them to report progress, a result or an error. Planning and the start of a copy do
 * work on real folders through workers, so tests wait for a step with waitFor, or use settle where
 * nothing should change. Wizards of one test share the scanner, so its callbacks belong to the
 * scan asked for last.
 */
#include "CardkeepTransferViewsFixture.h"

#include "ui/cardkeep/CardkeepWizard.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace kestrune::test {
namespace {

// A scanner whose outcome the test gives.
struct FakeScanner {
    // The returned function captures this, so the scanner must stay where it is for as long as a
    // wizard may scan.
    CardkeepWizard::ScanFunction function() {
        return [this](const QString& path, const QString&, CardkeepScanner::ProgressCallback progress,
                      CardkeepScanner::DoneCallback done) {
            scannedPaths << path;
            onProgress = std::move(progress);
            onDone = std::move(done);
            // An empty handle with no scan behind it: cancelling leaves the stored callbacks in
            // place, so a test can still deliver a late answer.
            return CardkeepScanHandle();
        };
    }
    QStringList scannedPaths;
    // Both callbacks are set when a wizard asks for a scan, so a test confirms the project step
    // before it calls them.
    CardkeepScanner::ProgressCallback onProgress;
    CardkeepScanner::DoneCallback onDone;
};

// One calendar day and no files: enough to move between steps and to check settings that depend on
// the days, while tests that expect clips in the plan use scanOf.
CardkeepScanResult oneDayScan(const QString& volume) {
    CardkeepScanResult scan;
    scan.volumeName = "EOS_DIGITAL";
    scan.volumePath = volume;
    scan.uniqueCalendarDays = {1'700'000'000};
    return scan;
}

// A one-day scan of these clips.
CardkeepScanResult scanOf(const QString& volume, const QStringList& clips) {
    CardkeepScanResult scan = oneDayScan(volume);
    for (const QString& clip : clips) {
        const QFileInfo info(clip);
        // The size is read from disk, so the clips must exist before this runs; a missing one
        // would count as 0 bytes. Both times repeat the scan's single day, which keeps files and
        // day list in agreement.
        scan.files.append({QUuid::createUuid(), clip, info.fileName(), "MP4", CardkeepFileCategory::video, info.size(),
                           1'700'000'000, 1'700'000'000});
    }
    return scan;
}

// For checks that nothing happened, where there is no condition to wait for. The order matters:
// the workers finish first, then the answers they posted to the main thread are delivered. The
// other way round, an answer could arrive after the check.
void settle() {
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
}

class CardkeepWizardTest : public CardkeepTransferViewsFixture {
protected:
    // Leaves appear() to the test, since the first step depends on the cards and transfers present
    // at that moment. The wizard holds pointers into the fixture, which outlives it because tests
    // keep their wizards in local variables.
    std::unique_ptr<CardkeepWizard> makeWizard(std::optional<ExternalVolume> initial = std::nullopt) {
        CardkeepWizard::Services services;
        services.appState = appState.get();
        services.volumeDetector = detector.get();
        services.transferManager = manager.get();
        services.scan = scanner.function();
        services.copyIO = &io;
        auto wizard = std::make_unique<CardkeepWizard>(std::move(initial), services);
        return wizard;
    }
    // Gives a new id on each call but the same name and path. It creates no folder; tests that
    // copy clips make them with makeCard first.
    ExternalVolume card() { return ExternalVolume{QUuid::createUuid(), "EOS_DIGITAL", disk->path() + "/CARD", 0, 0, true}; }

    FakeScanner scanner;
};

// The first wizard is kept through the whole test, so each part starts from the step where the one
// before left it; second and third are added for other opening conditions.
TEST_F(CardkeepWizardTest, StepsFollowTheTable) {
    // Opened for a card, no transfers: project step with the card chosen.
    auto wizard = makeWizard(card());
    wizard->appear();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::projectSelect);
    ASSERT_TRUE(wizard->selectedVolume());
    EXPECT_EQ(wizard->selectedVolume()->name, "EOS_DIGITAL");
    wizard->backFromProjectSelect();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::volumeSelect);

    // Without a card, one already mounted: the refresh moves the empty state on.
    cards->insert("A7S");
    auto second = makeWizard();
    second->appear();
    // The refresh answers some time after appear(), hence a wait here and not a direct check.
    EXPECT_TRUE(waitFor([&] { return second->currentStep() == CardkeepStep::volumeSelect; }));
    cards->removeAll();
    EXPECT_TRUE(waitFor([&] { return second->currentStep() == CardkeepStep::emptyState; }));

    // Scan: cancel and errors go back to the project step, keeping what the last scan gave.
    wizard->selectVolume(card());
    wizard->choice().newProjectName = "Shoot A";
    wizard->choice().selectedProjectRootPath = makeFolder("Work");
    wizard->confirmProjectStep();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::scanning);
    scanner.onProgress(ScanProgress{3, "DCIM", 0, 0, 3});
    // The wizard handles the answer inside this call, so the step can be checked on the next line
    // without waiting.
    scanner.onDone(oneDayScan(disk->path() + "/CARD"));
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::projectConfig);
    wizard->backFromProjectConfig();
    wizard->confirmProjectStep();
    EXPECT_FALSE(wizard->scanProgress()) << "a new scan starts without progress";
    scanner.onProgress(ScanProgress{7, "DCIM", 0, 0, 7});
    wizard->cancelScan();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::projectSelect);
    // The answer of the cancelled scan, arriving late. An error must not move the step or clear
    // the result of the first scan.
    scanner.onDone(CardkeepScanError::cannotAccessVolume);
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::projectSelect);
    ASSERT_TRUE(wizard->scanResult()) << "the earlier result stays";
    ASSERT_TRUE(wizard->scanProgress());
    // The count went from 3 to none when the second scan began, then to 7, and the cancel leaves
    // it there.
    EXPECT_EQ(wizard->scanProgress()->filesFound, 7);

    // Continuing twice rebuilds the card settings from their defaults.
    wizard->confirmProjectStep();
    scanner.onDone(oneDayScan(disk->path() + "/CARD"));
    wizard->continueFromProjectConfig();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::cardConfig);
    wizard->cardConfig()->useDateSubfolder = true;
    wizard->backFromCardConfig();
    wizard->continueFromProjectConfig();
    EXPECT_FALSE(wizard->cardConfig()->useDateSubfolder);

    // With a transfer: back goes to the dashboard, a chip selects it, a new import resets.
    CardkeepTransfer* transfer = start("Other", makeCard("CARD2", 1));
    // This transfer was started by the fixture and not by the wizard; the wizard knows of it
    // through the manager they share.
    ASSERT_TRUE(waitForReport(transfer));
    wizard->backFromCardConfig();
    wizard->backFromProjectConfig();
    // The same call led to volumeSelect at the start of the test; the transfer that now exists
    // makes it lead to the dashboard.
    wizard->backFromProjectSelect();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::dashboard);
    wizard->tapTransfer(transfer->id());
    EXPECT_EQ(wizard->selectedTransferId(), transfer->id());
    wizard->newImport();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::volumeSelect);
    EXPECT_FALSE(wizard->selectedVolume());
    EXPECT_FALSE(wizard->scanResult());
    EXPECT_EQ(wizard->choice(), CardkeepProjectChoice());
    EXPECT_EQ(manager->transfers().size(), 1) << "transfers are untouched";
    // A new import clears the card, the scan and the project choice, but the transfer picked on
    // the dashboard stays selected.
    EXPECT_EQ(wizard->selectedTransferId(), transfer->id());
    auto third = makeWizard(card());
    third->appear();
    EXPECT_EQ(third->currentStep(), CardkeepStep::dashboard) << "a transfer exists";
    // The card passed in is not taken over when the wizard opens on the dashboard.
    EXPECT_FALSE(third->selectedVolume());
    third->newImport();
    cards->insert("A7S");
    // The same insertion and removal sent the second wizard to the empty state, when there was no
    // transfer yet.
    detector->refreshVolumes();
    cards->removeAll();
    detector->refreshVolumes();
    EXPECT_EQ(third->currentStep(), CardkeepStep::volumeSelect) << "no empty state while a transfer exists";
}

// Each part makes its own wizard, because confirming fills projectConfig and values from one
// project would blur the checks on the next.
TEST_F(CardkeepWizardTest, ConfirmProjectSettlesNameFolderAndStoredSettings) {
    const QString root = makeFolder("R");
    auto wizard = makeWizard(card());
    wizard->choice().newProjectName = " My Proj ";
    wizard->choice().selectedProjectRootPath = root;
    wizard->confirmProject();
    EXPECT_EQ(wizard->projectConfig().projectName, "My Proj");
    // The outer spaces go before the path is built, so " My Proj " becomes R/My Proj.
    EXPECT_EQ(wizard->choice().selectedProjectPath, root + "/My Proj");
    EXPECT_FALSE(wizard->newProjectFolderExists());

    // An existing project with stored settings: loaded whole; a one-day card keeps multi-day.
    makeFolder("R/Old");
    CardkeepProjectConfig stored;
    // The stored name differs from the folder's name "Old", so the checks can tell which of the
    // two was used. Multi-day is likewise set against the one-day scan that follows.
    stored.projectName = "Old (client)";
    stored.isMultiDayShoot = true;
    stored.audioPersons = {"Anna"};
    ASSERT_TRUE(stored.save(root + "/Old"));
    auto existing = makeWizard(card());
    existing->appear();
    existing->choice().isNewProject = false;
    existing->choice().selectedProjectPath = root + "/Old";
    existing->confirmProjectStep();
    EXPECT_EQ(existing->projectConfig().projectName, "Old (client)");
    EXPECT_TRUE(existing->hasExistingProjectConfig());
    scanner.onDone(oneDayScan(disk->path() + "/CARD"));
    EXPECT_TRUE(existing->projectConfig().isMultiDayShoot);
    EXPECT_EQ(existing->projectConfig().audioPersons, QStringList{"Anna"});

    // Invalid JSON: the folder's name, the rest as it was.
    writeFile(makeFolder("R/Broken") + "/.cardkeep-project.json", "{ not json");
    auto broken = makeWizard(card());
    // Set before confirming, so a failed load that reset the settings would show as a lost name.
    broken->projectConfig().audioPersons = {"Ben"};
    broken->choice().isNewProject = false;
    broken->choice().selectedProjectPath = root + "/Broken";
    broken->confirmProject();
    EXPECT_EQ(broken->projectConfig().projectName, "Broken");
    EXPECT_EQ(broken->projectConfig().audioPersons, QStringList{"Ben"});
    EXPECT_FALSE(broken->hasExistingProjectConfig());

    // "Old" typed as a new project while R/Old exists: its settings, no template laid out.
    auto typed = makeWizard(card());
    typed->choice().newProjectName = "Old";
    typed->choice().selectedProjectRootPath = root;
    typed->confirmProject();
    EXPECT_TRUE(typed->newProjectFolderExists());
    EXPECT_EQ(typed->projectConfig().projectName, "Old (client)");
    // Started without a scan or a preview: this part checks what the start does to an existing
    // folder, not which files are copied.
    typed->startCopy();
    ASSERT_TRUE(waitFor([&] { return typed->currentStep() == CardkeepStep::dashboard; }));
    EXPECT_FALSE(QFileInfo::exists(root + "/Old/01_Adobe")) << "no template in an existing folder";
    // Read back from disk, to show that the start did not overwrite the stored settings with
    // defaults.
    EXPECT_EQ(CardkeepProjectConfig::load(root + "/Old")->audioPersons, QStringList{"Anna"});
}

TEST_F(CardkeepWizardTest, PreviewAndCopyStartWorkOnTheDiskOffTheMainThread) {
    // A card of two clips into an existing project whose footage folder holds other files.
    const QStringList clips = makeCard("CARD", 2);
    const QString project = makeFolder("Work/Harbour Doc");
    // Gives the walk 200 files to go through, A0.MP4 to A199.MP4. They must not enter the plan,
    // which is why two mappings are expected below and not 202.
    for (int i = 0; i < 200; ++i) writeFile(project + QString("/02_Footage/Old/A%1.MP4").arg(i), "old");
    auto wizard = makeWizard(card());
    wizard->appear();
    wizard->choice().isNewProject = false;
    wizard->choice().selectedProjectPath = project;
    wizard->confirmProjectStep();
    scanner.onDone(scanOf(disk->path() + "/CARD", clips));
    wizard->continueFromProjectConfig();
    ASSERT_EQ(wizard->currentStep(), CardkeepStep::cardConfig);

    // The walk runs on a worker: the step stays, with its progress state, until the plan is there.
    wizard->previewFromCardConfig();
    // No events are processed between the call and these checks, so the plan cannot have been
    // taken over yet, however fast the worker was.
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::cardConfig);
    EXPECT_EQ(wizard->work(), CardkeepWizard::Work::planning);
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::structurePreview; }));
    EXPECT_EQ(wizard->work(), CardkeepWizard::Work::none);
    EXPECT_EQ(wizard->fileMappings().size(), 2);

    // Back before the answer: it is dropped, and the step stays where the user went.
    wizard->backFromStructurePreview();
    wizard->previewFromCardConfig();
    wizard->backFromCardConfig();
    // Leaving the step ends the work state at once, even if the worker is still walking the
    // project.
    EXPECT_EQ(wizard->work(), CardkeepWizard::Work::none);
    // Without this the next check could pass simply because the answer had not come in yet.
    settle();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::projectConfig);

    // The copy's start makes its folders on a worker too; leaving the step first starts nothing.
    wizard->continueFromProjectConfig();
    wizard->previewFromCardConfig();
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::structurePreview; }));
    wizard->startCopyFromPreview();
    EXPECT_EQ(wizard->work(), CardkeepWizard::Work::preparingCopy);
    // Leaves while the folders are still being prepared; the answer that comes in during settle
    // must neither start a transfer nor move the step.
    wizard->backFromStructurePreview();
    settle();
    EXPECT_EQ(wizard->currentStep(), CardkeepStep::cardConfig);
    EXPECT_TRUE(manager->transfers().isEmpty());

    // The same start again, this time without leaving, shows that the empty transfer list above
    // came from going back and not from a start that cannot succeed.
    wizard->previewFromCardConfig();
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::structurePreview; }));
    wizard->startCopyFromPreview();
    EXPECT_TRUE(manager->transfers().isEmpty()) << "the transfer starts once its folders are there";
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::dashboard; }));
    ASSERT_EQ(manager->transfers().size(), 1);
    EXPECT_TRUE(waitForReport(manager->transfers()[0]));
    EXPECT_EQ(manager->transfers()[0]->report()->successCount(), 2);
}

// A new project's start left before its answer came has made the project's folder and written
// its settings; the next start fills that folder and replaces those settings as its own (a folder
// or settings that appeared from elsewhere would stop it).
TEST_F(CardkeepWizardTest, AStartTriedAgainUsesWhatItsEarlierTryMade) {
    // Real clips are needed, since the second start is followed through to the report.
    const QStringList clips = makeCard("CARD", 2);
    const QString root = makeFolder("Work");
    auto wizard = makeWizard(card());
    wizard->appear();
    wizard->choice().isNewProject = true;
    wizard->choice().newProjectName = "Shoot E";
    wizard->choice().selectedProjectRootPath = root;
    wizard->confirmProjectStep();
    scanner.onDone(scanOf(disk->path() + "/CARD", clips));
    wizard->continueFromProjectConfig();
    wizard->previewFromCardConfig();
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::structurePreview; }));
    wizard->startCopyFromPreview();
    wizard->backFromStructurePreview();
    // Lets the abandoned start finish its work on disk, so that the second start meets a complete
    // folder and not one still being made.
    settle();
    // Without the settings file the second start would be an ordinary first one, and the test
    // would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(root + "/Shoot E/" + CardkeepProjectConfig::kFileName)) << "the first try made nothing";
    EXPECT_TRUE(manager->transfers().isEmpty());

    // Goes on with the same wizard, as the folder has to be recognised as the product of its own
    // earlier try.
    wizard->previewFromCardConfig();
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::structurePreview; }));
    wizard->startCopyFromPreview();
    // Waits for either outcome, so a refused start ends the wait at once and the next line can
    // print its reason.
    ASSERT_TRUE(waitFor([&] { return wizard->currentStep() == CardkeepStep::dashboard || wizard->startFailure(); }));
    ASSERT_FALSE(wizard->startFailure()) << wizard->startFailure()->text().toStdString();
    ASSERT_EQ(manager->transfers().size(), 1);
    EXPECT_TRUE(waitForReport(manager->transfers()[0]));
    EXPECT_EQ(manager->transfers()[0]->report()->successCount(), 2);
}

}  // namespace
}  // namespace kestrune::test
