/*
 * Checks a folder watcher from the outside: the tests put files in a temporary folder, then read
 * the jobs queued on the fixture's server and the statuses its callback recorded. The first test
 * pins fileKey to an independently computed digest, and later ones use fileKey as the expected
 * value in pendingHashes. makeWatcher has to run before start, watchFootage or a forced pass, as
 * there is no watcher until then. What must happen is awaited with waitFor; what must not happen
 * gets a quietPeriod in which to show itself, so that a second job for the same file is caught.
 */
#include "FolderSyncWatcherFixture.h"

#include "core/JsonValues.h"
#include "foldersync/FileKey.h"
#include "jobserver/JobServer.h"

#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace kestrune::test {
namespace {

// Asks the command-line tool for the digest, so the expected value does not come from the code
// under test. If the tool cannot be started the result is empty and the comparison fails.
QString sha256sum(const QByteArray& text) {
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {});
    process.waitForStarted();
    process.write(text);
    // The tool prints its digest only at the end of its input; without this the wait below would
    // run into its timeout.
    process.closeWriteChannel();
    process.waitForFinished();
    // The first 64 characters are the digest in hex; the file name column and the line break after
    // it are dropped.
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

void setMtime(const QString& path, qint64 seconds, qint64 nanoseconds) {
    // The first entry is the access time, the second the modification time; both are set to the
    // same moment.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// The key is the SHA-256 of name, size and modification time joined by underscores. The folder is
// not part of it, so the same name, size and time in another folder give the same key.
TEST(FileKeyTest, MatchesTheDigestOfNameSizeAndTime) {
    QTemporaryDir dir;
    const QString path = writeFile(dir.path() + "/clip.mov", QByteArray(100, 'x'));
    // The fraction loses its trailing zeros but keeps at least one digit: 250000000 ns after
    // second 5 reads 5.25, and a whole second 7 reads 7.0. The 100 is the size of the file written
    // above.
    const struct {
        qint64 seconds, nanoseconds;
        const char* text;
    } cases[] = {
        {5, 250000000, "clip.mov_100_5.25"},
        {7, 0, "clip.mov_100_7.0"},
        {1700000000, 0, "clip.mov_100_1700000000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setMtime(path, c.seconds, c.nanoseconds);
        EXPECT_EQ(fileKey(path), sha256sum(c.text));
    }
    EXPECT_EQ(fileKey(dir.path() + "/gone.mov"), dir.path() + "/gone.mov") << "no stat: the path itself";
}

TEST_F(FolderSyncWatcherTest, ACopyOfTwentyFilesBecomesOneJob) {
    makeWatcher();
    QDir().mkpath(dir.path() + "/Footage");
    const FolderSync sync = addSync(dir.path() + "/Footage");
    start(sync);
    // Drops what the first pass reported, so that the statuses counted below belong to the batch
    // alone.
    statuses.clear();
    for (int i = 0; i < 20; ++i) writeFile(dir.path() + QStringLiteral("/Footage/clip%1.mov").arg(i), "frames");

    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }));
    // The first job may not be the last: a batch split in two would show its second job in this
    // time.
    quietPeriod();
    ASSERT_EQ(jobs().size(), 1);
    const JobRequest job = jobs().first();
    EXPECT_EQ(job.files.size(), 20);
    ASSERT_EQ(job.pendingHashes.size(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(job.pendingHashes[i], fileKey(job.files[i])) << "keys index for index";
    // The sync was added without a bin root, so the bin takes the folder's own name.
    EXPECT_EQ(job.premiereBinPath, "Footage");
    EXPECT_EQ(job.finderTargetDir, sync.folderPath);
    EXPECT_EQ(job.syncId, sync.id);
    EXPECT_EQ(job.nleType, NLEType::premiere);
    // A batch found by the live watch reports twice, at the import and at the end, with no status
    // for each file as a full pass gives.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0].second, FolderSyncStatus::importing(0.5, 20));
    EXPECT_EQ(statuses[1].second, FolderSyncStatus::completed(20));
}

TEST_F(FolderSyncWatcherTest, OnlyNewVisibleMediaFilesReachJobs) {
    makeWatcher();
    const QString root = dir.path() + "/Footage";
    QDir().mkpath(root);
    const QString leaving = writeFile(root + "/leaving.mov", "x");
    FolderSync sync = addSync(root, "Promo/Rushes");
    // addSync has already stored its copy in the settings, so this key exists only in the struct
    // that start hands to the watcher.
    sync.syncedFileHashes = {fileKey(leaving)};  // imported before
    start(sync);
    // No extra wait is needed here: start returns only after the first pass has reported its end.
    ASSERT_TRUE(jobs().isEmpty());

    writeFile(root + "/.x.mov", "x");
    // A folder with a clip's name must not be taken for a clip.
    QDir().mkpath(root + "/a.mov");
    writeFile(root + "/a.txt", "x");
    writeFile(root + "/noext", "x");
    // The extension counts whatever its case, so this one has to be sent.
    writeFile(root + "/CLIP.MOV", "x");
    QDir().rename(root + "/leaving.mov", dir.path() + "/left.mov");
    QDir().mkpath(root + "/.hidden");
    writeFile(root + "/.hidden/x.mov", "x");
    {
        // The closing brace destroys the QFile and so closes it; a file still open for writing
        // would be held back.
        QFile once(root + "/once.wav");
        once.open(QIODevice::WriteOnly);
        once.write("pcm");
    }  // created, then written and closed: two reports, one file
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }));
    quietPeriod();
    QList<JobRequest> all = jobs();
    ASSERT_EQ(all.size(), 1);
    // The x.mov here is the one inside .hidden: a file reported live is sent even from a hidden
    // folder, while .x.mov, hidden by its own name, is not.
    EXPECT_EQ(names(all.last().files), (QStringList{"CLIP.MOV", "once.wav", "x.mov"}));
    EXPECT_EQ(all.last().premiereBinPath, "Promo/Rushes") << "sub-folder files share the bin root";

    // A saved new version is a new file; the known one is not queued again.
    const QString clip = root + "/CLIP.MOV";
    // The key is computed from the file on disk, so the old one has to be taken before the
    // rewrite. The size goes from 1 to 20 bytes, which changes the key even if the time did not.
    const QString oldKey = fileKey(clip);
    writeFile(clip, "a longer new version");
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 2; }));
    EXPECT_EQ(jobs().last().files, QStringList{clip});
    EXPECT_NE(jobs().last().pendingHashes.first(), oldKey);

    // A full pass never enters the hidden folder.
    statuses.clear();
    bool done = false;
    watcher->forceFullSync(sync, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Both files were queued before and are sent again, since a forced pass does not skip known
    // ones. The x.mov from .hidden is absent this time.
    EXPECT_EQ(names(jobs().last().files), (QStringList{"CLIP.MOV", "once.wav"}));
}

