/*
 * Drives the queue end to end on real files: an item is queued for a project, a batch places it,
 * and the outcome is read from the disk, the entry's status and target path, the history, the
 * analytics events and the import jobs. A test starts the queue with its project roots before it
 * makes projects and queues files. When a batch stops at a question, the test finds the dialog
 * among the open windows, answers it, and waits for the entry's status and then for the queue to
 * be idle before it checks further. The copy failure switch and the mounts reach beyond one item,
 * so each test that uses them puts them back.
 */
#include "QueueFixture.h"

#include "app/StatusItem.h"
#include "core/SystemErrorText.h"

#include "intake/ItemMover.h"
#include "platform/ExtendedAttributes.h"
#include "ui/MenuBarView.h"
#include "ui/PopoverWindow.h"
#include "ui/common/FloatingDialogWindow.h"
#include "ui/queue/ConflictDialog.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Text.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/QueueItemEditor.h"
#include "ui/queue/QueueView.h"
#include "ui/queue/UnknownRootDialog.h"

#include "FileManagerFixture.h"
#include "support/ImageMount.h"
#include "support/MountGuard.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
// The archives the intake's tests write, byte by byte.
#include "intake/ZipFixture.cpp"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStorageInfo>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <list>

#include <sys/mount.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

using QueueProcessorTest = QueueFixture;

// The open question windows of a kind, oldest first.
template <class Dialog>
QList<Dialog*> openDialogs() {
    QList<Dialog*> dialogs;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* floating = qobject_cast<FloatingDialogWindow*>(window);
        // A closed window can stay among the top-level widgets until it is deleted, so only
        // visible ones count; otherwise a question already answered would be found again.
        if (!floating || !floating->isVisible()) continue;
        // A floating window that holds another kind of question has no such child and is passed
        // over, so a conflict and an unknown-root question can be open together and still be told
        // apart.
        if (auto* dialog = floating->findChild<Dialog*>()) dialogs.append(dialog);
    }
    return dialogs;
}

// Waits until at least count questions of the kind are open and returns the one at that place:
// with a count of 2, the entry at index 1. The list is read again after the wait, whose result is
// not used, so a timeout shows up as null, which callers must check before they use the dialog.
template <class Dialog>
Dialog* waitForDialog(int count = 1) {
    waitFor([&] { return openDialogs<Dialog>().size() >= count; });
    const QList<Dialog*> dialogs = openDialogs<Dialog>();
    return dialogs.size() >= count ? dialogs.at(count - 1) : nullptr;
}

// The choice is set before the click, because the click confirms whatever is chosen at that
// moment.
void answer(ConflictDialog* dialog, ConflictResolution resolution) {
    dialog->setResolution(resolution);
    dialog->confirmButton()->click();
}

// Names starting with a dot, which is how a temporary file left in a folder by a placement would
// show. QDir leaves such names out unless Hidden is given; the filter then drops the visible ones.
// A folder that does not exist gives an empty list as well.
QStringList hiddenEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

QString readAll(const QString& path) { return QString::fromUtf8(readFile(path)); }

// Hands the import jobs to a test that lets each placement finish in turn: the move is done, the
// job not yet handed on, so the item is held in the middle of its placement.
class HoldingSink : public JobSink {
public:
    // Tells the test that a job has arrived, then blocks the calling thread until the test lets it
    // go on. It must not run on the test's own thread, as that is the one that releases it. The
    // wait ends after ten seconds whatever happens, so a test that stopped early does not hang the
    // placement for good.
    void addJob(const JobRequest&) override {
        entered.release();
        proceed.tryAcquire(1, 10'000);
    }
    // One permit for each job that arrived, so an arrival before the test starts looking is not
    // lost.
    QSemaphore entered;
    QSemaphore proceed;
};

}  // namespace

// With no project the item has no destination: it fails before its file is touched, so the
// download stays where it was. The failure counts as an error for the session but leaves no
// history record.
TEST_F(QueueProcessorTest, WithoutAnyProjectTheItemFailsWithoutHistory) {
    startQueue({work()});
    const DownloadItem item = queuedFile("song.wav", AssetType::music, std::nullopt);
    ASSERT_TRUE(processAndWait({item}));
    ASSERT_NE(entry(item.id), nullptr);
    EXPECT_EQ(entry(item.id)->status, ItemStatus::failed);
    EXPECT_EQ(entry(item.id)->failureReason, Localization::shared().text("status.failed.no_project"));
    const QList<AnalyticsEvent> errors = events("error_occurred", 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(std::get<QString>(errors[0].eventData.value("error_type")), "no_project");
    EXPECT_EQ(std::get<QString>(errors[0].eventData.value("context")), "file_processing");
    EXPECT_EQ(m_analytics->sessionErrorsCount(), 1);
    EXPECT_TRUE(history().isEmpty());
    EXPECT_TRUE(QFile::exists(item.path));
}

TEST_F(QueueProcessorTest, MusicIsFiledByMoodLoggedRecordedAndCountsAsTheFirstImportOnce) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    DownloadItem song = queuedFile("song.wav", AssetType::music, film, "song");
    // The mood is written to the queue's entry, not to the local copy, and names the folder below
    // Mood that the song lands in.
    m_state->updateQueuedItem(song.id, [](DownloadItem& item) { item.predictedMood = "Happy"; });
    const DownloadItem second = queuedFile("other.wav", AssetType::music, film);
    // The entries are read from the queue again, because the local song was copied before it got
    // its mood.
    ASSERT_TRUE(processAndWait(m_state->queuedItems()));

    const QString placed = film.projectPath + "/03_Audio/Mood/Happy/song.wav";
    EXPECT_EQ(readAll(placed), "song");
    EXPECT_FALSE(QFile::exists(song.path));
    ASSERT_NE(entry(song.id), nullptr);
    EXPECT_EQ(entry(song.id)->status, ItemStatus::completed);
    EXPECT_EQ(entry(song.id)->targetPath, placed);
    EXPECT_EQ(entry(second.id)->status, ItemStatus::completed);

    EXPECT_EQ(movesOf(song.id).size(), 1);
    EXPECT_EQ(movesOf(second.id).size(), 1);
    const QList<HistoryItem> records = history();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].status, ItemStatus::completed);
    EXPECT_EQ(records[0].destinationPath, placed);
    EXPECT_EQ(records[0].targetProject, "Film");
    EXPECT_EQ(events("file_imported", 2).size(), 2);
    // Two files are imported, yet the first import is reported once; the stored key checked next
    // records that it has happened.
    EXPECT_EQ(events("first_import_completed", 1).size(), 1);
    EXPECT_TRUE(UserDefaults::standard().boolValue(PopoverContext::kFirstImportCompletedKey));
    EXPECT_EQ(m_analytics->sessionImportsCount(), 2);
    // No editor reported this project: the file is shown in the file manager; the batch celebrates.
    EXPECT_EQ(m_revealed.value(0), QStringList{placed});
    // One celebration for the batch, not one for each of its two files.
    EXPECT_EQ(m_petals, 1);
}

