/*
 * Exercises the screen that configures one camera card before its import, together with the
 * footage folder scan that feeds it. The scan tests build small project trees on disk and check
 * which folder is picked and how many files are counted. The view tests share a fixture holding a
 * card, a project and a scan result; they change that data first, build the view from it and then
 * wait, because the folder scan and the path preview both finish after the view is shown. User
 * actions are checked through what they write back into the fixture's card as well as through the
 * visible texts.
 */
#include "ui/cardkeep/CardkeepCardConfigView.h"
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"
#include "ui/cardkeep/CardkeepPathPreview.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/cardkeep/CardkeepBinRow.h"

#include "ui/common/Text.h"

#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kestrune::test {
namespace {

// Describes a card file without creating it on disk, so the size is just a claim and the path
// leads nowhere. A test that needs the bytes compared has to point relativePath at a real file
// afterwards.
CardkeepSourceFile cardFile(const QString& name, qint64 size, CardkeepFileCategory category = CardkeepFileCategory::video) {
    CardkeepSourceFile f;
    f.id = QUuid::createUuid();
    f.fileName = name;
    f.fileExtension = QFileInfo(name).suffix();
    f.relativePath = "/media/editor/A7S/PRIVATE/M4ROOT/CLIP/" + name;
    f.category = category;
    f.fileSize = size;
    return f;
}

// A throwaway project folder that is deleted with the object, so a scan has to run while the tree
// is still in scope.
class FootageTree {
public:
    FootageTree() { EXPECT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }
    // Creates the parent folders first, since opening a file for writing does not create them.
    // ASSERT_TRUE leaves this helper and not the calling test, and it compiles here because the
    // method returns void.
    void file(const QString& relative, qint64 size) {
        QDir(m_dir.path()).mkpath(QFileInfo(relative).path());
        QFile f(m_dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
    }
    void folder(const QString& relative) { QDir(m_dir.path()).mkpath(relative); }

private:
    QTemporaryDir m_dir;
};

TEST(CardkeepFootageScanTest, FindsTheFootageFolderAndCountsItsFiles) {
    {
        FootageTree tree;
        tree.file("01_Footage/a/b/A001.MOV", 1000);
        tree.file("01_Footage/.hidden/X.MOV", 10);
        tree.file("01_Footage/.X.MOV", 10);
        const auto scan = CardkeepFootageScan::run(tree.path());
        EXPECT_TRUE(scan.found);
        EXPECT_EQ(scan.folderName, "01_Footage");
        EXPECT_EQ(scan.fileCount, 1) << "hidden files are not counted";
    }
    {
        FootageTree tree;
        tree.folder("Footage/loop");
        // The link inside loop points back up to Footage. A walk that followed it would meet
        // C0001.MP4 again through loop/back, so a count of 1 shows that it stops at the link.
        ASSERT_TRUE(QFile::link(tree.path() + "/Footage", tree.path() + "/Footage/loop/back"));
        tree.file("Footage/C0001.MP4", 5);
        EXPECT_EQ(CardkeepFootageScan::run(tree.path()).fileCount, 1) << "the link is not followed";
    }
    const auto folderOf = [](QStringList folders) {
        FootageTree tree;
        for (const QString& folder : folders) tree.folder(folder);
        const auto scan = CardkeepFootageScan::run(tree.path());
        return scan.found ? scan.folderName : QString("<none>");
    };
    // Drawings sorts before Footage but after Beeldmateriaal, so simply taking the first or the
    // last folder by name would fail one of these two checks.
    EXPECT_EQ(folderOf({"Drawings", "Footage"}), "Footage");
    EXPECT_EQ(folderOf({"Drawings", "Beeldmateriaal"}), "Beeldmateriaal");
    {
        // A plain file with a matching name does not count as a footage folder.
        FootageTree tree;
        tree.file("footage.txt", 3);
        EXPECT_FALSE(CardkeepFootageScan::run(tree.path()).found);
    }
    // No project path and a path that does not exist both end as "not found", not as an error.
    EXPECT_FALSE(CardkeepFootageScan::run(std::nullopt).found);
    EXPECT_FALSE(CardkeepFootageScan::run(QDir::tempPath() + "/no-such-project").found);
}

// A footage scan the test holds until it lets it go.
class HeldScan {
public:
    // The returned function captures this, so the HeldScan must outlive the worker that runs it;
    // the tests declare it before the view for that reason. Its result is fixed at 12 files in
    // "Footage", whatever path is passed in.
    CardkeepCardConfigView::FootageScanner scanner() {
        return [this](const std::optional<QString>& path) {
            std::unique_lock lock(m_mutex);
            thread = QThread::currentThread();
            started = true;
            m_changed.notify_all();
            // Waiting gives up the mutex, which lets waitStarted() and release() take it
            // meanwhile. The predicate also covers a release() that came before the wait: the scan
            // then passes straight through.
            m_changed.wait(lock, [&] { return m_released; });
            CardkeepFootageScan scan;
            scan.found = true;
            scan.folderName = "Footage";
            scan.fileCount = 12;
            Q_UNUSED(path);
            return scan;
        };
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool waitStarted() {
        std::unique_lock lock(m_mutex);
        // The time limit turns a scan that never starts into a failed assertion instead of a
        // hanging test.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return bool(started); });
    }
    // Atomic because the test reads it without taking the mutex. It is set before started, so it
    // is valid once waitStarted() has returned true.
    std::atomic<QThread*> thread = nullptr;
    std::atomic<bool> started = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex and never set back, so one release() also lets later scans through.
    bool m_released = false;
};

class CardkeepCardConfigViewTest : public ::testing::Test {
protected:
    // The order matters, as tests address files by index: 0 to 5 are the clips C0001 to C0006, 6
    // to 9 the photos DSC0001 to DSC0004, and 10 is the sound file. Adding i to the size gives the
    // clips, and likewise the photos, sizes that differ from one another.
    void SetUp() override {
        project.projectName = "Harbour Film";
        scan.detectedBrand = CardkeepCameraBrand::sony;
        scan.earliestDate = double(QDate(2024, 3, 5).startOfDay().toSecsSinceEpoch()) + 3600;
        for (int i = 1; i <= 6; ++i) scan.files.append(cardFile(QString("C%1.MP4").arg(i, 4, 10, QChar('0')), 180'000'000 + i));
        for (int i = 1; i <= 4; ++i)
            scan.files.append(cardFile(QString("DSC%1.ARW").arg(i, 4, 10, QChar('0')), 25'000'000 + i, CardkeepFileCategory::photo));
        scan.files.append(cardFile("ZOOM0001.WAV", 40'000'000, CardkeepFileCategory::audio));
    }
    std::unique_ptr<CardkeepCardConfigView> step(std::optional<QString> projectPath, CardkeepCardConfigView::Services services = {}) {
        if (!services.thumbnails) services.thumbnails = [](const QString&, QObject*, ThumbnailCache::Callback done) { done(std::nullopt); };
        if (!services.today) services.today = [] { return QDate(2025, 1, 2); };
        services.animationMs = 0;
        auto view = std::make_unique<CardkeepCardConfigView>(card, project, scan, FolderStructurePreset::standard, std::nullopt,
                                                             projectPath, [this] { ++previews; }, [this] { ++backs; },
                                                             services);
        view->resize(600, 1100);
        return view;
    }
    // Local midnight in seconds since the epoch, the form in which shoot days keep their date.
    static double day(int y, int m, int d) { return double(QDate(y, m, d).startOfDay().toSecsSinceEpoch()); }