// A synced folder on a network disk: what the disk keeps beside the clips (its thumbnails of each
// clip, its recycle bin, its snapshots) is never imported, whether found by a pass or as it comes.
TEST_F(FolderSyncWatcherTest, WhatANetworkDiskKeepsBesideTheClipsIsNeverImported) {
    makeWatcher();
    const QString root = dir.path() + "/A-cam";
    // The last path is the counter-example: an ordinary folder whose name merely resembles a
    // recycle bin, so its clip must get through.
    for (const char* path : {"Day 1/C0001.MP4", "@eaDir/C0001.MP4/SYNOVIDEO_VIDEO_SCREENSHOT.jpg",
                             "Day 1/@eaDir/C0002.MP4/SYNOPHOTO_THUMB_M.jpg", "#recycle/C0000.MP4",
                             "#snapshot/GMT+01_2024-05-01/Day 1/C0001.MP4", "Recycled takes/C0003.MP4"})
        writeFile(root + "/" + path, "x");
    const FolderSync sync = addSync(root, "A-cam");
    bool done = false;
    // No watch has been started yet, so whatever this pass sends was found by the walk alone.
    watcher->forceFullSync(sync, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_FALSE(jobs().isEmpty());
    // C0001.MP4 also exists under #snapshot; its single entry here shows that the snapshot's copy
    // was left out.
    EXPECT_EQ(names(jobs().last().files), (QStringList{"C0001.MP4", "C0003.MP4"}));

    start(sync);
    // Counted after start, so that jobs queued by the watch's first pass do not mix with those of
    // the files written next.
    const qsizetype before = jobs().size();
    writeFile(root + "/@eaDir/C0004.MP4/SYNOVIDEO_VIDEO_SCREENSHOT.jpg", "x");
    writeFile(root + "/#recycle/C0001.MP4", "x");
    // Day 2 is new as well, so the clip arrives together with its folder and must still be
    // noticed.
    writeFile(root + "/Day 2/C0004.MP4", "x");
    ASSERT_TRUE(waitFor([&] { return jobs().size() > before; }));
    quietPeriod();
    QStringList sent;
    // Gathers every job since the count, as the check is about which files went out and not about
    // how many jobs carried them.
    for (qsizetype i = before; i < jobs().size(); ++i) sent += names(jobs()[i].files);
    EXPECT_EQ(sent, QStringList{"C0004.MP4"});
}

TEST_F(FolderSyncWatcherTest, FullPassReportsEachFileAndKeepsTheRootForSubFolders) {
    makeWatcher();
    const QString root = dir.path() + "/Footage";
    QDir().mkpath(root + "/Day 1");
    writeFile(root + "/a.mov", "x");
    writeFile(root + "/b.wav", "x");
    writeFile(root + "/Day 1/c.mp4", "x");
    for (const QString& binRoot : {QString(), QStringLiteral("Cuts/A")}) {
        SCOPED_TRACE(binRoot.toStdString());
        statuses.clear();
        const FolderSync sync = addSync(root, binRoot);
        bool done = false;
        watcher->forceFullSync(sync, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        // Three files give five statuses: one for each file, one for the import and one for the
        // end.
        ASSERT_EQ(statuses.size(), 5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(statuses[i].second.kind, FolderSyncStatus::Kind::syncing);
            // The files share the first 0.8 of the progress: with three of them it goes 0.267,
            // 0.533, 0.8, and the import then shows 0.9.
            EXPECT_DOUBLE_EQ(statuses[i].second.progress, (i + 1) / 3.0 * 0.8);
        }
        // One bin serves the whole pass, including c.mp4 from Day 1; the sub-folder adds nothing
        // to the bin's path.
        const QString bin = binRoot.isEmpty() ? QStringLiteral("Footage") : binRoot;
        EXPECT_EQ(statuses[3].second, FolderSyncStatus::importingInto(0.9, bin, 3));
        EXPECT_EQ(statuses[4].second, FolderSyncStatus::completed(3));
        EXPECT_EQ(jobs().last().premiereBinPath, bin);
    }

    QDir().mkpath(dir.path() + "/Empty");
    const struct {
        QString folder;
        FolderSyncStatus expected;
    } ends[] = {{dir.path() + "/Empty", FolderSyncStatus::completed(0)},
                {dir.path() + "/Missing", FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable)}};
    // An empty folder is a success with zero files, a missing one an error. Both give a single
    // status, and both call the callback, so a caller waiting on it is not left hanging.
    for (const auto& end : ends) {
        statuses.clear();
        bool done = false;
        watcher->forceFullSync(addSync(end.folder), [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_EQ(statuses[0].second, end.expected);
    }
}

TEST_F(FolderSyncWatcherTest, FilesAreQueuedOnlyOnceTheirSizeHoldsStill) {
    makeWatcher({150, 100, 150});
    const QString root = dir.path() + "/Footage";
    QDir().mkpath(root);
    const FolderSync sync = addSync(root);
    start(sync);

    // One writer, chunks over far more than the batch delay: no look may catch it half-written.
    const QString growing = root + "/long.mov";
    QFile out(growing);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (int chunk = 0; chunk < 12; ++chunk) {
        out.write(QByteArray(1000, 'x'));
        // Without the flush the chunks could sit in QFile's buffer, and the size on disk would not
        // grow step by step. Twelve chunks 100 ms apart take about 1.2 s.
        out.flush();
        waitFor([] { return false; }, 100);
    }
    out.close();
    // An empty file filled later, a touched file left empty, a file deleted before its look.
    writeFile(root + "/filled.wav", "");
    writeFile(root + "/empty.wav", "");
    writeFile(root + "/deleted.wav", "x");
    QFile::remove(root + "/deleted.wav");
    // The file stays empty for a while first, so the write that follows has to bring it back to
    // the watcher's attention.
    waitFor([] { return false; }, 400);
    writeFile(root + "/filled.wav", "now with sound");

    ASSERT_TRUE(waitFor([&] { return jobs().size() == 2; }));
    quietPeriod();
    const QList<JobRequest> all = jobs();
    ASSERT_EQ(all.size(), 2);
    QStringList files = all[0].files + all[1].files;
    EXPECT_EQ(names(files), (QStringList{"filled.wav", "long.mov"}));
    for (const JobRequest& job : all) EXPECT_EQ(job.pendingHashes.first(), fileKey(job.files.first()));
    // A file that was never sent must leave no key behind. The two known ones are long.mov and
    // filled.wav, so deleted.wav is not among them either.
    EXPECT_FALSE(watcher->knownKeys(sync.id).contains(root + "/empty.wav"));
    EXPECT_EQ(watcher->knownKeys(sync.id).size(), 2);
}

TEST_F(FolderSyncWatcherTest, DesignedTimingsQueueACompletedCopyOnce) {
    // The default timings instead of the shortened ones used elsewhere, hence the longer limit of
    // 6 s on the wait.
    makeWatcher(FolderSyncWatcher::Timings{});
    const QString root = watchFootage().folderPath;
    writeFile(root + "/first.mov", "xx");
    writeFile(root + "/first.mov", "xxxx");
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 1; }, 6000));
    // The second write took the file from 2 to 4 bytes, so a job made from the first version would
    // carry another key.
    EXPECT_EQ(jobs().first().pendingHashes, QStringList{fileKey(root + "/first.mov")});
}