TEST_F(QueueProcessorTest, AnImportJobIsWantedOnlyForTheEditorsFreshProject) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    // A job is wanted when the path last reported is the project's folder or lies below it, and
    // the report is recent enough. In the other cases the file is still placed, but shown in the
    // file manager instead.
    struct Case {
        QString heartbeat;
        double age;
        bool job;
    };
    // Comparing by prefix alone would accept the fourth case: Film followed by ography/x.prproj
    // starts with the project's path but names the folder Filmography. The fifth differs only in
    // letter case, which makes it another folder. The last repeats the second case's path with a
    // report 11 seconds old.
    const QList<Case> cases{
        {film.projectPath, 0, true},
        {film.projectPath + "/Film.prproj", 0, true},
        {film.projectPath + "/Cut/Cut.prproj", 0, true},
        {film.projectPath + "ography/x.prproj", 0, false},
        {film.projectPath.toLower() + "/Film.prproj", 0, false},
        {film.projectPath + "/Film.prproj", 11, false},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.heartbeat.toStdString());
        // The clock is set back before the report and moved on after it, so the age is measured
        // from this case's own heartbeat: reported at 1000, processed at 1011 in the last case.
        m_clock = 1000.0;
        ASSERT_EQ(premiereHeartbeat(test.heartbeat), 200);
        m_clock = 1000.0 + test.age;
        m_revealed.clear();
        // Nothing here takes jobs off the server, so those of earlier cases may still be pending.
        // The ones added by this case are found by comparing ids with this snapshot.
        const QHash<QUuid, JobRequest> before = m_jobServer->pendingJobs();
        // The number keeps the names apart, take1.mov to take6.mov, so that no case runs into a
        // conflict question over the file of the one before.
        const DownloadItem item = queuedFile(QString("take%1.mov").arg(++n), AssetType::footage, film);
        ASSERT_TRUE(processAndWait({item}));
        ASSERT_EQ(entry(item.id)->status, ItemStatus::completed);
        QList<JobRequest> added;
        for (const JobRequest& job : m_jobServer->pendingJobs())
            if (!before.contains(job.id)) added.append(job);
        EXPECT_EQ(added.size(), test.job ? 1 : 0);
        if (!added.isEmpty()) EXPECT_EQ(added[0].files, QStringList{*entry(item.id)->targetPath});
        // The job and the reveal exclude each other: a file handed to the editor is not shown in
        // the file manager as well.
        EXPECT_EQ(m_revealed.size(), test.job ? 0 : 1);
    }
}

TEST_F(QueueProcessorTest, RevealShowsThePlacedFileInTheFileManager) {
    KESTRUNE_RUN_INSIDE_PRIVATE_BUS("QueueProcessorTest.RevealShowsThePlacedFileInTheFileManager", 60'000)
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    startQueue({work()}, true);
    const ProjectInfo film = folderProject("Film");
    const DownloadItem item = queuedFile("take.mov", AssetType::footage, film);
    ASSERT_TRUE(processAndWait({item}));
    ASSERT_EQ(entry(item.id)->status, ItemStatus::completed);
    ASSERT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }));
    // File managers are addressed with URLs, so the target path is compared in its file URL form.
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(*entry(item.id)->targetPath).toString()});
}

TEST_F(QueueProcessorTest, VersionAnswerTakesTheNextFreeNumberedName) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    // The first name in existing must be the download's own name: it causes the conflict, and it
    // is the file checked afterwards for being untouched.
    struct Case {
        QString name;
        QStringList existing;  // already in the folder
        QString expected;
        bool folder = false;
    };
    // Numbering starts at 2 and skips names already taken, so with clip.wav and clip_v2.wav
    // present the next is clip_v3.wav. The number goes before the last extension only, and at the
    // end of a folder's name. In the long case 251 letters and .wav make 255 bytes; _v2 needs
    // three, so the stem is cut to 248, and 248 + 3 + 4 is 255 again.
    const QList<Case> cases{
        {"clip.wav", {"clip.wav"}, "clip_v2.wav"},
        {"clip.wav", {"clip.wav", "clip_v2.wav"}, "clip_v3.wav"},
        {"mix.final.wav", {"mix.final.wav"}, "mix.final_v2.wav"},
        {"Stems", {"Stems"}, "Stems_v2", true},
        // A name as long as the disk holds: the version's number still fits, the extension kept.
        {QString(251, u'a') + ".wav", {QString(251, u'a') + ".wav"}, QString(248, u'a') + "_v2.wav"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected.left(40).toStdString());
        // The first placement shows where the type's folder is; the conflict comes with the second.
        const DownloadItem probe = queuedFile("probe-" + test.name.left(40), AssetType::sfx, film);
        // The probe's prefix keeps it clear of the names under test, and its name is cut to 40
        // characters because the long one would not fit on the disk with a prefix.
        ASSERT_TRUE(processAndWait({probe}));
        const QString folder = QFileInfo(*entry(probe.id)->targetPath).path();
        // Stems has to exist as a folder, so a file is written inside it; the other names are
        // plain files.
        for (const QString& name : test.existing) writeFile(folder + "/" + name + (name == "Stems" ? "/old.wav" : ""), "old");
        DownloadItem item;
        if (test.folder) {
            writeFile(m_home.downloads() + "/Stems/drums.wav", "drums");
            // The helper queues a file, so for a folder its file is removed and the entry pointed
            // at the folder in Downloads instead.
            item = queuedFile("unused", AssetType::sfx, film);
            QFile::remove(item.path);
            m_state->updateQueuedItem(item.id, [&](DownloadItem& i) { i.path = m_home.downloads() + "/Stems"; });
        } else {
            item = queuedFile(test.name, AssetType::sfx, film);
        }
        // The entry is read from the queue, since in the folder case the local item still carries
        // the path of the removed file.
        m_processor->processItems({*entry(item.id)});
        ConflictDialog* dialog = waitForDialog<ConflictDialog>();
        ASSERT_NE(dialog, nullptr);
        answer(dialog, ConflictResolution::version);
        ASSERT_TRUE(waitFor([&] { return entry(item.id)->status == ItemStatus::completed; }));
        EXPECT_EQ(entry(item.id)->targetPath, folder + "/" + test.expected);
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + test.expected));
        // A version answer adds a file beside the old one and never writes to it, so the first
        // existing name must still hold its old content.
        EXPECT_EQ(readAll(folder + "/" + test.existing.first() + (test.folder ? "/old.wav" : "")), "old");
        ASSERT_TRUE(waitUntilIdle());
        m_state->setQueuedItems({});
        // The next case expects to find only the names it lists; clip_v2.wav left from the first
        // case would turn up in the second.
        QDir(folder).removeRecursively();
    }
}