    CardkeepProjectConfig project = CardkeepProjectConfig::defaultValue();
    CardkeepCardConfig card;
    CardkeepScanResult scan;
    int previews = 0, backs = 0;
};

TEST_F(CardkeepCardConfigViewTest, ScansTheFootageFolderOnAWorkerAtEveryAppearance) {
    HeldScan held;
    // The path need not exist, because the held scanner ignores it. The empty members are filled
    // in by step().
    auto view = step("/projects/Harbour Film", {held.scanner(), {}, {}});
    view->show();
    ASSERT_TRUE(held.waitStarted());
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // A scan on the GUI thread would sit in the condition wait and block these timeouts, so five
    // of them show that the event loop stays free.
    ticker.start(1);
    EXPECT_TRUE(waitFor([&] { return turns >= 5; })) << "the loop turns while the walk is held";
    EXPECT_FALSE(view->footageBox()->isVisible());
    held.release();
    ASSERT_TRUE(waitFor([&] { return view->footageBox()->isVisible(); }));
    EXPECT_NE(held.thread.load(), QThread::currentThread());
    EXPECT_EQ(view->footageDetail()->text(),
              uiPlural("cardkeep.cardconfig.existing_footage_detail", 12, {"Footage"}));
    EXPECT_FALSE(view->duplicatesLabel()->isVisibleTo(view->footageBox()));
}

TEST_F(CardkeepCardConfigViewTest, AStepGoneBeforeItsScanEndsGetsNothing) {
    HeldScan held;
    auto view = step("/projects/Harbour Film", {held.scanner(), {}, {}});
    int finished = 0;
    QObject::connect(view.get(), &CardkeepCardConfigView::footageScanFinished, [&] { ++finished; });
    view->show();
    ASSERT_TRUE(held.waitStarted());
    // The order is the point here: the view is destroyed while the worker is still held, and only
    // then may the scan return its result. Draining the thread pool and then the event queue gives
    // a late delivery the chance to show itself before the count is checked.
    view.reset();
    held.release();
    QThreadPool::globalInstance()->waitForDone(5000);
    QApplication::processEvents();
    EXPECT_EQ(finished, 0);
}

TEST_F(CardkeepCardConfigViewTest, MultiDayScreenWithDuplicates) {
    QTemporaryDir projectDir, cardDir;
    QDir(projectDir.path()).mkpath("01_Footage/Day 1");
    // The same clip on the card and in the project: the same bytes (sparse, so quickly made), read
    // in full at each decision.
    scan.files[1].fileSize = 18'000'002;
    for (const QString& path : {projectDir.filePath("01_Footage/Day 1/C0002.MP4"), cardDir.filePath("C0002.MP4")}) {
        QFile clip(path);
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.resize(scan.files[1].fileSize);
    }
    // The default card path does not exist, so the comparison needs this real copy.
    scan.files[1].relativePath = cardDir.filePath("C0002.MP4");
    project.isMultiDayShoot = true;
    card.shootDays = {{QUuid::createUuid(), 1, day(2024, 3, 5), std::nullopt},
                      {QUuid::createUuid(), 2, std::nullopt, std::nullopt},
                      {QUuid::createUuid(), 3, day(2024, 3, 7), std::nullopt}};
    card.videoBins = {{QUuid::createUuid(), "Drone"}, {QUuid::createUuid(), "Interviews"}};
    card.fileSubfolderMap.insert(scan.files[0].id, "Drone");
    card.fileSubfolderMap.insert(scan.files[3].id, "Interviews");
    project.audioPersons = {"Anna", "Ben"};
    project.hasWildtrack = true;
    scan.files.append(cardFile("ZOOM0002.WAV", 40'000'000, CardkeepFileCategory::audio));
    auto view = step(projectDir.path());
    view->show();
    ASSERT_TRUE(waitFor([&] { return !view->isScanning(); }));
    // Every example line is where the plan puts that file.
    const auto plan = CardkeepStructureBuilder::shared().buildStructure(projectDir.path(), scan, project, card,
                                                                       FolderStructurePreset::standard, std::nullopt);
    // Cutting off the temporary folder and putting the project name in front gives the form the
    // preview shows, such as "Harbour Film/01_Footage/...". Empty folders get a closing slash to
    // match.
    QStringList planned;
    for (const auto& m : plan.mappings) planned << "Harbour Film" + m.destinationPath.mid(projectDir.path().size());
    for (const QString& folder : plan.emptyFolders) planned << "Harbour Film" + folder.mid(projectDir.path().size()) + "/";
    // The preview works out its lines asynchronously, so this wait has to follow each change
    // before lines() is read.
    const auto decided = [&] { return waitFor([&] { return !view->pathPreview()->isDeciding(); }); };
    ASSERT_TRUE(decided());
    ASSERT_EQ(view->pathPreview()->lines().size(), 6);
    // A file already in the project is shown where it is: the copy skips it.
    const QStringList lines = view->pathPreview()->lines();
    EXPECT_EQ(view->pathPreview()->linesInProject(), QList<qsizetype>{2});
    EXPECT_EQ(lines.value(2), "Harbour Film/01_Footage/Day 1/C0002.MP4");
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (i != 2) EXPECT_TRUE(planned.contains(lines[i])) << lines[i].toStdString();
    EXPECT_TRUE(view->footageBox()->isVisible());
    EXPECT_TRUE(view->duplicatesLabel()->isVisible());
    EXPECT_EQ(view->duplicatesLabel()->text(), uiPlural("cardkeep.cardconfig.duplicates_found", 1));

    // Rows by position; the undated day shows today and keeps no date.
    ASSERT_EQ(view->dayLabels().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->dayLabels()[i]->text(), uiFormat("cardkeep.cardconfig.day %lld", {QString::number(i + 1)}));
    EXPECT_EQ(view->datePickers()[1]->date(), QDate(2025, 1, 2));
    EXPECT_FALSE(card.shootDays[1].date.has_value());
    EXPECT_EQ(view->dateSubfolderBox(), nullptr) << "no date folder choice for several days";
    ASSERT_NE(view->videoEditor(), nullptr);
    ASSERT_NE(view->photoEditor(), nullptr);
    // Opened for the screenshot; the pending events are processed first so that the grab shows the
    // new layout. The picture is saved but not compared with anything.
    view->videoEditor()->setFileBrowserExpanded(true);
    QApplication::processEvents();
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-card-config-multiday.png"));

    // A picked date is stored, regroups the editors and shows in the paths.
    const QStringList before = view->pathPreview()->lines();
    view->datePickers()[0]->setDate(QDate(2024, 3, 4));
    EXPECT_EQ(card.shootDays[0].date, day(2024, 3, 4));
    ASSERT_TRUE(decided());
    EXPECT_NE(view->pathPreview()->lines(), before);

    // A bin added in one editor shows in the paths as soon as a file goes there.
    view->photoEditor()->newBinField()->setText("Stills");
    view->photoEditor()->addBin();
    ASSERT_TRUE(decided());
    EXPECT_TRUE(view->pathPreview()->lines().filter("/Stills/").isEmpty());
    // Index 7 is the photo DSC0002.ARW. The click selects it and batchAssign() then puts the
    // selection into the bin; until that happens the empty bin adds no line to the preview.
    view->photoEditor()->handleFileClick(scan.files[7].id, false, false);
    view->photoEditor()->batchAssign(QString("Stills"));
    ASSERT_TRUE(decided());
    EXPECT_EQ(view->pathPreview()->lines().filter("/Stills/").size(), 1);
    view->previewButton()->click();
    EXPECT_EQ(previews, 1);
}

TEST_F(CardkeepCardConfigViewTest, CountsReadInTheLanguagesPluralForms) {
    // The expected texts below are literal English, so another preferred language would fail them
    // without anything being broken.
    if (Localization::preferredLanguage(UserDefaults::standard()) != "en") GTEST_SKIP() << "reads the English texts";
    card.shootDays = {{QUuid::createUuid(), 1, std::nullopt, std::nullopt}};
    card.videoBins = {{QUuid::createUuid(), "Drone"}};
    card.fileSubfolderMap.insert(scan.files[0].id, "Drone");
    // One clip of the card is in the project's footage folder already, byte for byte.
    QTemporaryDir projectDir, cardDir;
    // Must equal the length of "12345", so that the scan result agrees with the file written to
    // disk.
    scan.files[0].fileSize = 5;
    scan.files[0].relativePath = writeFile(cardDir.filePath("C0001.MP4"), "12345");
    writeFile(projectDir.filePath("Footage/C0001.MP4"), "12345");
    auto view = step(projectDir.path());
    view->show();
    ASSERT_TRUE(waitFor([&] { return !view->isScanning() && view->duplicatesLabel()->isVisible(); }));
    EXPECT_EQ(view->footageDetail()->text(), "Footage holds 1 file");
    EXPECT_EQ(view->duplicatesLabel()->text(), "1 file of this card seems to be there already");
    EXPECT_EQ(view->videoEditor()->binRows()[0]->countLabel()->text(), "1 file");
}

TEST_F(CardkeepCardConfigViewTest, SingleDaySectionShowsThePickerOnlyWithDays) {
    auto view = step(std::nullopt);
    view->show();
    ASSERT_TRUE(waitFor([&] { return !view->isScanning(); }));
    EXPECT_FALSE(view->footageBox()->isVisible());
    EXPECT_TRUE(view->datePickers().isEmpty());
    EXPECT_EQ(view->dateSubfolderBox(), nullptr);
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-card-config-single-no-days.png"));

    // The days changed, so a second view is built from the same card. It is never shown: the
    // picker exists as soon as the view is constructed.
    card.shootDays = {{QUuid::createUuid(), 1, std::nullopt, std::nullopt}};
    auto withDay = step(std::nullopt);
    ASSERT_EQ(withDay->datePickers().size(), 1);
    withDay->dateSubfolderBox()->click();
    EXPECT_TRUE(card.useDateSubfolder);
}

}  // namespace
}  // namespace kestrune::test