// A file whose size is reserved first and filled afterwards, as download managers and camera
// import tools write: complete in size long before it is complete in content.
TEST_F(FolderSyncWatcherTest, AReservedFileIsSentOnceWhenItIsFilledAndClosed) {
    makeWatcher({150, 100, 150});
    const QString root = watchFootage().folderPath;

    constexpr off_t kSize = 64 * 1024;
    const struct {
        const char* name;
        // Both calls return 0 on success. ftruncate only sets the length and leaves a hole, while
        // posix_fallocate also reserves the blocks, so the two files differ on disk though not in
        // size.
        std::function<int(int fd)> reserve;
    } tools[] = {{"truncated.mov", [](int fd) { return ::ftruncate(fd, kSize); }},
                 {"allocated.mov", [](int fd) { return ::posix_fallocate(fd, 0, kSize); }}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        const QString path = root + "/" + tool.name;
        // O_CLOEXEC keeps the handle out of child processes, where a copy would hold the file open
        // past the close below.
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(tool.reserve(fd), 0);
        const QByteArray half(kSize / 2, 'f');
        // Writes inside the reserved range: 32768 of 65536 bytes are filled and the size does not
        // move, so a size that holds still proves nothing here.
        ASSERT_EQ(::pwrite(fd, half.constData(), half.size(), 0), half.size());
        quietPeriod(700);  // far past the batch and both looks
        EXPECT_TRUE(jobsWith(path).isEmpty()) << "sent half-filled";
        // Size and content are now both complete, and only the open handle is left to hold the
        // file back.
        ASSERT_EQ(::pwrite(fd, half.constData(), half.size(), kSize / 2), half.size());
        quietPeriod(300);
        EXPECT_TRUE(jobsWith(path).isEmpty()) << "sent before its close";
        ::close(fd);
        ASSERT_TRUE(waitFor([&] { return !jobsWith(path).isEmpty(); }));
        quietPeriod();
        ASSERT_EQ(jobsWith(path).size(), 1);
        const JobRequest job = jobsWith(path).first();
        EXPECT_EQ(job.pendingHashes[job.files.indexOf(path)], fileKey(path)) << "the key of the finished file";
    }
}

