/*
 * Drives the card wizard through whole offloads with clicks and keys, then compares the files on
 * disk, the transfer's report and the shown texts with what the plan promised. Most tests follow
 * one path: choose a project, let the card step scan, read the preview, start the copy and wait
 * for the report. Several change the disk between preview and start, with small mounted disks or
 * planted files, and expect a refused start to leave the wizard on the preview with a notice. The
 * last one holds a transfer midway to look at the window while it runs.
 */
#include "CardkeepWizardFixture.h"

#include "ui/cardkeep/CardkeepDashboardView.h"
#include "ui/cardkeep/CardkeepPathPreview.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"
#include "ui/cardkeep/CardkeepReportView.h"
#include "ui/cardkeep/CardkeepStepIndicator.h"
#include "ui/cardkeep/CardkeepCardConfigView.h"
#include "ui/cardkeep/CardkeepProjectConfigView.h"
#include "ui/cardkeep/CardkeepStructurePreviewView.h"
#include "ui/cardkeep/CardkeepTransferStatusBar.h"
#include "ui/cardkeep/CardkeepTransferStatusChip.h"
#include "ui/cardkeep/CardkeepView.h"
#include "ui/cardkeep/ProjectRootRow.h"

#include "cardkeep/CardkeepProjectConfig.h"
#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/SystemErrorText.h"
#include "ui/cardkeep/CardkeepNameCheck.h"
#include "ui/common/Text.h"

#include "support/ImageMount.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace kestrune::test {
namespace {

// Only the first path is tested for existence, so pass the copy first and the card's original
// second. A missing copy gives false without being read.
bool sameContent(const QString& a, const QString& b) { return QFileInfo::exists(a) && readFile(a) == readFile(b); }

// Every entry below a folder with what it holds: a file's bytes, a folder's mark.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keys are paths relative to the folder. Two snapshots are equal only if no entry was added,
    // removed or changed in its bytes; times and permissions are not compared.
    QMap<QString, QByteArray> entries;
    for (const QString& entry : projectListing(folder)) {
        const QString path = folder + "/" + entry;
        entries.insert(entry, QFileInfo(path).isDir() ? QByteArray("<folder>") : readFile(path));
    }
    return entries;
}