// A download filed from a Downloads folder mounted read-only onto another disk: its copy is in the
// project, the download itself cannot be removed. The row and the history say it is still in
// Downloads, its record keeps that, and it is never offered again, also once it left Downloads and
// came back (a link that flapped, a disk mounted again).
TEST_F(QueueProcessorTest, ADownloadThatCannotBeRemovedIsSaidAndNeverOfferedAgain) {
    // The project goes onto another file system so that filing has to be a copy followed by
    // removing the original. It is that second step which the read-only mount makes fail.
    QTemporaryDir shm("/dev/shm/kestrune-stayed-XXXXXX");
    if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(m_home.path()))
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
    const QString root = shm.path() + "/Work";
    startQueue({root});
    const ProjectInfo film = folderProject("Film", root);
    m_state->setRecentProjects({film});

    const QByteArray song(64 * 1024, 's');
    const QString staged = writeFile(m_home.path() + "/staging/night drive.wav", song);
    // The origin is written while the file is still in the staging folder. The rename then brings
    // it into Downloads complete and with its attribute, so the intake cannot meet it half-written
    // or without an origin.
    ASSERT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://www.soundstripe.com/songs/1"), 0);
    const QString source = m_home.downloads() + "/night drive.wav";
    ASSERT_TRUE(QFile::rename(staged, source));
    // Rows are matched by path and not by id, because a download offered a second time would be a
    // new entry with an id of its own.
    const auto rowsAt = [&] {
        QList<DownloadItem> rows;
        for (const DownloadItem& item : m_state->queuedItems())
            if (item.path == source) rows.append(item);
        return rows;
    };
    ASSERT_TRUE(waitFor([&] { return rowsAt().size() == 1 && rowsAt().first().status == ItemStatus::queued; }))
        << "the download was not offered";
    const QUuid id = rowsAt().first().id;
    // This item was queued by the intake and not by the fixture's helper, so the test gives it the
    // project itself.
    m_state->updateQueuedItem(id, [&](DownloadItem& item) { item.targetProject = film; });

    // Downloads read-only from here on, as a disk remounted so.
    const QByteArray downloads = QFile::encodeName(m_home.downloads());
    MountGuard guard(m_home.downloads());
    // Binding the folder onto itself makes it a mount of its own, whose flags can then change
    // without making the rest of the home read-only.
    ASSERT_EQ(::mount(downloads.constData(), downloads.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // Runs also when an assertion leaves the test early. A lazy unmount succeeds even while
    // something still holds the folder open. After the explicit unmount further down there is
    // nothing left to detach, and the error of this second call is ignored.
    const auto unmount = qScopeGuard([&] { ::umount2(downloads.constData(), MNT_DETACH); });
    // A bind mount ignores the read-only flag when it is first made, so the flag needs this second
    // call, a remount.
    ASSERT_EQ(::mount(nullptr, downloads.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_TRUE(processAndWait({*entry(id)}));

    // A complete copy in the project makes the item completed, not failed; that the original could
    // not be removed is kept in a flag of its own.
    ASSERT_EQ(entry(id)->status, ItemStatus::completed);
    EXPECT_TRUE(entry(id)->sourceStayed);
    const QString filed = film.projectPath + "/03_Audio/night drive.wav";
    EXPECT_EQ(entry(id)->targetPath, filed);
    EXPECT_EQ(readFile(filed), song);
    EXPECT_EQ(readFile(source), song);
    // Nothing temporary may be left in Downloads by the attempt to remove the file.
    EXPECT_TRUE(hiddenEntries(m_home.downloads()).isEmpty());
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history().first().status, ItemStatus::completed);
    EXPECT_TRUE(history().first().sourceStayed);
    // The record is written out first, since the next check reads the history's file and not the
    // list in memory.
    ASSERT_TRUE(m_history->flush());
    EXPECT_TRUE(readFile(m_history->filePath()).contains("\"sourceStayed\": true"));

    const QString said = uiText(QStringLiteral("status.completed.source_stayed"));
    QueueView* queue = showQueue();
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(waitFor([&] { return queue->rowFor(id) && queue->rowFor(id)->noticeLabel()->isVisible(); }));
    ElidedLabel* notice = queue->rowFor(id)->noticeLabel();
    EXPECT_EQ(notice->fullText(), said);
    // The row gets its final height only after a layout pass, hence the wait. A label lower than
    // its size hint would show only part of the text.
    EXPECT_TRUE(waitFor([&] { return notice->height() >= notice->sizeHint().height(); })) << "the text is cut off";
    EXPECT_TRUE(m_controller->menuBarView().grab().save(screensFolder() + "/queue-row-filed-still-in-downloads.png"));
    HistoryView view(m_history->todayRecords(), m_state.get(), {});
    view.resize(360, 220);
    view.show();
    auto* stayed = view.findChild<QLabel*>("sourceStayedLabel");
    ASSERT_NE(stayed, nullptr);
    EXPECT_TRUE(waitFor([&] { return stayed->isVisible(); }));
    EXPECT_EQ(stayed->text(), said);
    EXPECT_TRUE(view.grab().save(screensFolder() + "/history-filed-still-in-downloads.png"));

    // Writable again; the download leaves Downloads for a while and comes back under its name.
    ::umount2(downloads.constData(), MNT_DETACH);
    const QString away = m_home.path() + "/away.wav";
    ASSERT_TRUE(QFile::rename(source, away));
    // This wait is meant to run out: for two seconds no second row for the path may appear. The
    // completed row still has that path, so one row is the expected count.
    EXPECT_FALSE(waitFor([&] { return rowsAt().size() > 1; }, 2000));
    ASSERT_TRUE(QFile::rename(away, source));
    // The same wait after the file is back under its old name, which is when the intake could take
    // it for a new download.
    EXPECT_FALSE(waitFor([&] { return rowsAt().size() > 1; }, 3000)) << "offered again";
}

// A filing that fails leaves nothing it made in the project: not the folders made for it when its
// copy onto the project's disk fails, nor when its download went away before it began; a project
// whose disk is away (its mount point left empty) gets nothing made in its place.
TEST_F(QueueProcessorTest, AFailedFilingLeavesNoFolderItMade) {
    // The project's disk: a folder of its own mounted into the projects folder, so that a filing
    // onto it is a copy across mounts.
    const QString disk = m_home.path() + "/disk";
    const QString mountPoint = work() + "/Disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    MountGuard guard(mountPoint);
    const QByteArray mounted = QFile::encodeName(mountPoint);
    ASSERT_EQ(::mount(QFile::encodeName(disk).constData(), mounted.constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    // Not const, because the test later unmounts by hand and dismisses this guard.
    auto unmount = qScopeGuard([&] { ::umount2(mounted.constData(), MNT_DETACH); });
    startQueue({mountPoint});
    const ProjectInfo film = folderProject("Film", mountPoint);
    // Hidden entries are listed too, so that a temporary file left behind is noticed as well as a
    // folder.
    const auto entriesOf = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Taken before any filing; each failure must leave the project with exactly these entries.
    const QStringList asItWas = entriesOf(film.projectPath);

    // prepare runs once the item is queued and before it is processed, so each failure is met
    // during the filing itself.
    const struct {
        const char* what;
        std::function<void(const DownloadItem&)> prepare;
    } cases[] = {
        {"the copy onto the disk fails half-way", [](const DownloadItem&) { ItemMover::setCopyFailureForTesting(0); }},
        {"the download went away before", [](const DownloadItem& item) { QFile::remove(item.path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadItem logo = queuedFile("logo.png", AssetType::graphic, film, QByteArray(64 * 1024, 'l'));
        c.prepare(logo);
        ASSERT_TRUE(processAndWait({logo}));
        // The switch is static and would make later copies fail as well, so it is turned off
        // before the checks.
        ItemMover::setCopyFailureForTesting(-1);
        EXPECT_EQ(entry(logo.id)->status, ItemStatus::failed);
        EXPECT_EQ(entriesOf(film.projectPath), asItWas) << "the folders made for it stayed";
        m_state->setQueuedItems({});
    }

    // The disk away: its mount point is an empty folder of the disk beneath.
    ::umount2(mounted.constData(), MNT_DETACH);
    // The mount is already gone, so the guard has nothing to do; from here on the test mounts and
    // unmounts by hand.
    unmount.dismiss();
    const DownloadItem logo = queuedFile("logo.png", AssetType::graphic, film);
    ASSERT_TRUE(processAndWait({logo}));
    EXPECT_EQ(entry(logo.id)->status, ItemStatus::failed);
    // A Film folder made here would lie on the disk beneath and vanish from sight as soon as the
    // project's disk is mounted over it again, with the download inside.
    EXPECT_EQ(entriesOf(mountPoint), QStringList());
    EXPECT_TRUE(QFile::exists(logo.path));
    // Back, the disk holds the project as it was.
    ASSERT_EQ(::mount(QFile::encodeName(disk).constData(), mounted.constData(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(entriesOf(film.projectPath), asItWas);
    ::umount2(mounted.constData(), MNT_DETACH);
}

// A skip at the conflict question leaves both files as they are. It is recorded in the history and
// reported with its reason, but counts neither as an import nor as an error, and nothing
// celebrates.
TEST_F(QueueProcessorTest, SkipLeavesTheDownloadAndCountsNothing) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const DownloadItem first = queuedFile("take.mov", AssetType::footage, film, "first");
    ASSERT_TRUE(processAndWait({first}));
    const QString placed = *entry(first.id)->targetPath;
    // Both counters are read after the first placement has raised them, so the checks below
    // measure the skip alone.
    const int imports = m_analytics->sessionImportsCount();
    const int petals = m_petals;

    const DownloadItem again = queuedFile("take.mov", AssetType::footage, film, "second");
    m_processor->processItems({again});
    ConflictDialog* dialog = waitForDialog<ConflictDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog->window(), Qt::Key_Return);  // skip is the starting choice
    ASSERT_TRUE(waitFor([&] { return entry(again.id)->status == ItemStatus::skipped; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readAll(again.path), "second");
    EXPECT_EQ(readAll(placed), "first");
    EXPECT_EQ(history().last().status, ItemStatus::skipped);
    const QList<AnalyticsEvent> skipped = events("file_skipped", 1);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(std::get<QString>(skipped[0].eventData.value("reason")), "conflict_skip");
    EXPECT_EQ(std::get<QString>(skipped[0].eventData.value("asset_type")), "Footage");
    EXPECT_EQ(m_analytics->sessionImportsCount(), imports);
    EXPECT_EQ(m_analytics->sessionErrorsCount(), 0);
    EXPECT_EQ(m_petals, petals);
    // The claim is given back with the answer; an item still claimed would stay out of later
    // batches.
    EXPECT_FALSE(m_state->isItemClaimed(again.id));
}

TEST_F(QueueProcessorTest, OverwriteReplacesSafely) {
    // Where this folder cannot be made, or shares the project's file system, the cross-disk case
    // is left out and the other two still run.
    QTemporaryDir shm("/dev/shm/kestrune-queue-XXXXXX");
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    const DownloadItem first = queuedFile("take.mov", AssetType::footage, film, "old");
    ASSERT_TRUE(processAndWait({first}));
    const QString placed = *entry(first.id)->targetPath;
    const QString folder = QFileInfo(placed).path();

    // prepare runs while the question is open, after the conflict was found and before the answer,
    // so it changes what the answer then meets. expectedAtDestination shows whether the old file
    // was replaced or kept.
    struct Case {
        const char* what;
        std::function<void(DownloadItem&)> prepare;  // before the answer
        QString expectedAtDestination;
        ItemStatus expectedStatus;
        bool sourceRemains;
    };
    const bool otherFileSystem = shm.isValid() && QStorageInfo(shm.path()).device() != QStorageInfo(folder).device();
    QList<Case> cases{
        {"overwrite", [](DownloadItem&) {}, "new", ItemStatus::completed, false},
        {"source gone", [](DownloadItem& item) { QFile::remove(item.path); }, "old", ItemStatus::failed, false},
    };
    if (otherFileSystem) {
        // The download is swapped for one on the other file system, so that overwriting needs a
        // real copy. Both the entry and the local item get the new path: the first is what the
        // processor reads, the second what the checks below look at. The copy is then made to
        // fail.
        cases.append({"copy across file systems fails",
                      [&](DownloadItem& item) {
                          const QString moved = writeFile(shm.path() + "/take.mov", "new");
                          QFile::remove(item.path);
                          m_state->updateQueuedItem(item.id, [&](DownloadItem& i) { i.path = moved; });
                          item.path = moved;
                          ItemMover::setCopyFailureForTesting(0);
                      },
                      "old", ItemStatus::failed, true});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The overwrite case leaves new at the destination, so each case starts by putting the old
        // content back.
        writeFile(placed, "old");
        DownloadItem item = queuedFile("take.mov", AssetType::footage, film, "new");
        m_processor->processItems({item});
        ConflictDialog* dialog = waitForDialog<ConflictDialog>();
        ASSERT_NE(dialog, nullptr);
        test.prepare(item);
        answer(dialog, ConflictResolution::overwrite);
        ASSERT_TRUE(waitFor([&] { return entry(item.id)->status == test.expectedStatus; }));
        ASSERT_TRUE(waitUntilIdle());
        ItemMover::setCopyFailureForTesting(-1);
        // In the failing cases the old file must still be whole: it may not be given up before the
        // new one has arrived.
        EXPECT_EQ(readAll(placed), test.expectedAtDestination);
        EXPECT_EQ(QFile::exists(item.path), test.sourceRemains);
        // Neither a partial copy nor the old file set aside under a hidden name may remain,
        // whether the overwrite worked or failed.
        EXPECT_TRUE(hiddenEntries(folder).isEmpty()) << hiddenEntries(folder).join(' ').toStdString();
        if (test.expectedStatus == ItemStatus::failed) {
            EXPECT_FALSE(entry(item.id)->failureReason.value_or("").isEmpty());
            if (test.sourceRemains)  // a copy the disk refused says why, in the interface language
                EXPECT_EQ(entry(item.id)->failureReason,
                          Localization::shared().format("status.failed.move_failed_because %@", {systemErrorText(EIO)}));
            // A failure after an answered question is reported under its own context, apart from
            // the file_processing of an item that fails within the batch.
            EXPECT_EQ(std::get<QString>(events("error_occurred", 1).last().eventData.value("context")),
                      "file_processing_resolved");
        }
        m_state->setQueuedItems({});
    }
    // A successful answer celebrates at once.
    EXPECT_GE(m_petals, 2);
}

TEST_F(QueueProcessorTest, UnknownRootAnswers) {
    // The only listed root is a folder the project does not lie in, so each item for the project
    // leads to the question.
    startQueue({m_home.path() + "/Elsewhere"});
    const ProjectInfo film = folderProject("Film");

    // Add the root: asked for both items of the project, the root is stored once.
    const DownloadItem a = queuedFile("a.mov", AssetType::footage, film);
    const DownloadItem b = queuedFile("b.mov", AssetType::footage, film);
    m_processor->processItems({a, b});
    ASSERT_NE(waitForDialog<UnknownRootDialog>(2), nullptr);
    // The loop runs over a list taken once at its start, so closing a dialog inside it does not
    // disturb the iteration.
    for (UnknownRootDialog* dialog : openDialogs<UnknownRootDialog>()) {
        EXPECT_EQ(dialog->suggestion(), work());  // the folder that holds the project's folder
        dialog->proceedButton()->click();
    }
    ASSERT_TRUE(waitFor([&] { return entry(a.id)->status == ItemStatus::completed && entry(b.id)->status == ItemStatus::completed; }));
    ASSERT_TRUE(waitUntilIdle());
    // Both dialogs were answered with the box checked. Comparing the whole list shows that the
    // second answer did not add the same root again.
    EXPECT_EQ(storedConfig()->projectRoots, (QStringList{m_home.path() + "/Elsewhere", work()}));
    EXPECT_EQ(m_petals, 2);

    // Without adding it: the same item is not asked again, its sibling is.
    Config config = m_state->config();
    // Takes the root just added away again, which makes the project unknown for the items that
    // follow.
    config.projectRoots = {m_home.path() + "/Elsewhere"};
    m_state->setConfig(config);
    const DownloadItem c = queuedFile("c.mov", AssetType::footage, film);
    m_processor->processItems({c});
    UnknownRootDialog* dialog = waitForDialog<UnknownRootDialog>();
    ASSERT_NE(dialog, nullptr);
    // The box starts out checked, so one click clears it and the project is accepted without its
    // root being stored.
    dialog->addRootBox()->click();
    dialog->proceedButton()->click();
    ASSERT_TRUE(waitFor([&] { return entry(c.id)->status == ItemStatus::completed; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(m_state->config().projectRoots, QStringList{m_home.path() + "/Elsewhere"});
    // The same entry, with the same id, is queued again: the earlier answer holds for this item
    // and not for its project, which is why the new item d is asked about.
    m_state->updateQueuedItem(c.id, [](DownloadItem& i) { i.status = ItemStatus::queued; i.targetPath.reset(); });
    // The first placement moved the file away, so the download has to exist again.
    writeFile(c.path, "again");
    const DownloadItem d = queuedFile("d.mov", AssetType::footage, film);
    m_processor->processItems({*entry(c.id), d});
    ASSERT_NE(waitForDialog<UnknownRootDialog>(), nullptr);
    // The batch has gone through both items by then and only questions are left open, so the count
    // that follows is final.
    ASSERT_TRUE(waitFor([&] { return !m_processor->isBusy(); }));
    EXPECT_EQ(openDialogs<UnknownRootDialog>().size(), 1);  // only d asks
    // c went on to the conflict check: its name is taken by its own earlier placement.
    ConflictDialog* conflict = waitForDialog<ConflictDialog>();
    ASSERT_NE(conflict, nullptr);
    conflict->cancelButton()->click();

    // Cancel: skipped, roots untouched.
    openDialogs<UnknownRootDialog>().first()->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return entry(d.id)->status == ItemStatus::skipped; }));
    EXPECT_TRUE(QFile::exists(d.path));
    EXPECT_EQ(std::get<QString>(events("file_skipped", 2).last().eventData.value("reason")), "unknown_root_cancel");
    EXPECT_EQ(m_state->config().projectRoots, QStringList{m_home.path() + "/Elsewhere"});
}

// Closing the window is not an answer: the item stays queued and free for a later batch, whereas
// the Cancel button marks it as skipped.
TEST_F(QueueProcessorTest, AQuestionClosedUnansweredLetsTheItemGo) {
    startQueue({m_home.path() + "/Elsewhere"});
    const ProjectInfo film = folderProject("Film");
    const DownloadItem item = queuedFile("a.mov", AssetType::footage, film);
    m_processor->processItems({item});
    UnknownRootDialog* dialog = waitForDialog<UnknownRootDialog>();
    ASSERT_NE(dialog, nullptr);
    // The claim is held for as long as the question is open, which keeps another batch from taking
    // the same item.
    EXPECT_TRUE(m_state->isItemClaimed(item.id));
    dialog->window()->close();
    // Checked without a wait: the claim has to be gone by the time close returns.
    EXPECT_FALSE(m_state->isItemClaimed(item.id));
    EXPECT_EQ(entry(item.id)->status, ItemStatus::queued);
    EXPECT_TRUE(QFile::exists(item.path));
}

// Processing closes the tray's popover; without a tray the popover is the program's only window,
// which stays open (hidden, the program would look quit) and shows the rows completed.
TEST_F(QueueProcessorTest, ProcessAllFromThePopoverPlacesSkippedItemsToo) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        m_controller = std::make_unique<StatusBarController>(m_context, std::make_unique<StatusItem>(tray));
        QList<DownloadItem> items;
        for (const char* name : {"a.mov", "b.mov", "c.mov"})
            items.append(queuedFile((tray ? "tray-" : "window-") + QString::fromLatin1(name), AssetType::footage, film));
        // Two of the three start as skipped; approving all from the popover must place them like
        // the one still queued.
        for (int i = 0; i < 2; ++i)
            m_state->updateQueuedItem(items[i].id, [](DownloadItem& it) { it.status = ItemStatus::skipped; });
        QueueView* queue = showQueue();
        ASSERT_NE(queue, nullptr);
        bool finished = false;
        // Connected before the click so that the signal cannot be missed. The lambda holds a
        // reference to a local of this round, so it is disconnected before that variable goes
        // away.
        const auto connection =
            QObject::connect(m_processor.get(), &QueueProcessor::batchFinished, [&] { finished = true; });
        queue->processAllButton()->click();
        // Checked right after the click, while the batch may still be running: the popover closes
        // on approval, not at the end of the batch.
        EXPECT_EQ(m_controller->isShown(), !tray);
        ASSERT_TRUE(waitFor([&] { return finished; }));
        QObject::disconnect(connection);
        ASSERT_TRUE(waitUntilIdle());
        for (const DownloadItem& item : items) {
            ASSERT_NE(entry(item.id), nullptr);
            EXPECT_EQ(entry(item.id)->status, ItemStatus::completed);
            EXPECT_FALSE(QFile::exists(item.path));
        }
        EXPECT_EQ(m_controller->isShown(), !tray) << "the window is still there once the files are placed";
        if (!tray) {
            QApplication::processEvents();
            m_controller->popover().grab().save(screensFolder() + "/popover-processed-without-tray.png");
        }
        // Closed, and its clearing done, before the next round's rows are set up.
        m_controller->hidePopover();
        QCoreApplication::sendPostedEvents();
        m_state->setQueuedItems({});
    }
}

TEST_F(QueueProcessorTest, OverlappingBatchesPlaceEachFileOnce) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    QList<DownloadItem> items;
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) items.append(queuedFile(name, AssetType::footage, film));
    // Starts the first batch without waiting; the same items are then handed over again before the
    // test has seen any of them finish.
    m_processor->processItems(items);
    ASSERT_TRUE(processAndWait(items));
    for (const DownloadItem& item : items) EXPECT_EQ(entry(item.id)->status, ItemStatus::completed);
    // One move for each item shows that the second batch left alone what the first had already
    // taken.
    for (const DownloadItem& item : items) EXPECT_EQ(movesOf(item.id).size(), 1);
    EXPECT_TRUE(events("import_failed").isEmpty());

    // A completed item in a later batch is passed over, not asked about.
    const DownloadItem next = queuedFile("d.mov", AssetType::footage, film);
    // The first item's file has long left Downloads. Were the completed entry processed again, it
    // would end in a failure or a question instead of being passed over.
    ASSERT_TRUE(processAndWait({*entry(items[0].id), next}));
    EXPECT_TRUE(openDialogs<ConflictDialog>().isEmpty());
    EXPECT_EQ(entry(next.id)->status, ItemStatus::completed);
    EXPECT_EQ(movesOf(items[0].id).size(), 1);
    EXPECT_EQ(movesOf(next.id).size(), 1);
}

TEST_F(QueueProcessorTest, EditsDuringABatchAreReadAtTheirTurn) {
    HoldingSink sink;
    startQueue({work()});
    FileProcessor::Dependencies dependencies;
    dependencies.settings = m_state->settingsSource();
    dependencies.jobs = &sink;
    dependencies.history = m_history.get();
    // The processor made below is a member of the fixture and keeps a pointer to this local and,
    // through it, to the sink. The queue must therefore be idle before the test returns.
    const FileProcessor holding(dependencies);
    QueueProcessor::Dependencies processorDependencies;
    processorDependencies.appState = m_state.get();
    processorDependencies.fileProcessor = &holding;
    processorDependencies.closePopover = [] {};
    processorDependencies.reveal = [](const QStringList&) {};
    processorDependencies.playPetals = [] {};
    m_processor = std::make_unique<QueueProcessor>(processorDependencies);
    // The popover's views talk to this test's processor, not to the one it replaced.
    m_context.queueProcessor = m_processor.get();
    m_controller = std::make_unique<StatusBarController>(m_context, std::make_unique<StatusItem>(false));

    const ProjectInfo film = folderProject("Film");
    ASSERT_EQ(premiereHeartbeat(film.projectPath), 200);  // every placement hands on a job, and waits there
    const DownloadItem a = queuedFile("a.mov", AssetType::footage, film);
    const DownloadItem b = queuedFile("b.mov", AssetType::footage, film);
    const DownloadItem c = queuedFile("c.mov", AssetType::footage, film);
    const DownloadItem d = queuedFile("d.mov", AssetType::footage, film);
    m_processor->processItems({a, b, c, d});

    // Items are placed one after another, so the first arrival is a. While it is held, the others
    // have not had their turn and can still be changed.
    ASSERT_TRUE(waitFor([&] { return sink.entered.tryAcquire(); }));  // a is moved, its job not yet handed on
    // This edit comes too late for the placement: a has already been moved as footage, and its
    // record has to say so.
    m_state->updateQueuedItem(a.id, [](DownloadItem& i) { i.predictedType = AssetType::graphic; });
    m_state->updateQueuedItem(b.id, [](DownloadItem& i) { i.predictedType = AssetType::graphic; });
    // Removed while waiting. The processor looks the entry up at its turn, finds none and leaves
    // the file alone, so the third arrival below is d.
    m_state->removeQueuedItems({c.id});
    sink.proceed.release();

    ASSERT_TRUE(waitFor([&] { return sink.entered.tryAcquire(); }));  // b
    sink.proceed.release();
    ASSERT_TRUE(waitFor([&] { return sink.entered.tryAcquire(); }));  // d, cleared while it moves
    m_state->removeQueuedItems({d.id});
    sink.proceed.release();
    ASSERT_TRUE(waitUntilIdle());

    const QList<HistoryItem> records = history();
    // Records for a, b and d. Clearing d in the middle of its move does not lose its record,
    // because the file did land in the project.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].filename, "a.mov");
    EXPECT_EQ(records[0].assetType, AssetType::footage);  // the edit came after a had moved
    EXPECT_EQ(records[1].filename, "b.mov");
    EXPECT_EQ(records[1].assetType, AssetType::graphic);  // edited before its turn: filed as a graphic
    EXPECT_TRUE(records[1].destinationPath->contains("Graphics") || records[1].destinationPath->contains("Visuals"))
        << records[1].destinationPath->toStdString();
    EXPECT_EQ(records[2].filename, "d.mov");
    EXPECT_EQ(records[2].status, ItemStatus::completed);
    EXPECT_TRUE(QFile::exists(c.path));  // deleted before its turn: not moved
    EXPECT_EQ(events("file_imported", 2).size(), 2);  // d's entry was gone: its record only
}

TEST_F(QueueProcessorTest, AUserSubfolderIsOnePlainFolderBelowTheTypesFolder) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    // The expected part ends in a slash, or is empty, so that the file's name can be appended to
    // it directly.
    struct Case {
        const char* subfolder;
        FolderStructurePreset preset;
        std::optional<QString> expected;  // relative to the project; none: the item fails
    };
    // The subfolder goes below the folder of the type. A name that would climb out is refused with
    // a failure and not rewritten into an allowed one. With the flat preset there are no folders
    // to go below, so the subfolder is ignored and the file lies in the project's own folder.
    const QList<Case> cases{
        {"Drone", FolderStructurePreset::standard, QStringLiteral("02_Footage/Drone/")},
        {"../Escape", FolderStructurePreset::standard, std::nullopt},
        {"Drone", FolderStructurePreset::flat, QStringLiteral("")},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.subfolder);
        Config config = m_state->config();
        config.folderStructurePreset = test.preset;
        m_state->setConfig(config);
        const QString name = QString("shot%1.mov").arg(++n);
        const DownloadItem item = queuedFile(name, AssetType::footage, film);
        m_state->updateQueuedItem(item.id, [&](DownloadItem& i) { i.targetSubfolder = QString(test.subfolder); });
        // The entry is read again because the subfolder was set after the local copy was made.
        ASSERT_TRUE(processAndWait({*entry(item.id)}));
        if (!test.expected) {
            EXPECT_EQ(entry(item.id)->status, ItemStatus::failed);
            // The decider's own reason, naming the refused name.
            EXPECT_TRUE(entry(item.id)->failureReason.value_or("").contains("../Escape"));
            EXPECT_TRUE(QFile::exists(item.path));
            EXPECT_FALSE(QFileInfo::exists(film.projectPath + "/02_Footage/../Escape"));
            continue;
        }
        EXPECT_EQ(entry(item.id)->status, ItemStatus::completed);
        // For the first case this is the project's path, then 02_Footage/Drone/, then shot1.mov;
        // for the flat one the path is followed directly by shot3.mov.
        EXPECT_EQ(entry(item.id)->targetPath, film.projectPath + "/" + *test.expected + name);
    }
}

// The answer continues with the entry as it is when the answer comes, not as it was when the
// question opened. The destination is therefore worked out anew, and a conflict found earlier may
// no longer exist.
TEST_F(QueueProcessorTest, ACorrectionMadeWhileAQuestionIsOpenIsWhereTheAnswerGoesOn) {
    startQueue({m_home.path() + "/Elsewhere"});
    const ProjectInfo film = folderProject("Film");
    QueueItemEditor editor(*m_state);  // what the row writes with
    const QString graphics = film.projectPath + "/04_Graphics/";  // the program's own structure

    // The project lies outside the roots: while that question is open the user makes it a graphic.
    const DownloadItem outside = queuedFile("title.mov", AssetType::footage, film);
    m_processor->processItems({outside});
    UnknownRootDialog* unknownRoot = waitForDialog<UnknownRootDialog>();
    ASSERT_NE(unknownRoot, nullptr);
    // The dialog is still open here, and the item was sent into the batch as footage.
    editor.chooseType(outside.id, AssetType::graphic);
    unknownRoot->proceedButton()->click();
    ASSERT_TRUE(waitFor([&] { return entry(outside.id)->status == ItemStatus::completed; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(entry(outside.id)->predictedType, AssetType::graphic);
    EXPECT_EQ(entry(outside.id)->targetPath, graphics + "title.mov");
    EXPECT_TRUE(QFile::exists(graphics + "title.mov"));
    EXPECT_EQ(history().last().assetType, AssetType::graphic);

    // The name is taken among the footage: while that question is open it becomes a graphic too,
    // where nothing has the name. The answer files it there, under its own name.
    writeFile(film.projectPath + "/02_Footage/logo.mov", "old");
    const DownloadItem taken = queuedFile("logo.mov", AssetType::footage, film, "new");
    m_processor->processItems({taken});
    ConflictDialog* conflict = waitForDialog<ConflictDialog>();
    ASSERT_NE(conflict, nullptr);
    editor.chooseType(taken.id, AssetType::graphic);
    // A numbered name is asked for, but the name is free among the graphics, so the file keeps it
    // and nothing is added beside the footage.
    answer(conflict, ConflictResolution::version);
    ASSERT_TRUE(waitFor([&] { return entry(taken.id)->status == ItemStatus::completed; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(entry(taken.id)->predictedType, AssetType::graphic);
    EXPECT_EQ(readAll(graphics + "logo.mov"), "new");
    EXPECT_EQ(readAll(film.projectPath + "/02_Footage/logo.mov"), "old");
    EXPECT_FALSE(QFile::exists(film.projectPath + "/02_Footage/logo_v2.mov"));
    EXPECT_EQ(history().last().assetType, AssetType::graphic);
}

TEST_F(QueueProcessorTest, AnArchiveIsRecordedAsTheFolderItWasExtractedInto) {
    startQueue({work()});
    const ProjectInfo film = folderProject("Film");
    QDir().mkpath(film.projectPath + "/02_Footage/Pack");  // the archive's name is taken: a numbered folder
    // Real archive bytes with two files inside, as the item is extracted into a folder and not
    // filed as the zip itself.
    const DownloadItem archive = queuedFile("Pack.zip", AssetType::footage, film,
                                            makeZip({{"a.mov", "a"}, {"b.mov", "b"}}));
    ASSERT_TRUE(processAndWait({archive}));
    // A taken folder name is settled here without a question, by a plain number starting at 1,
    // unlike the _v2 that a version answer gives.
    const QString folder = film.projectPath + "/02_Footage/Pack_1";
    ASSERT_EQ(entry(archive.id)->status, ItemStatus::completed);
    EXPECT_EQ(entry(archive.id)->targetPath, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(history().last().destinationPath, folder);
    EXPECT_EQ(m_revealed.value(0), QStringList{folder});  // the file manager shows what was made
}

// A row's line is where its file goes now: asked again when the settings change, when an earlier
// item made folders, when the project gains a folder while the row waits. Read before the change;
// the file lands where it then says.
TEST_F(QueueProcessorTest, EveryLineTellsWhereTheFileGoesAfterWhatItDependsOnChanged) {
    startQueue({work()});
    QueueItemEditor editor(*m_state);
    // Builds a project with just the folders named, because the folders already present help
    // decide where a file goes. Each case has a project of its own, so one case's placements do
    // not affect another's destinations.
    const auto project = [this](const QString& name, const QStringList& folders) {
        ProjectInfo info;
        info.id = QUuid::createUuid();
        info.name = name;
        info.rootPath = work();
        info.projectPath = work() + "/" + name;
        QDir().mkpath(info.projectPath);
        for (const QString& folder : folders) QDir().mkpath(info.projectPath + "/" + folder);
        return info;
    };
    // Empty both when the entry is gone and when its line has not been worked out yet, so the
    // waits below go on in either case.
    const auto line = [this](const QUuid& id) { return entry(id) ? entry(id)->previewPath.value_or("") : QString(); };

    const struct Case {
        const char* name;
        QStringList folders;
        AssetType type;
        std::function<void(DownloadItem&)> labels;
        // Made before the change; the earlier item of a batch.
        std::optional<AssetType> earlier;
        std::function<void(const ProjectInfo&)> change;
        QString before;  // below the project's name
        QString after;
    } cases[] = {
        {"MusicMode", {"03_Audio"}, AssetType::music,
         [](DownloadItem& i) { i.predictedMood = "Happy"; i.predictedGenre = "Rock"; }, std::nullopt,
         [this](const ProjectInfo&) { m_state->update([](Config& config) { config.musicClassification = MusicMode::genre; }); },
         "03_Audio → Mood → Happy", "03_Audio → Genre → Rock"},
        {"SfxSwitch", {"03_Audio"}, AssetType::sfx, [](DownloadItem& i) { i.predictedSfxCategory = "Impacts"; },
         std::nullopt, [this](const ProjectInfo&) { m_state->update([](Config& config) { config.useSfxSubfolders = false; }); },
         "04_SFX → Impacts", "04_SFX"},
        {"FolderMadeByHand", {"03_Audio"}, AssetType::footage, [](DownloadItem&) {}, std::nullopt,
         [this](const ProjectInfo& p) {
             QDir().mkpath(p.projectPath + "/Raw");
             showQueue();  // looked at again
         },
         "Footage", "Raw"},
        // The stock footage made before it is never the camera clip's folder.
        {"EarlierItem", {"03_Audio"}, AssetType::footage, [](DownloadItem&) {}, AssetType::stockFootage,
         [](const ProjectInfo&) {}, "Footage", "Footage"},
    };
    // A setting changed by one case stays changed for those after it. The order is therefore free
    // of trouble only as long as no later case files a type that the setting governs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectInfo film = project(c.name, c.folders);
        std::optional<DownloadItem> earlier;
        // Only queued here and processed after the first reading of the line, so that filing it is
        // itself the change in that case.
        if (c.earlier) earlier = queuedFile(QString(c.name) + "-earlier.mov", *c.earlier, film);
        const DownloadItem item = queuedFile(QString(c.name) + ".wav", AssetType::unknown, film, c.name);
        // The labels come first and the type is chosen through the editor afterwards, as a user
        // would, so the line is worked out with both in place.
        m_state->updateQueuedItem(item.id, c.labels);
        editor.chooseType(item.id, c.type);
        const QString before = QString(c.name) + " → " + c.before;
        // The line is worked out some time after the edit. Seeing the old destination first proves
        // that the later one comes from the change.
        ASSERT_TRUE(waitFor([&] { return line(item.id) == before; })) << line(item.id).toStdString();

        c.change(film);
        if (earlier) ASSERT_TRUE(processAndWait({*earlier}));
        const QString after = QString(c.name) + " → " + c.after;
        EXPECT_TRUE(waitFor([&] { return line(item.id) == after; })) << line(item.id).toStdString();

        ASSERT_TRUE(processAndWait({*entry(item.id)}));
        ASSERT_NE(entry(item.id), nullptr);
        EXPECT_EQ(entry(item.id)->status, ItemStatus::completed);
        // The file must land where the line said. The path is built from that text with its arrows
        // turned into slashes: Genre → Rock below 03_Audio becomes 03_Audio/Genre/Rock, followed
        // by the file's name.
        QString landed = film.projectPath + "/" + c.after + "/" + c.name + ".wav";
        landed.replace(" → ", "/");
        EXPECT_EQ(readAll(landed), c.name);
    }
}

// A download whose name a FAT32, exFAT or NTFS disk cannot hold lands there under the name the disk
// can hold, instead of failing after the approval with the system's reason.
TEST_F(QueueProcessorTest, ADownloadIsFiledOntoEachDiskUnderANameItCanHold) {
    QStringList roots{work()};
    // The disks stay mounted for as long as this list lives, so it must outlast the queue's work
    // below. Where none could be mounted, the loop over them has nothing to do and only the local
    // part is checked.
    const std::list<ImageMount> disks = ImageMount::mountAll(roots);
    startQueue(roots);
    // Each character the disk refuses becomes one underscore. A reserved device name gets an
    // underscore after its first part, whatever its letter case, so Prn.Kick.wav becomes
    // Prn_.Kick.wav. In the first name 4 + 247 + 4 bytes make 255; the added underscore takes one,
    // so a letter is dropped and 5 + 246 + 4 is 255 again.
    const struct {
        QString download;
        QString placed;
    } names[] = {// 255 bytes as downloaded, one more once the device name takes its "_".
                 {"NUL." + QString(247, u'b') + ".wav", "NUL_." + QString(246, u'b') + ".wav"},
                 {"Mix: Final?.wav", "Mix_ Final_.wav"},
                 {"Take <2> | \"alt\".wav", "Take _2_ _ _alt_.wav"},
                 {"AUX.wav", "AUX_.wav"},
                 {"con.mp3", "con_.mp3"},
                 {"Prn.Kick.wav", "Prn_.Kick.wav"}};
    // The first root is the ordinary projects folder of the home, whose disk can hold these names;
    // it gets its own check at the end.
    for (const QString& root : roots.mid(1)) {
        SCOPED_TRACE(root.toStdString());
        ProjectInfo film;
        film.id = QUuid::createUuid();
        film.name = "Film";
        film.rootPath = root;
        film.projectPath = root + "/Film";
        ASSERT_TRUE(QDir().mkpath(film.projectPath + "/03_Audio"));
        for (const auto& name : names) {
            const DownloadItem item = queuedFile(name.download, AssetType::sfx, film, "boom");
            // A site's category names the folder as the disk can hold it, on the line as in the placement.
            m_state->updateQueuedItem(item.id, [](DownloadItem& i) { i.predictedSfxCategory = "Hits: Big?"; });
            // The category was written straight to the entry and not through the row's editor, so
            // the line is asked for anew.
            m_state->requestDestinationRefresh();
            EXPECT_TRUE(waitFor([&] { return entry(item.id)->previewPath == "Film \u2192 04_SFX \u2192 Hits_ Big_"; }))
                << entry(item.id)->previewPath.value_or("").toStdString();
            ASSERT_TRUE(processAndWait({*entry(item.id)}));
            ASSERT_NE(entry(item.id), nullptr);
            EXPECT_EQ(entry(item.id)->status, ItemStatus::completed) << entry(item.id)->failureReason.value_or("").toStdString();
            const QString placed = entry(item.id)->targetPath.value_or(QString());
            // Judged by the recorded path, which has to carry the changed name; the content is
            // then read back through that same path.
            EXPECT_EQ(QFileInfo(placed).fileName(), name.placed);
            EXPECT_EQ(QFileInfo(placed).path(), film.projectPath + "/04_SFX/Hits_ Big_");
            EXPECT_EQ(readAll(placed), "boom");
            EXPECT_FALSE(QFile::exists(item.path));
        }
    }
    // A disk that holds the name keeps it.
    const ProjectInfo local = folderProject("Local");
    // The same download and category as on the other disks, so any difference in the result comes
    // from the disk alone.
    const DownloadItem item = queuedFile("Mix: Final?.wav", AssetType::sfx, local, "boom");
    m_state->updateQueuedItem(item.id, [](DownloadItem& i) { i.predictedSfxCategory = "Hits: Big?"; });
    ASSERT_TRUE(processAndWait({*entry(item.id)}));
    EXPECT_EQ(QFileInfo(entry(item.id)->targetPath.value_or(QString())).fileName(), "Mix: Final?.wav");
    EXPECT_EQ(QFileInfo(entry(item.id)->targetPath.value_or(QString())).path(), local.projectPath + "/03_Audio/02_SFX/Hits: Big?");
}