TEST_F(FolderSyncWatcherTest, ACopyThatStallsIsSentOnceAfterItEnds) {
    makeWatcher(FolderSyncWatcher::Timings{});
    const QString root = watchFootage().folderPath;

    // A slow card reader: a first part, nothing for 5.5 s, then the rest.
    const QString path = root + "/A001C003.mov";
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(256 * 1024, 'a'));
    // Brings the first part to the disk, so that the watcher meets a file with content that stands
    // still, not an empty one.
    copy.flush();
    quietPeriod(5500);
    EXPECT_TRUE(jobs().isEmpty()) << "sent while the copy stalled";
    copy.write(QByteArray(256 * 1024, 'b'));
    copy.close();
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }, 8000));
    quietPeriod(2500);
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs().first().files, QStringList{path});
    // The key is taken from the file with both parts, 512 KiB in all, so a job made during the
    // stall would not match.
    EXPECT_EQ(jobs().first().pendingHashes, QStringList{fileKey(path)});
}

TEST_F(FolderSyncWatcherTest, AFileStillOpenForWritingWhenTheWatchStartsWaitsForItsWriter) {
    makeWatcher({150, 100, 150});
    const QString root = dir.path() + "/Footage";
    QDir().mkpath(root);
    writeFile(root + "/done.mov", "frames");
    // Reserved and half filled before the watch began: the full pass meets it standing still.
    const QString path = root + "/writing.mov";
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8192), 0);
    ASSERT_EQ(::pwrite(fd, "half", 4, 0), 4);
    const FolderSync sync = addSync(root);
    start(sync);
    quietPeriod();
    // The open file does not hold up its finished neighbour: done.mov goes out alone.
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(names(jobs().first().files), QStringList{"done.mov"});

    // Fills the last four bytes, 8188 to 8191, so the size stays at 8192 and gives no sign of the
    // change.
    ASSERT_EQ(::pwrite(fd, "rest", 4, 8188), 4);
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 2; }));
    quietPeriod();
    ASSERT_EQ(jobs().size(), 2);
    EXPECT_EQ(jobs().last().files, QStringList{path});
    EXPECT_EQ(jobs().last().pendingHashes, QStringList{fileKey(path)});
}