// A small disk of its own over a folder; unplugged by unmount(), leaving the folder behind.
class TmpfsDisk {
public:
    explicit TmpfsDisk(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        // Mounting needs a privilege that an ordinary test run may lack, so a failure is kept as a
        // reason the tests can skip with.
        m_mounted = ::mount("kestrune-test", m_folder.constData(), "tmpfs", 0, "size=16m") == 0;
        if (!m_mounted) m_reason = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsDisk() { unmount(); }
    bool mounted() const { return m_mounted; }
    std::string reason() const { return m_reason.toStdString(); }
    // From now on the disk refuses every write, as a card with its lock switch on does.
    bool makeReadOnly() {
        // A remount changes the flags of the mount that is there, so files already on it stay
        // readable. The kernel refuses it with EBUSY while a file on the disk is open for writing,
        // so finish all writes first. On failure errno is left for the caller to print.
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    void unmount() {
        // MNT_DETACH takes the mount away at once even if something still has a file or folder on
        // it open, where a plain unmount would fail with EBUSY.
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
        // Makes a second call do nothing. Without it the destructor of a disk already unplugged
        // would detach whatever had been mounted on the same folder since.
        m_mounted = false;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_reason;
};

TEST_F(CardkeepWizardEndToEndTest, OffloadsACardIntoANewProjectAndAgain) {
    auto view = openWindow();
    CardkeepProjectSelectView* projectStep = screen<CardkeepProjectSelectView>(*view);
    ASSERT_NE(projectStep, nullptr);
    EXPECT_TRUE(view->showsIndicator());
    QTest::keyClicks(projectStep->nameField(), "Shoot A");
    ASSERT_EQ(projectStep->rootRows().size(), 1);
    QTest::mouseClick(projectStep->rootRows()[0], Qt::LeftButton);
    QTest::mouseClick(projectStep->confirmButton(), Qt::LeftButton);
    CardkeepTransfer* first = offload(*view, true, "cardkeep-wizard");
    ASSERT_NE(first, nullptr);
    CardkeepDashboardView* dashboard = screen<CardkeepDashboardView>(*view);
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(waitFor([&] { return dashboard->reportView() != nullptr; }));
    savePng(view.get(), "cardkeep-wizard-report.png");

    const QString project = root + "/Shoot A";
    // No file from this card is expected in 01_Adobe or 99_Exports, so finding them shows that the
    // whole template is made, not just the folders that receive files.
    for (const QString& folder : {"01_Adobe", "02_Footage", "03_Audio", "99_Exports"})
        EXPECT_TRUE(QFileInfo(project + "/" + folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(sameContent(project + "/02_Footage/Video/C0001.MP4", cardPath + "/PRIVATE/M4ROOT/CLIP/C0001.MP4"));
    EXPECT_TRUE(sameContent(project + "/02_Footage/Video/C0002.MP4", cardPath + "/PRIVATE/M4ROOT/CLIP/C0002.MP4"));
    EXPECT_TRUE(sameContent(project + "/02_Footage/Photo/IMG_0001.JPG", cardPath + "/DCIM/100CANON/IMG_0001.JPG"));
    // Both camera folders on the card hold an IMG_0001.JPG and both go to the same Photo folder.
    // The second gets the suffix _2, so neither photo overwrites the other.
    EXPECT_TRUE(sameContent(project + "/02_Footage/Photo/IMG_0001_2.JPG", cardPath + "/DCIM/101CANON/IMG_0001.JPG"));
    EXPECT_TRUE(sameContent(project + "/03_Audio/ZOOM0001.WAV", cardPath + "/Sound/ZOOM0001.WAV"));
    EXPECT_TRUE(QFile::exists(project + "/.cardkeep-project.json"));
    EXPECT_TRUE(QFile::exists(project + "/.cardkeep-log.json"));
    EXPECT_TRUE(QFile::exists(project + "/02_Footage/Cardkeep_Report_Shoot A.txt"));
    EXPECT_TRUE(QFile::exists(first->reportPath()));
    EXPECT_TRUE(first->reportPath().startsWith(project + "/02_Footage/"));
    EXPECT_FALSE(QFileInfo::exists(project + "/01_Footage"));
    // The listing after the first offload is the baseline: taking its entries out of a later
    // listing leaves what the second offload added.
    const QStringList afterFirst = projectListing(project);
    EXPECT_TRUE(afterFirst.filter(".cardkeep-tmp").isEmpty());

    // Again into the same project, as an existing one, nothing skipped: every file verified.
    QTest::mouseClick(dashboard->reportView()->doneButton(), Qt::LeftButton);
    reopenFor(view, project);
    CardkeepTransfer* second = offload(*view, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->report()->failCount(), 0);
    // Five is the whole card: two clips, two photos and one sound file. They count as successes
    // although they were already in place; the check on added entries below shows that none was
    // written again under a new name.
    EXPECT_EQ(second->report()->successCount(), 5);
    QStringList added = projectListing(project);
    for (const QString& entry : afterFirst) added.removeAll(entry);
    EXPECT_EQ(added.size(), 2) << added.join(", ").toStdString();  // this transfer's own log and report
    EXPECT_TRUE(projectListing(project).filter(".cardkeep-tmp").isEmpty());
}

TEST_F(CardkeepWizardEndToEndTest, AReOffloadWithDuplicatesSkippedMakesNoEmptyFolders) {
    std::unique_ptr<CardkeepView> view;
    const QString project = harbourDoc(view);
    ASSERT_FALSE(project.isEmpty());
    ASSERT_NE(offload(*view, true), nullptr);
    const QStringList afterFirst = projectListing(project);

    // The same card again, now with a date folder for the clips: they are all there already. A new
    // sound file goes into the audio folder the project has.
    writeFile(cardPath + "/Sound/ZOOM0002.WAV", QByteArray(60'000, 't'));
    reopenFor(view, project);
    // The date folder gives the clips destinations that differ from the first offload's, so they
    // have to be recognised where they already lie. The day folder must then not be made, since no
    // file would go into it.
    CardkeepTransfer* again = offload(*view, true, {}, [](CardkeepCardConfigView& step) {
        ASSERT_NE(step.dateSubfolderBox(), nullptr);
        step.dateSubfolderBox()->setChecked(true);
    });
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->report()->failCount(), 0);
    // Three entries are expected: ZOOM0002.WAV, the log and the report. A day folder would make it
    // four.
    QStringList added = projectListing(project);
    for (const QString& entry : afterFirst) added.removeAll(entry);
    EXPECT_EQ(added.size(), 3) << "the new sound file and this transfer's own log and report, no empty day folder: "
                               << added.join(", ").toStdString();
}

TEST_F(CardkeepWizardEndToEndTest, AnExistingProjectsOwnFootageFolderTakesFilesAndReport) {
    std::unique_ptr<CardkeepView> view;
    const QString project = harbourDoc(view);
    ASSERT_FALSE(project.isEmpty());
    CardkeepTransfer* transfer = offload(*view, true);
    ASSERT_NE(transfer, nullptr);
    // The report goes where the footage goes: Footage in this project, 02_Footage in one made from
    // the template. A fixed folder name would put a second footage folder beside the project's
    // own.
    EXPECT_TRUE(QFile::exists(project + "/Footage/Cardkeep_Report_Harbour Doc.txt"));
    EXPECT_FALSE(QFileInfo::exists(project + "/02_Footage"));
    EXPECT_FALSE(QFileInfo::exists(project + "/01_Adobe")) << "no template in an existing project";
    EXPECT_EQ(transfer->report()->failCount(), 0);
}

// What the card step and the preview show is what the copy does: a different clip under a planned
// name is no duplicate and the copy's new name is shown; only an identical clip is left out.
TEST_F(CardkeepWizardEndToEndTest, PreviewsAndCountsAreWhatTheCopyDoes) {
    std::unique_ptr<CardkeepView> view;
    const QString project = harbourDoc(view);
    ASSERT_FALSE(project.isEmpty());
    // Two clips are planted. C0001.MP4 has the planned name but other bytes, so it must not count
    // as a duplicate; C0002.MP4 lies in another folder and must count as one. Of the card's 5
    // files that leaves 4 to copy and 1 skipped.
    const QString other = writeFile(project + "/Footage/Video/C0001.MP4", QByteArray(200'000, 'x'));
    writeFile(project + "/Footage/Earlier/C0002.MP4", QByteArray(210'000, 'w'));
    QStringList cardLines;
    QString alreadyThere;
    qint64 filesToCopy = -1;
    QString buttonText;
    CardkeepTransfer* transfer = nullptr;
    {
        auto* projectStep = screen<CardkeepProjectConfigView>(*view);
        ASSERT_NE(projectStep, nullptr);
        QTest::mouseClick(projectStep->continueButton(), Qt::LeftButton);
        auto* cardStep = screen<CardkeepCardConfigView>(*view);
        ASSERT_NE(cardStep, nullptr);
        // The names already in the project are looked at off the main thread.
        waitFor([&] { return cardStep->pathPreview()->lines().contains("Harbour Doc/Footage/Video/C0001_2.MP4"); }, 5000);
        // The results of these waits are not asserted. After a timeout the lines are read as they
        // stand, and the checks further down fail and print them.
        waitFor([&] { return !cardStep->isScanning(); });
        cardLines = cardStep->pathPreview()->lines();
        // A hidden label is read as no text, so words left in it cannot satisfy the check on the
        // duplicate count.
        alreadyThere = cardStep->duplicatesLabel()->isVisible() ? cardStep->duplicatesLabel()->text() : QString();
        QTest::mouseClick(cardStep->previewButton(), Qt::LeftButton);
        auto* preview = screen<CardkeepStructurePreviewView>(*view);
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->skipSwitch(), nullptr);
        preview->skipSwitch()->setChecked(true);
        // The count and the button's text are read before the click, because starting leaves this
        // step and its widgets need not outlive it.
        filesToCopy = preview->filesToCopy();
        buttonText = preview->startButton()->text();
        QTest::mouseClick(preview->startButton(), Qt::LeftButton);
        waitFor([&] { return view->wizard().currentStep() == CardkeepStep::dashboard; });
        transfer = manager->transfer(*view->wizard().selectedTransferId());
        ASSERT_NE(transfer, nullptr);
        ASSERT_TRUE(waitForReport(transfer));
    }
    EXPECT_TRUE(cardLines.contains("Harbour Doc/Footage/Video/C0001_2.MP4")) << cardLines.join("\n").toStdString();
    // The slash in front and the full ending keep C0001_2.MP4 out of this match, so only the
    // unsuffixed name would be found.
    EXPECT_TRUE(cardLines.filter("/C0001.MP4").isEmpty()) << "the clip already there is not where this one goes";
    EXPECT_EQ(alreadyThere, uiPlural("cardkeep.cardconfig.duplicates_found", 1)) << "the same name and size is not the same clip";
    EXPECT_EQ(filesToCopy, 4);
    EXPECT_EQ(buttonText, uiPlural("cardkeep.preview.files_to_copy", 4));
    // Four successes and one skipped file add up to the card's five, the same split the preview
    // showed.
    const CardkeepCopyReport& report = *transfer->report();
    EXPECT_EQ(report.successCount(), 4);
    EXPECT_EQ(report.skippedCount, 1);
    QStringList written;
    // Cuts off the project path and the slash after it, so that root/Harbour
    // Doc/Footage/Video/C0001_2.MP4 is listed as Footage/Video/C0001_2.MP4.
    for (const auto& result : report.results) written << result.destinationPath.mid(project.size() + 1);
    EXPECT_TRUE(written.contains("Footage/Video/C0001_2.MP4")) << written.join(", ").toStdString();
    // The clip that was there first must keep its own bytes; the card's clip goes beside it under
    // the new name.
    EXPECT_EQ(readFile(other), QByteArray(200'000, 'x'));
    EXPECT_TRUE(sameContent(project + "/Footage/Video/C0001_2.MP4", cardPath + "/PRIVATE/M4ROOT/CLIP/C0001.MP4"));
}

// The texts of the step's labels, as a user reads them.
QStringList labelTexts(const QWidget& step) {
    QStringList texts;
    for (const QLabel* label : step.findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
    return texts;
}

// Re-offloads after one more clip was shot each time: everything else is in the project already,
// the sound file in the project's own audio folder too. Whether the clips there are skipped or
// not, every count is what the copy does (a file in place is never written again): one clip to
// offload, one clip written.
TEST_F(CardkeepWizardEndToEndTest, AReOffloadCountsWhatTheCopyWrites) {
    std::unique_ptr<CardkeepView> view;
    const QString project = harbourDoc(view);
    ASSERT_FALSE(project.isEmpty());
    ASSERT_NE(offload(*view, true), nullptr);
    const struct {
        const char* clip;
        // The first offload puts the card's 5 files into the project. Round one adds C0003.MP4, so
        // round two finds 6.
        qint64 there;  // the card's files in the project by then
        bool skip;     // the choice the copy starts with
        const char* png;
    } rounds[] = {{"C0003.MP4", 5, true, "cardkeep-wizard-reoffload-preview.png"},
                  {"C0004.MP4", 6, false, "cardkeep-wizard-reoffload-preview-copying.png"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.clip);
        const QStringList before = projectListing(project);
        // Both rounds write the same bytes under different names, yet C0004.MP4 is expected to
        // count as new with C0003.MP4 already in the project. Equal content alone does not make a
        // duplicate.
        writeFile(cardPath + "/PRIVATE/M4ROOT/CLIP/" + round.clip, QByteArray(220'000, 'n'));
        reopenFor(view, project);
        auto* projectStep = screen<CardkeepProjectConfigView>(*view);
        ASSERT_NE(projectStep, nullptr);
        QTest::mouseClick(projectStep->continueButton(), Qt::LeftButton);
        auto* cardStep = screen<CardkeepCardConfigView>(*view);
        ASSERT_NE(cardStep, nullptr);
        // Two things must be finished before the counts are read: the scan of the card, and the
        // decisions on which names the files get in the project.
        ASSERT_TRUE(waitFor([&] { return !cardStep->isScanning() && !cardStep->pathPreview()->isDeciding(); }, 10000));
        const qint64 there = round.there;
        EXPECT_EQ(cardStep->duplicatesLabel()->text(), uiPlural("cardkeep.cardconfig.duplicates_found", there));
        if (round.skip) savePng(view.get(), "cardkeep-wizard-reoffload-card-config.png");
        QTest::mouseClick(cardStep->previewButton(), Qt::LeftButton);
        auto* preview = screen<CardkeepStructurePreviewView>(*view);
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->skipSwitch(), nullptr);
        // Tries the opposite choice first and ends on the round's own, because the copy starts
        // with the position the switch is left in. Round one goes from false to true, round two
        // from true to false.
        for (const bool skip : {!round.skip, round.skip}) {
            SCOPED_TRACE(skip ? "skipping" : "copying");
            preview->skipSwitch()->setChecked(skip);
            EXPECT_EQ(preview->filesToCopy(), 1);
            EXPECT_EQ(preview->bytesToCopy(), 220'000);
            const QStringList texts = labelTexts(*preview);
            EXPECT_TRUE(texts.contains(uiPlural("cardkeep.preview.summary", 1))) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(Localization::shared().byteCount(220'000))) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(uiPlural("cardkeep.preview.duplicates", there)));
            // Only the button's wording follows the switch. The file and byte counts above are the
            // same in both positions.
            EXPECT_EQ(preview->startButton()->text(),
                      skip ? uiPlural("cardkeep.preview.files_to_copy", 1) : uiText("cardkeep.preview.start_copy"));
            EXPECT_TRUE(preview->startButton()->isEnabled());
        }
        savePng(view.get(), round.png);
        QTest::mouseClick(preview->startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view->wizard().currentStep() == CardkeepStep::dashboard; }, 10000));
        CardkeepTransfer* transfer = manager->transfer(*view->wizard().selectedTransferId());
        ASSERT_NE(transfer, nullptr);
        ASSERT_TRUE(waitForReport(transfer));
        EXPECT_EQ(transfer->report()->failCount(), 0);
        QStringList added = projectListing(project);
        for (const QString& entry : before) added.removeAll(entry);
        // Each offload also writes its own log and report. Filtering by extension leaves just the
        // card's files, so exactly one new clip is expected.
        added = added.filter(QRegularExpression("\\.(MP4|JPG|WAV)$"));
        EXPECT_EQ(added, QStringList{"Footage/Video/" + QString::fromLatin1(round.clip)})
            << "written: " << added.join(", ").toStdString();
    }
}

// The destination disk goes between the preview and "Start copy", leaving its mount folder behind
// as an empty writable folder, or another disk takes its place: nothing is made or copied on the
// disk underneath or on the other one, and the notice says which of the two happened.
TEST_F(CardkeepWizardEndToEndTest, ADestinationDiskGoneAfterThePreviewStopsTheCopy) {
    const QString gone = uiText("cardkeep.start.destination_gone");
    const QString swapped = uiText("cardkeep.start.destination_swapped");
    struct Case {
        const char* label;
        bool newProject;
        bool anotherDiskInItsPlace;
        // Set only together with a replacement disk. Without one, the project would be made in the
        // bare mount folder.
        bool projectOnTheOtherDisk;
        QString notice;
        QString png;
    };
    const Case cases[] = {
        {"new project, the root's disk unplugged", true, false, false, gone, "cardkeep-wizard-destination-gone.png"},
        {"existing project, the disk unplugged", false, false, false, gone, {}},
        {"existing project, another disk in its place", false, true, true, swapped, {}},
        {"existing project, another disk in its place without it", false, true, false, swapped, {}},
        {"new project, another disk in the root's place", true, true, false, swapped,
         "cardkeep-wizard-destination-swapped.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case mounts a fresh disk over the root folder itself, so the path the wizard knows
        // stays the same while the disk under it changes.
        auto disk = std::make_unique<TmpfsDisk>(root);
        // Skipping returns from the whole test, so the remaining cases are not run either.
        if (!disk->mounted()) GTEST_SKIP() << disk->reason();
        const QString name = c.newProject ? "Shoot B" : "Harbour Doc";
        const QString project = root + "/" + name;
        if (!c.newProject) QDir().mkpath(project + "/Footage");
        std::unique_ptr<CardkeepView> view;
        CardkeepStructurePreviewView* preview = previewFor(view, c.newProject, name);
        ASSERT_NE(preview, nullptr);
        // No notice may be there yet, so that the one compared below can only come from the start.
        EXPECT_TRUE(view->noticeText().isEmpty());

        disk->unmount();
        // The new disk is mounted before the assignment destroys the old object. That destructor
        // runs unmount again, which does nothing because the old disk was already marked as
        // unmounted; otherwise it would detach the new one.
        if (c.anotherDiskInItsPlace) disk = std::make_unique<TmpfsDisk>(root);
        if (c.projectOnTheOtherDisk) QDir().mkpath(project + "/Footage");
        // Taken after the swap, so it lists what the root path leads to now: the bare folder
        // underneath, or the other disk.
        const QStringList before = projectListing(root);
        EXPECT_EQ(startCopy(*view, *preview), c.notice);
        EXPECT_EQ(view->wizard().currentStep(), CardkeepStep::structurePreview);
        EXPECT_FALSE(manager->hasTransfers()) << "nothing is copied";
        EXPECT_EQ(projectListing(root), before) << "nothing is made on the disk underneath or the other one";
        if (!c.png.isEmpty()) savePng(view.get(), c.png);

        // Going back discards the plan the notice was about, so the notice has to go with it.
        view->wizard().backFromStructurePreview();
        EXPECT_TRUE(view->noticeText().isEmpty()) << "a new plan is asked for";
        view.reset();
        // The disk is detached before the root is cleared. With it still mounted, the removal
        // would empty the disk and could not remove the root, which would be a busy mount point.
        disk.reset();
        QDir(root).removeRecursively();
        QDir().mkpath(root);
    }
}

// What the copy writes into changed after the preview, on a disk that is still there, or cannot be
// made: "Start copy" names what is wrong, the step stays, and nothing is copied. What someone else
// put there meanwhile (a colleague's project of the new project's name on a shared disk, settings
// of the project the wizard did not read) is left exactly as it is.
TEST_F(CardkeepWizardEndToEndTest, AStartThatCannotPrepareSaysWhyAndCopiesNothing) {
    const QString refusedName(256, u'x');  // one byte more than a folder name can hold
    // A colleague's settings: their persons and camera labels.
    CardkeepProjectConfig colleagues = CardkeepProjectConfig::defaultValue();
    colleagues.projectName = "Shoot B";
    colleagues.audioPersons = {"Anna", "Ben"};
    colleagues.hasMultipleCameras = true;
    colleagues.cameraLabels = {"A-Cam", "B-Cam"};
    // Holds a copy of the settings, taken after all their fields are set, so each case that uses
    // it writes the same file. A failed ASSERT in it marks the test as failed but returns only
    // from the lambda.
    const auto colleaguesSettingsIn = [colleagues](const QString& folder) { ASSERT_TRUE(colleagues.save(folder)); };
    struct Case {
        const char* label;
        bool newProject;
        QString name;
        std::function<void(const QString& project)> afterPreview;
        QString notice;
        QString png;
        // When true, everything under the root must match the snapshot byte for byte. When false,
        // the root is only checked for copied files and, for a new project, for a project folder
        // left behind.
        bool othersLeftAsTheyAre = false;
        // May be left empty and is then not called. afterPreview is called without a check, and an
        // empty std::function would throw, so a case with nothing to change there passes a lambda
        // that does nothing.
        std::function<void(const QString& project)> beforePreview = {};
    };
    const Case cases[] = {
        {"a file where the new project goes", true, "Shoot B", [](const QString& project) { writeFile(project, "notes"); },
         uiFormat("cardkeep.start.not_a_folder %@", {"Shoot B"}), "cardkeep-wizard-start-new-project-is-a-file.png", true},
        {"a colleague's project where the new one goes", true, "Shoot B",
         [colleaguesSettingsIn](const QString& project) {
             // The clip lies in a folder the new project would use itself, so a start that merged
             // the two projects would show up in the snapshot.
             writeFile(project + "/02_Footage/Video/A001.MP4", QByteArray(5000, 'c'));
             colleaguesSettingsIn(project);
         },
         uiFormat("cardkeep.start.project_appeared %@", {"Shoot B"}), "cardkeep-wizard-start-project-appeared.png", true},
        {"an empty folder where the new project goes", true, "Shoot B", [](const QString& project) { QDir().mkpath(project); },
         uiFormat("cardkeep.start.project_appeared %@", {"Shoot B"}), {}, true},
        {"settings made for the project after it was chosen", false, "Harbour Doc", colleaguesSettingsIn,
         uiFormat("cardkeep.start.settings_changed %@", {"Harbour Doc"}), "cardkeep-wizard-start-settings-changed.png", true},
        {"its settings changed after they were read", false, "Harbour Doc", colleaguesSettingsIn,
         uiFormat("cardkeep.start.settings_changed %@", {"Harbour Doc"}), {}, true,
         [](const QString& project) {
             // Puts settings in place before the wizard looks at the project, so afterPreview
             // overwrites a file that exists. The case before this one covers settings that appear
             // where there were none.
             CardkeepProjectConfig own = CardkeepProjectConfig::defaultValue();
             own.projectName = "Harbour Doc";
             ASSERT_TRUE(own.save(project));
         }},
        {"the project folder replaced by a file", false, "Harbour Doc",
         [](const QString& project) {
             QDir(project).removeRecursively();
             writeFile(project, "not a folder");
         },
         uiFormat("cardkeep.start.not_a_folder %@", {"Harbour Doc"}), "cardkeep-wizard-start-not-a-folder.png"},
        {"the project folder renamed", false, "Harbour Doc",
         [](const QString& project) { QDir().rename(project, project + " (old)"); },
         uiFormat("cardkeep.start.project_gone %@", {"Harbour Doc"}), {}},
        {"a destination folder taken by a file", false, "Harbour Doc",
         [](const QString& project) { writeFile(project + "/Footage/Video", "not a folder"); },
         uiFormat("cardkeep.start.not_made %@ %@", {"Harbour Doc/Footage/Video", systemErrorText(ENOTDIR)}), {}},
        {"the folder for the new project removed", true, "Shoot B",
         [this](const QString&) { QDir(root).removeRecursively(); },
         uiFormat("cardkeep.start.root_gone %@", {root}), {}},
        {"a project name the disk refuses", true, refusedName, [](const QString&) {},
         uiFormat("cardkeep.start.not_made %@ %@", {refusedName, systemErrorText(ENAMETOOLONG)}), {}},
        // The template is held to the disk before the project folder is made for it.
        {"a template folder the disk refuses", true, "Shoot D",
         [this, refusedName](const QString&) {
             // The template changes only after the preview, and the expected notice shows that the
             // start goes by the template as it stands then. The disk can hold Edit but not the
             // 256-character name beside it, and a refusal has to come before any folder is made.
             CustomFolderTemplate custom;
             custom.folderTree.name = "Example";
             custom.folderTree.children.push_back(FolderNode{QUuid::createUuid(), "Edit", "Edit", {}});
             custom.folderTree.children.push_back(FolderNode{QUuid::createUuid(), refusedName, refusedName, {}});
             Config config = appState->config();
             // The loop does not put this preset back. Keep the case last, or restore the settings
             // before adding another case with a new project after it.
             config.folderStructurePreset = FolderStructurePreset::custom;
             config.customFolderTemplate = custom;
             appState->setConfig(config);
         },
         uiFormat("cardkeep.start.template_refused %@", {PathChecks::component(refusedName).error().message()}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases leave files, renamed folders or no root at all behind, so each one begins with the
        // root removed and made again.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const QString project = root + "/" + c.name;
        if (!c.newProject) QDir().mkpath(project + "/Footage");
        if (c.beforePreview) c.beforePreview(project);
        std::unique_ptr<CardkeepView> view;
        CardkeepStructurePreviewView* preview = previewFor(view, c.newProject, c.name);
        ASSERT_NE(preview, nullptr);
        c.afterPreview(project);
        // Taken after the change and before the start, so it holds what the other person put
        // there, and any difference found later comes from the start.
        const QMap<QString, QByteArray> others = snapshot(root);
        EXPECT_EQ(startCopy(*view, *preview), c.notice);
        EXPECT_EQ(view->wizard().currentStep(), CardkeepStep::structurePreview);
        EXPECT_FALSE(manager->hasTransfers()) << "no transfer starts";
        if (c.othersLeftAsTheyAre) {
            EXPECT_EQ(snapshot(root), others) << "what someone else put there is changed";
        } else {
            EXPECT_TRUE(copiedFiles().isEmpty()) << copiedFiles().join(", ").toStdString();
            // Here the refusal can come while the project is being prepared, so a folder made just
            // before it would be left over and is looked for.
            if (c.newProject) EXPECT_FALSE(QFileInfo::exists(project)) << "no project folder is left behind";
        }
        if (!c.png.isEmpty()) savePng(view.get(), c.png);
    }
}

// A disk that takes no writes (mounted read-only, a card's lock switch): neither a new project
// nor an existing project's settings can be written, and the notice says the disk is read-only.
TEST_F(CardkeepWizardEndToEndTest, AStartOnAReadOnlyDiskSaysSo) {
    struct Case {
        const char* label;
        bool newProject;
        QString name;
        QString notice;
    };
    // Built from the error number with systemErrorText, so the expected notice does not depend on
    // one fixed wording.
    const QString readOnly = systemErrorText(EROFS);
    const Case cases[] = {
        {"a new project", true, "Shoot C", uiFormat("cardkeep.start.not_made %@ %@", {"Shoot C", readOnly})},
        {"an existing project", false, "Harbour Doc",
         uiFormat("cardkeep.start.settings_not_saved %@ %@", {"Harbour Doc", readOnly})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the view, so at the end of each round the window is destroyed first and
        // the disk is unmounted after it.
        TmpfsDisk disk(root);
        if (!disk.mounted()) GTEST_SKIP() << disk.reason();
        // The project folder has to be made while the disk still takes writes. A new project needs
        // nothing beforehand, since failing to make its folder is the point of that case.
        if (!c.newProject) QDir().mkpath(root + "/" + c.name + "/Footage");
        ASSERT_TRUE(disk.makeReadOnly()) << std::strerror(errno);
        std::unique_ptr<CardkeepView> view;
        CardkeepStructurePreviewView* preview = previewFor(view, c.newProject, c.name);
        ASSERT_NE(preview, nullptr);
        const QStringList before = projectListing(root);
        EXPECT_EQ(startCopy(*view, *preview), c.notice);
        EXPECT_EQ(view->wizard().currentStep(), CardkeepStep::structurePreview);
        EXPECT_FALSE(manager->hasTransfers()) << "no transfer starts";
        EXPECT_EQ(projectListing(root), before);
        if (c.newProject) savePng(view.get(), "cardkeep-wizard-start-read-only.png");
    }
}

// Persons typed while the project lay on another disk, stored in its settings file: on each real
// disk the plan refuses those the disk cannot hold, the preview says which and why, and the start
// makes and copies the rest. Card clips named like Windows devices land under names the disk holds.
TEST_F(CardkeepWizardEndToEndTest, StoredNamesTheDiskCannotHoldAreRefusedInThePlanWithTheirReason) {
    // Together with ZOOM0001.WAV this gives five sound files, one for each of the five stored
    // persons below. Each new file has its own size, from 40,002 to 40,005 bytes.
    for (int n = 2; n <= 5; ++n) writeFile(cardPath + QStringLiteral("/Sound/ZOOM000%1.WAV").arg(n), QByteArray(40'000 + n, 's'));
    // Windows reserves CON and AUX in any case and also with an extension. The copies are
    // therefore expected as CON_.MP4 and aux_.mp4, with the underscore before the extension.
    writeFile(cardPath + "/PRIVATE/M4ROOT/CLIP/CON.MP4", QByteArray(30'000, 'c'));
    writeFile(cardPath + "/PRIVATE/M4ROOT/CLIP/aux.mp4", QByteArray(31'000, 'a'));
    // The first three contain characters that Windows does not allow in names. The last is a
    // reserved device name, whatever its case.
    const QStringList refusedPersons{"Anna: Lav", "Boom?", "Eve<1>", "Aux"};
    const QString projectsOnThisDisk = root;
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        // The root member is pointed at the mounted disk along with the configured project root,
        // because previewFor is given only the project's name and not its path.
        root = disk;
        Config config = appState->config();
        config.projectRoots = {disk};
        appState->setConfig(config);
        const QString project = disk + "/Harbour Doc";
        ASSERT_TRUE(QDir().mkpath(project + "/Footage"));
        ASSERT_TRUE(QDir().mkpath(project + "/Audio"));
        CardkeepProjectConfig stored;
        stored.projectName = "Harbour Doc";
        stored.audioPersons = refusedPersons + QStringList{"Mic 2"};
        ASSERT_TRUE(stored.save(project));

        std::unique_ptr<CardkeepView> view;
        CardkeepStructurePreviewView* preview = previewFor(view, false, "Harbour Doc");
        ASSERT_NE(preview, nullptr);
        // The totals are computed again from the wizard's mappings and decisions, so the texts in
        // the box are compared with the plan itself.
        const auto totals = CardkeepStructurePreviewView::totalsOf(view->wizard().fileMappings(), view->wizard().copyDecisions());
        EXPECT_EQ(totals.refusedCount, 4);
        QStringList refused, shown;
        for (const PathCheckError& refusal : totals.refusals) {
            refused << refusal.input;
            shown << uiFormat("cardkeep.preview.refused_name %@ %@", {refusal.input, refusalReason(refusal)});
        }
        // The refusals come in the order in which the persons are stored, each as a path inside
        // the project. "Mic 2" is missing because the disk can hold it.
        EXPECT_EQ(refused, (QStringList{"Audio/Anna: Lav", "Audio/Boom?", "Audio/Eve<1>", "Audio/Aux"}));
        ASSERT_NE(preview->refusedBox(), nullptr);
        QStringList inBox;
        for (const QLabel* label : preview->refusedBox()->findChildren<QLabel*>()) inBox << label->text();
        for (const QString& line : shown) EXPECT_TRUE(inBox.contains(line)) << line.toStdString();
        // Saved for one format only, since each disk's picture would overwrite the one before
        // under the same name.
        if (format == ImageMount::Format::ntfs) savePng(view.get(), "cardkeep-wizard-preview-refused-names.png");

        EXPECT_EQ(startCopy(*view, *preview), QString()) << "nothing refused is made, so the start stops at nothing";
        CardkeepTransfer* transfer = manager->transfer(*view->wizard().selectedTransferId());
        ASSERT_NE(transfer, nullptr);
        ASSERT_TRUE(waitForReport(transfer));
        // The card has 11 files. Four clips, two photos and the sound file for "Mic 2" make 7
        // successes; the sound files of the four refused persons make 4 failures.
        EXPECT_EQ(transfer->report()->successCount(), 7);
        EXPECT_EQ(transfer->report()->failCount(), 4) << "the refused persons' files, each with its reason";
        EXPECT_TRUE(sameContent(project + "/Footage/Video/CON_.MP4", cardPath + "/PRIVATE/M4ROOT/CLIP/CON.MP4"));
        EXPECT_TRUE(sameContent(project + "/Footage/Video/aux_.mp4", cardPath + "/PRIVATE/M4ROOT/CLIP/aux.mp4"));
        EXPECT_EQ(QDir(project + "/Audio").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Mic 2"});
        view.reset();
        // A window opened while a transfer exists starts on the dashboard, as the next test
        // checks. Removing this one lets the next disk's round begin at the project step.
        manager->removeTransfer(transfer->id());
    });
    // Reached even when a check in the callback fails, because an ASSERT there returns only from
    // the callback.
    root = projectsOnThisDisk;
}

TEST_F(CardkeepWizardEndToEndTest, WindowShowsTheChipAndScanning) {
    CardkeepTransfer* running = nullptr;
    {
        // Set before the transfer starts, so the transfer stops at its check of C0001 and stays
        // unfinished until release. The chip and the copying view can then be looked at without
        // racing the copy.
        io.holdCheckOf("C0001");
        running = start("Other Film", makeCard("CARD2", 2, 1024 * 1024));
        ASSERT_TRUE(waitFor([&] { return io.isHolding(); }));
    }
    auto view = openWindow();
    EXPECT_EQ(view->wizard().currentStep(), CardkeepStep::dashboard) << "a transfer exists";
    EXPECT_FALSE(view->showsIndicator());
    // The dashboard shows the transfer itself, so the status bar is expected only on the other
    // steps, as checked after the new import below.
    EXPECT_FALSE(view->showsStatusBar());
    view->wizard().newImport();
    // Hands the wizard the card as a volume directly, which brings up the project step while the
    // other transfer is still held.
    view->wizard().selectVolume(ExternalVolume{QUuid::createUuid(), "EOS_DIGITAL", cardPath, 0, 0, true});
    ASSERT_NE(screen<CardkeepProjectSelectView>(*view), nullptr);
    EXPECT_TRUE(view->showsStatusBar());
    savePng(view.get(), "cardkeep-wizard-project-with-chip.png");
    // The held transfer is the only one, so the first chip is its chip. Clicking it must both
    // return to the dashboard and select that transfer.
    QTest::mouseClick(view->statusBar()->chips()[0], Qt::LeftButton);
    EXPECT_EQ(view->wizard().currentStep(), CardkeepStep::dashboard);
    EXPECT_EQ(view->wizard().selectedTransferId(), running->id());
    ASSERT_NE(screen<CardkeepDashboardView>(*view)->copyingView(), nullptr);
    savePng(view.get(), "cardkeep-wizard-dashboard-copying.png");
    // The report cannot be completed while the check is held, so the release has to come before
    // the wait.
    io.release();
    ASSERT_TRUE(waitForReport(running));
    view->resize(650, 550);
    // The size is passed again because savePng resizes a window itself and would otherwise use its
    // default of 720 by 620.
    savePng(view.get(), "cardkeep-wizard-minimum-size.png", {650, 550});
}

}  // namespace
}  // namespace kestrune::test