TEST_F(FolderSyncWatcherTest, WhereWritersCannotBeKnownUnclosedFilesWaitForACloseOrAQuietPeriod) {
    FolderSyncWatcher::Timings timings{150, 100, 150};
    timings.quietMs = 1500;
    // A network share's answer.
    makeWatcher(timings, [](const QString&) { return FileWriters::unknown; });
    const QString root = dir.path() + "/Share";
    writeFile(root + "/present.mov", "frames");
    const FolderSync sync = addSync(root);
    QElapsedTimer sinceStart;
    // Started before the watch, so the time measured includes the first pass; it can only exceed
    // the file's own wait, which suits a check for a minimum.
    sinceStart.start();
    start(sync);

    // Seen created and never closed: not finished, however long it stands still.
    QFile open(root + "/open.mov");
    // Opened after the first pass, so the watch itself sees the file being created, unlike
    // present.mov.
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    open.write("first part");
    open.flush();
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }));
    EXPECT_GE(sinceStart.elapsed(), timings.quietMs) << "a file present at start waits for the quiet period";
    EXPECT_EQ(names(jobs().first().files), QStringList{"present.mov"});
    quietPeriod(timings.quietMs + 500);
    EXPECT_EQ(jobs().size(), 1) << "sent before its close";
    open.close();
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 2; }));
    EXPECT_EQ(names(jobs().last().files), QStringList{"open.mov"});
}

// The kernel's queue overflowed: the writers the stream had counted are unknown from then on (the
// close may have been among what was lost), so a file it held settles by the quiet period instead
// of waiting for a close that may never be told.
TEST_F(FolderSyncWatcherTest, AfterAnOverflowAFileHeldForItsWriterSettlesByTheQuietPeriod) {
    FolderSyncWatcher::Timings timings{150, 100, 150};
    timings.quietMs = 1500;
    // With a probe that always answers unknown, what holds the file can only be what the watch's
    // own stream has seen.
    makeWatcher(timings, [](const QString&) { return FileWriters::unknown; });
    const QString root = dir.path() + "/Share";
    QDir().mkpath(root);
    const FolderSync sync = addSync(root);
    start(sync);

    QFile clip(root + "/clip.mov");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("all of it");
    clip.flush();
    quietPeriod(timings.quietMs + 500);
    ASSERT_TRUE(jobs().isEmpty()) << "held for its writer";

    // The clip is still open here and stays so until the test ends, so no close can be what
    // releases it.
    watcher->simulateOverflow(sync.id);
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }, 3 * timings.quietMs));
    EXPECT_EQ(names(jobs().first().files), QStringList{"clip.mov"});
}

TEST_F(FolderSyncWatcherTest, AFolderDeletedAndMadeAgainIsWatchedAgain) {
    makeWatcher();
    const FolderSync sync = watchFootage();
    const QString root = sync.folderPath;
    statuses.clear();

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses.last().second, FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable)) << "the row says it is gone";
    EXPECT_FALSE(watcher->isWatching(sync.id));

    // Nothing calls startWatching again: the watcher has to notice by itself that the folder is
    // back.
    QDir().mkpath(root);
    writeFile(root + "/clip.mov", "frames");
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }));
    quietPeriod();
    // The clip may be met both by the new watch's pass and by its stream, yet it must give one job
    // only.
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(names(jobs().first().files), QStringList{"clip.mov"});
    EXPECT_EQ(statuses.last().second, FolderSyncStatus::completed(1));
    ASSERT_TRUE(watcher->isWatching(sync.id));
    writeFile(root + "/next.mov", "frames");
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 2; })) << "watched by its stream again";
}

TEST_F(FolderSyncWatcherTest, AFolderOfClipsMovedInIsReportedAtOnce) {
    makeWatcher();
    const QString root = watchFootage().folderPath;

    QTemporaryDir outside;
    writeFile(outside.path() + "/CARD/A001.mov", "a");
    writeFile(outside.path() + "/CARD/A002.mov", "b");
    writeFile(outside.path() + "/CARD/Audio/A001.wav", "c");
    // A rename is reported for the folder alone and not for the clips inside, so the watcher has
    // to look into the folder to find them, Audio included.
    ASSERT_TRUE(QFile::rename(outside.path() + "/CARD", root + "/CARD"));
    // The quiet period and the two looks, not the next full pass.
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }, 3000));
    quietPeriod();
    QStringList files;
    for (const JobRequest& job : jobs()) files += job.files;
    EXPECT_EQ(names(files), (QStringList{"A001.mov", "A001.wav", "A002.mov"}));
}

TEST_F(FolderSyncWatcherTest, AWatcherGoneBeforeItsFullPassEndsLeavesQuietly) {
    const QString root = dir.path() + "/Card";
    writeFile(root + "/clip.mov", "x");
    makeWatcher();
    const FolderSync sync = addSync(root);
    // Every pool thread held, so the pass's walk can only run once the watcher is gone.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Starts with nothing to acquire, so each task below blocks its pool thread until the release.
    QSemaphore release;
    for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([&release] { release.acquire(); });
    // The fixture's start would wait for the end of a pass that cannot run while the pool is held.
    watcher->startWatching(sync);
    QCoreApplication::processEvents();  // the pass starts on the next turn
    watcher.reset();
    release.release(pool->maxThreadCount());
    // After this the walk has run without its watcher. It also ensures that no task still refers
    // to the local semaphore when the test returns.
    ASSERT_TRUE(pool->waitForDone(10'000));
    // Gives results posted back to this thread the time to arrive, where they must find nothing to
    // act on.
    quietPeriod(100);
    EXPECT_EQ(completedCount(sync.id), 0);
    EXPECT_TRUE(jobs().isEmpty());
}

TEST_F(FolderSyncWatcherTest, ALostFolderIsWatchedAgainWhenTheMountTableChanges) {
    QTemporaryDir tables;
    // Has to be set before makeWatcher, which copies the mount table options into the watcher.
    mountTable.mountInfoPath = writeFile(tables.path() + "/mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n");
    mountTable.sysRoot = tables.path();
    mountTable.devRoot = tables.path();
    mountTable.recheckIntervalMs = 50;
    FolderSyncWatcher::Timings timings{150, 100, 150};
    timings.lostRecheckMs = 600'000;  // only the mount table brings it back here
    makeWatcher(timings);
    const QString root = dir.path() + "/Card";
    QDir().mkpath(root);
    const FolderSync sync = addSync(root);
    start(sync);
    ASSERT_TRUE(watcher->isWatching(sync.id));

    QDir(root).removeRecursively();
    ASSERT_TRUE(waitFor([&] { return !watcher->isWatching(sync.id); }));
    QDir().mkpath(root);
    // About four rechecks of 50 ms pass over an unchanged table, although the folder itself is
    // already back.
    quietPeriod(200);
    EXPECT_FALSE(watcher->isWatching(sync.id)) << "nothing re-arms before the mount table changes";
    // Only the text of the table changes: it gains a line with the folder as mount point, while
    // nothing is really mounted.
    writeFile(mountTable.mountInfoPath, "20 1 254:0 / / rw - ext4 /dev/vda rw\n36 25 8:17 / " + root.toUtf8() +
                                            " rw,relatime - ext4 /dev/sdb1 rw\n");
    ASSERT_TRUE(waitFor([&] { return watcher->isWatching(sync.id); }));

    writeFile(root + "/b.mov", "x");
    // Capturing starts before the oddly named file exists, so that its first report is caught too.
    testing::internal::CaptureStderr();
    // Raw bytes: not a UTF-8 name.
    const int fd = ::open((QFile::encodeName(root) + "/a\xff.mov").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return !jobs().isEmpty(); }));
    quietPeriod();
    // Watched again: the full pass meets the same file by its walk, and says nothing new about it.
    const qsizetype passes = completedCount(sync.id);
    watcher->startWatching(sync);
    ASSERT_TRUE(waitFor([&] { return completedCount(sync.id) > passes; }));
    quietPeriod();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(names(jobs().first().files), QStringList{"b.mov"});
    // One line break means one message in all, although the file was met twice, first as it came
    // and then by the second pass.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("UTF-8"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kestrune::test
