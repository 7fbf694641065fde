#include "platform/FileEventStream.h"

#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <semaphore>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;
using kestrune::test::waitFor;
using kestrune::test::writeFile;

namespace {

// Collects what a stream delivers on its own thread.
class Recorder {
public:
    FileEventStream::EventHandler handler() {
        return [this](const QList<FileEvent>& batch) {
            QMutexLocker lock(&m_lock);
            m_events.append(batch);
        };
    }
    QList<FileEvent> events() const {
        QMutexLocker lock(&m_lock);
        return m_events;
    }
    // Index of the first event for `path` carrying `flag`, or -1.
    int indexOf(const QString& path, FileEvent::Flag flag) const {
        const auto all = events();
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].path == path && all[i].has(flag)) return i;
        }
        return -1;
    }
    bool saw(const QString& path, FileEvent::Flag flag) const { return indexOf(path, flag) >= 0; }
    int count(const QString& path, FileEvent::Flag flag) const {
        int n = 0;
        for (const auto& e : events()) n += e.path == path && e.has(flag);
        return n;
    }
    bool sawAnythingFor(const QString& path) const {
        for (const auto& e : events()) {
            if (e.path == path) return true;
        }
        return false;
    }

private:
    mutable QMutex m_lock;
    QList<FileEvent> m_events;
};

class FileEventStreamTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString root() const { return m_dir.path(); }
};

}  // namespace

TEST_F(FileEventStreamTest, ReportsKindsAndFlagsOfFilesAndFolders) {
    Recorder recorder;
    FileEventStream stream(root(), recorder.handler());
    ASSERT_EQ(stream.start(), 0);
    EXPECT_EQ(stream.start(), 0);  // already running

    const QString file = writeFile(root() + "/a.wav", "abc");
    QDir().mkdir(root() + "/Folder");
    QFile::rename(file, root() + "/b.wav");
    QFile::remove(root() + "/b.wav");

    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/b.wav", FileEvent::removed); }));
    EXPECT_TRUE(recorder.saw(file, FileEvent::created));
    EXPECT_TRUE(recorder.saw(file, FileEvent::modified));
    EXPECT_TRUE(recorder.saw(file, FileEvent::renamed));  // the old name of the move
    EXPECT_TRUE(recorder.saw(root() + "/b.wav", FileEvent::renamed));
    const auto events = recorder.events();
    const int folder = recorder.indexOf(root() + "/Folder", FileEvent::created);
    ASSERT_GE(folder, 0);
    EXPECT_TRUE(events[folder].has(FileEvent::isDirectory));
    EXPECT_FALSE(events[folder].has(FileEvent::isFile));
    EXPECT_TRUE(events[recorder.indexOf(file, FileEvent::created)].has(FileEvent::isFile));

    stream.stop();
    EXPECT_FALSE(stream.isRunning());
    writeFile(root() + "/after.wav", "x");
    QThread::msleep(100);  // nothing may arrive; there is no condition to wait for
    EXPECT_FALSE(recorder.sawAnythingFor(root() + "/after.wav"));
}

TEST_F(FileEventStreamTest, NewSubFolderReportsFilesWrittenRightAfterItsCreation) {
    Recorder recorder;
    FileEventStream stream(root(), recorder.handler());
    ASSERT_EQ(stream.start(), 0);

    // Written as fast as possible: most land before the stream has watched the new folders.
    for (int folder = 0; folder < 20; ++folder) {
        const QString dir = root() + QString("/Pack%1").arg(folder);
        QDir().mkpath(dir + "/deeper");
        for (int i = 0; i < 10; ++i) writeFile(dir + QString("/f%1.wav").arg(i), "x");
        writeFile(dir + "/deeper/inner.wav", "x");
    }

    ASSERT_TRUE(waitFor([&] {
        for (int folder = 0; folder < 20; ++folder) {
            const QString dir = root() + QString("/Pack%1").arg(folder);
            if (!recorder.saw(dir + "/deeper/inner.wav", FileEvent::created)) return false;
            for (int i = 0; i < 10; ++i) {
                if (!recorder.saw(dir + QString("/f%1.wav").arg(i), FileEvent::created)) return false;
            }
        }
        return true;
    }));
    for (int folder = 0; folder < 20; ++folder) {
        const QString dir = root() + QString("/Pack%1").arg(folder);
        const int folderEvent = recorder.indexOf(dir, FileEvent::created);
        ASSERT_GE(folderEvent, 0);
        EXPECT_LT(folderEvent, recorder.indexOf(dir + "/f0.wav", FileEvent::created));
        EXPECT_LT(recorder.indexOf(dir + "/deeper", FileEvent::created),
                  recorder.indexOf(dir + "/deeper/inner.wav", FileEvent::created));
    }
}

TEST_F(FileEventStreamTest, AFolderMovedInIsWatchedAndItsContentsListedOnlyWhenAsked) {
    for (const bool reportMovedIn : {false, true}) {
        SCOPED_TRACE(reportMovedIn);
        QTemporaryDir outside;
        QTemporaryDir inside;
        writeFile(outside.path() + "/Shoot/clip1.mov", "x");
        writeFile(outside.path() + "/Shoot/Audio/take.wav", "x");
        Recorder recorder;
        FileEventStream::Options options;
        options.reportMovedIn = reportMovedIn;
        FileEventStream stream(inside.path(), recorder.handler(), options);
        ASSERT_EQ(stream.start(), 0);

        const QString shoot = inside.path() + "/Shoot";
        ASSERT_TRUE(QFile::rename(outside.path() + "/Shoot", shoot));
        ASSERT_TRUE(waitFor([&] { return recorder.saw(shoot, FileEvent::renamed); }));
        writeFile(shoot + "/Audio/new.wav", "x");
        ASSERT_TRUE(waitFor([&] { return recorder.saw(shoot + "/Audio/new.wav", FileEvent::created); }));
        EXPECT_FALSE(recorder.saw(shoot + "/Audio/new.wav", FileEvent::listed)) << "seen happening";
        for (const QString& moved : {shoot + "/clip1.mov", shoot + "/Audio/take.wav"}) {
            EXPECT_EQ(recorder.saw(moved, FileEvent::created), reportMovedIn) << moved.toStdString();
            EXPECT_EQ(recorder.saw(moved, FileEvent::listed), reportMovedIn) << moved.toStdString();
            EXPECT_EQ(recorder.count(moved, FileEvent::created), reportMovedIn ? 1 : 0);
        }
    }
}

TEST_F(FileEventStreamTest, WritesAreReportedOncePerOpeningWhenAsked) {
    Recorder recorder;
    FileEventStream::Options options;
    options.reportWrites = true;
    FileEventStream stream(root(), recorder.handler(), options);
    ASSERT_EQ(stream.start(), 0);

    const QString path = root() + "/take.wav";
    for (int opening = 1; opening <= 2; ++opening) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        for (int i = 0; i < 50; ++i) {
            file.write("pcm");
            file.flush();
        }
        ASSERT_TRUE(waitFor([&] { return recorder.count(path, FileEvent::written) == opening; }));
        EXPECT_EQ(recorder.count(path, FileEvent::modified), opening - 1) << "not closed yet";
        file.close();
        ASSERT_TRUE(waitFor([&] { return recorder.count(path, FileEvent::modified) == opening; }));
    }
    EXPECT_EQ(recorder.count(path, FileEvent::written), 2);

    Recorder quiet;
    FileEventStream plain(root(), quiet.handler());
    ASSERT_EQ(plain.start(), 0);
    writeFile(path, "again");
    ASSERT_TRUE(waitFor([&] { return quiet.saw(path, FileEvent::modified); }));
    EXPECT_FALSE(quiet.saw(path, FileEvent::written));
}

// Handles opened on a file, by any process: inotify gives an open without its mode and one close
// for each open. A file written is let go only when no write came after its last close for writing
// and every handle opened since has closed, whatever its mode; a close for writing before that says
// so. (Opens made in the same instant fold into one event: each case opens its handles apart.)
TEST_F(FileEventStreamTest, AFileWrittenIsLetGoOnlyWhenEveryHandleSeenOpenedHasClosed) {
    QTemporaryDir outside;
    const QString early = root() + "/opened before.mov";
    const int earlyWriter = ::open(QFile::encodeName(early).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(earlyWriter, 0);
    Recorder recorder;
    FileEventStream::Options options;
    options.reportWrites = true;
    FileEventStream stream(root(), recorder.handler(), options);
    ASSERT_EQ(stream.start(), 0);

    const auto openFile = [](const QString& path, int flags) {
        return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
    };
    const auto put = [](int fd) { return ::write(fd, "frames", 6) == 6; };
    const auto rename = [](const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // Once it returns, every event before it has been delivered: the stream reports in order.
    int marks = 0;
    const auto settled = [&] {
        const QString mark = root() + QStringLiteral("/mark %1").arg(++marks);
        writeFile(mark, "");
        return waitFor([&] { return recorder.saw(mark, FileEvent::created); });
    };
    const struct Case {
        const char* name;
        // Leaves the file written with a handle still open; returns that handle, or -1.
        std::function<int(const QString& path)> stillOpen;
        int written;        // reports of a writer at work under this name
        int writersClosed;  // reports of a close for writing while another handle stayed open
    } cases[] = {
        {"second writer.mov",
         [&](const QString& path) {
             const int first = openFile(path, O_WRONLY | O_CREAT);
             if (!put(first)) return -1;
             const int second = openFile(path, O_WRONLY);
             if (!put(second)) return -1;
             ::close(first);
             return second;
         },
         1, 1},
        {"a reader outlasts the writer.mov",
         [&](const QString& path) {
             const int writer = openFile(path, O_WRONLY | O_CREAT);
             if (!put(writer)) return -1;
             const int reader = openFile(path, O_RDONLY);
             ::close(writer);
             return reader;
         },
         1, 1},
        {"renamed from its part name.mov",
         [&](const QString& path) {
             const int writer = openFile(path + ".part", O_WRONLY | O_CREAT);
             return put(writer) && rename(path + ".part", path) ? writer : -1;
         },
         1, 0},
        {"renamed while a reader stays.mov",
         [&](const QString& path) {
             const int writer = openFile(path + ".part", O_WRONLY | O_CREAT);
             if (!put(writer)) return -1;
             const int reader = openFile(path + ".part", O_RDONLY);
             ::close(writer);
             return rename(path + ".part", path) ? reader : -1;
         },
         0, 1},
        {"renamed in from outside.mov",
         [&](const QString& path) {
             const QString away = outside.path() + "/away.mov";
             const int writer = openFile(away, O_WRONLY | O_CREAT);
             return put(writer) && rename(away, path) && put(writer) ? writer : -1;
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root() + "/" + c.name;
        const int handle = c.stillOpen(path);
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(settled());
        EXPECT_EQ(recorder.count(path, FileEvent::written), c.written);
        EXPECT_EQ(recorder.count(path, FileEvent::writerClosed), c.writersClosed);
        EXPECT_EQ(recorder.count(path, FileEvent::modified), 0) << "let go while a handle is open";
        ::close(handle);
        ASSERT_TRUE(waitFor([&] { return recorder.count(path, FileEvent::modified) == 1; }));

        // Read once finished: nothing to report.
        const int reader = openFile(path, O_RDONLY);
        ASSERT_GE(reader, 0);
        ::close(reader);
        ASSERT_TRUE(settled());
        EXPECT_EQ(recorder.count(path, FileEvent::written), c.written);
        EXPECT_EQ(recorder.count(path, FileEvent::modified), 1);
    }

    // A writer that opened before the stream began is known by its writes and its close.
    ASSERT_TRUE(put(earlyWriter));
    ASSERT_TRUE(waitFor([&] { return recorder.saw(early, FileEvent::written); }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(recorder.saw(early, FileEvent::modified));
    ::close(earlyWriter);
    ASSERT_TRUE(waitFor([&] { return recorder.saw(early, FileEvent::modified); }));
}

TEST_F(FileEventStreamTest, RenameInsideTheTreeMovesTheWatchPaths) {
    QDir().mkpath(root() + "/Old/Sub");
    Recorder recorder;
    FileEventStream stream(root(), recorder.handler());
    ASSERT_EQ(stream.start(), 0);

    ASSERT_TRUE(QFile::rename(root() + "/Old", root() + "/New"));
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/New", FileEvent::renamed); }));
    writeFile(root() + "/New/Sub/a.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/New/Sub/a.wav", FileEvent::created); }));
    EXPECT_FALSE(recorder.sawAnythingFor(root() + "/Old/Sub/a.wav"));

    // Moved out of the tree: nothing more is reported from it.
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::rename(root() + "/New", outside.path() + "/Gone"));
    ASSERT_TRUE(waitFor([&] { return recorder.count(root() + "/New", FileEvent::renamed) == 2; }));
    writeFile(outside.path() + "/Gone/Sub/b.wav", "x");
    writeFile(root() + "/marker.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/marker.wav", FileEvent::created); }));
    EXPECT_FALSE(recorder.sawAnythingFor(root() + "/New/Sub/b.wav"));
}

TEST_F(FileEventStreamTest, QueueOverflowRescansTheTreeForWhatItMissedOnly) {
    const int limit = QString(kestrune::test::readFile("/proc/sys/fs/inotify/max_queued_events")).trimmed().toInt();
    ASSERT_GT(limit, 0);
    const QStringList before = {writeFile(root() + "/old.wav", "old"), writeFile(root() + "/oldsub/old.zip", "old")};
    std::binary_semaphore release(0);
    std::atomic<bool> firstBatch{true};
    Recorder recorder;
    auto record = recorder.handler();
    FileEventStream stream(root(), [&](const QList<FileEvent>& batch) {
        if (firstBatch.exchange(false)) release.acquire();  // hold the thread while the kernel queue fills
        record(batch);
    });
    ASSERT_EQ(stream.start(), 0);

    QDir().mkdir(root() + "/sub");
    writeFile(root() + "/first.wav", "x");
    const int count = limit / 2 + 1000;  // each file gives two events: created and modified
    for (int i = 0; i < count; ++i) writeFile(root() + QString("/sub/f%1.wav").arg(i), "");
    release.release();

    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& e : recorder.events()) {
                if (e.has(FileEvent::rescanned) && e.path == root() + QString("/sub/f%1.wav").arg(count - 1)) return true;
            }
            return false;
        },
        20000));
    QSet<QString> seen;
    for (const auto& e : recorder.events()) seen.insert(e.path);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(seen.contains(root() + QString("/sub/f%1.wav").arg(i))) << i;
    // Reported before the overflow: not again. There before the start: never.
    EXPECT_EQ(recorder.count(root() + "/first.wav", FileEvent::created), 1);
    EXPECT_EQ(recorder.count(root() + "/sub", FileEvent::created), 1);
    for (const QString& path : before) EXPECT_FALSE(recorder.sawAnythingFor(path)) << path.toStdString();
    EXPECT_FALSE(recorder.sawAnythingFor(root() + "/oldsub"));
}

TEST_F(FileEventStreamTest, SimulatedOverflowOffersOnlyWhatWasLost) {
    for (const bool recursive : {true, false}) {
        SCOPED_TRACE(recursive ? "recursive" : "one level");
        QTemporaryDir dir;
        const QString old = writeFile(dir.path() + "/old.mp3", "old");
        const QString trigger = dir.path() + "/trigger.wav";
        // The stream's thread is held by the first batch that holds the trigger, until released
        // (also when an assertion ends the case early, so that the stream can stop).
        std::binary_semaphore release(0);
        std::atomic<bool> held{false};
        Recorder recorder;
        auto record = recorder.handler();
        FileEventStream::Options options;
        options.recursive = recursive;
        std::atomic<bool> holdDone{false};
        FileEventStream stream(dir.path(), [&](const QList<FileEvent>& batch) {
            record(batch);
            const bool hasTrigger = std::any_of(batch.cbegin(), batch.cend(), [&](const FileEvent& e) { return e.path == trigger; });
            if (hasTrigger && !holdDone.exchange(true)) {
                held = true;
                release.acquire();
            }
        }, options);
        const auto releaseOnce = qScopeGuard([&] {  // before the stream stops
            if (held.exchange(false)) release.release();
        });
        ASSERT_EQ(stream.start(), 0);

        const QString seen = writeFile(dir.path() + "/seen.wav", "s");
        ASSERT_TRUE(waitFor([&] { return recorder.saw(seen, FileEvent::modified); }));
        writeFile(trigger, "t");
        ASSERT_TRUE(waitFor([&] { return recorder.saw(trigger, FileEvent::created) && held; }));
        // The stream's thread is held: the next file's events wait in the kernel queue, and the
        // overflow drops them.
        const QString lost = writeFile(dir.path() + "/lost.wav", "l");
        stream.simulateOverflow();
        if (held.exchange(false)) release.release();

        ASSERT_TRUE(waitFor([&] { return recorder.saw(lost, FileEvent::rescanned); }));
        stream.stop();
        EXPECT_EQ(recorder.count(lost, FileEvent::created), 1);
        EXPECT_FALSE(recorder.sawAnythingFor(old));
        EXPECT_EQ(recorder.count(seen, FileEvent::created), 1);
        EXPECT_EQ(recorder.count(trigger, FileEvent::created), 1);
    }
}

TEST_F(FileEventStreamTest, RunningOutOfWatchesIsReportedOnce) {
    QMutex lock;
    QList<QPair<int, QString>> errors;
    FileEventStream::Options options;
    options.onError = [&](int error, const QString& path) {
        QMutexLocker locker(&lock);
        errors.append({error, path});
    };
    options.watchFault = [](const QString& folder) { return folder.contains("Big") ? ENOSPC : 0; };
    Recorder recorder;
    FileEventStream stream(root(), recorder.handler(), options);
    ASSERT_EQ(stream.start(), 0);

    QDir().mkpath(root() + "/Big/a/b/c");
    writeFile(root() + "/Big/a/clip.mov", "x");
    QDir().mkpath(root() + "/Small");
    writeFile(root() + "/Small/later.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/Small/later.wav", FileEvent::created); }));
    QMutexLocker locker(&lock);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].first, ENOSPC);
    EXPECT_EQ(errors[0].second, root() + "/Big");

    FileEventStream missing(root() + "/nope", recorder.handler());
    EXPECT_EQ(missing.start(), ENOENT);
}

TEST_F(FileEventStreamTest, LosingTheWatchedFolderIsReportedOnce) {
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "renamed away" : "deleted");
        const QString folder = root() + "/Watched";
        QDir().mkpath(folder + "/Sub");
        QMutex lock;
        QList<QPair<int, QString>> errors;
        FileEventStream::Options options;
        options.onError = [&](int error, const QString& path) {
            QMutexLocker locker(&lock);
            errors.append({error, path});
        };
        Recorder recorder;
        FileEventStream stream(folder, recorder.handler(), options);
        ASSERT_EQ(stream.start(), 0);
        QDir(folder + "/Sub").removeRecursively();  // a sub-folder going is no loss
        if (byRename) QDir().rename(folder, root() + "/Elsewhere");
        else QDir(folder).removeRecursively();
        ASSERT_TRUE(waitFor([&] {
            QMutexLocker locker(&lock);
            return !errors.isEmpty();
        }));
        QThread::msleep(50);
        QMutexLocker locker(&lock);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].first, ENOENT);
        EXPECT_EQ(errors[0].second, folder);
        QDir(root() + "/Elsewhere").removeRecursively();
    }
}

// A watched folder kept as a link (to another disk, or through a second link) is watched where it
// leads, with its events named below the link; a link inside it is never entered; a stream not
// asked to follow a link keeps refusing one. The disk behind the link pulled out is the folder lost.
TEST_F(FileEventStreamTest, ALinkedWatchedFolderIsWatchedWhereItLeads) {
    kestrune::test::NoLinkMount disk;
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    QDir().mkpath(disk.path() + "/Downloads");
    const QString direct = root() + "/Downloads";
    const QString chained = root() + "/Chain";
    ASSERT_TRUE(QFile::link(disk.path() + "/Downloads", direct));
    ASSERT_TRUE(QFile::link(direct, chained));
    QDir().mkpath(root() + "/Real");
    QDir().mkpath(root() + "/Outside");
    ASSERT_TRUE(QFile::link(root() + "/Outside", root() + "/Real/Docs"));
    const QString onThisDisk = root() + "/Linked";
    ASSERT_TRUE(QFile::link(root() + "/Real", onThisDisk));

    QMutex lock;
    QList<QPair<int, QString>> errors;
    FileEventStream::Options options;
    options.followLinkedFolder = true;
    options.onError = [&](int error, const QString& path) {
        QMutexLocker locker(&lock);
        errors.append({error, path});
    };
    Recorder recorder;
    FileEventStream viaTwoLinks(chained, recorder.handler(), options);
    FileEventStream viaOneLink(onThisDisk, recorder.handler(), options);
    ASSERT_EQ(viaTwoLinks.start(), 0);
    ASSERT_EQ(viaOneLink.start(), 0);
    FileEventStream refusing(direct, recorder.handler());
    EXPECT_EQ(refusing.start(), ENOTDIR) << "a stream not asked to follow a link followed it";

    writeFile(disk.path() + "/Downloads/take.wav", "x");
    writeFile(root() + "/Outside/contract.wav", "x");
    writeFile(root() + "/Real/new.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(chained + "/take.wav", FileEvent::created); }));
    ASSERT_TRUE(waitFor([&] { return recorder.saw(onThisDisk + "/new.wav", FileEvent::created); }));
    EXPECT_FALSE(recorder.sawAnythingFor(onThisDisk + "/Docs/contract.wav")) << "a link inside was entered";

    disk.pull();
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker locker(&lock);
        return !errors.isEmpty();
    })) << "the disk behind the link went unnoticed";
    QMutexLocker locker(&lock);
    EXPECT_EQ(errors.first(), qMakePair(ENOENT, chained));
}

// A folder found again, and watched later, lists before any event what is not in the baseline
// taken when it was found, at any depth and whatever its times, so that a download that arrived
// in between is not missed: a file renamed in with the times of long ago (copied with them), a
// file written in a sub-folder that lay there, a folder made. What lay there stays unreported, a
// sub-folder that only got a new file included, and the stream watches what the path names.
TEST_F(FileEventStreamTest, AFolderWatchedAfterItWasFoundListsWhatIsNotInItsBaseline) {
    const QString folder = root() + "/Second";
    writeFile(folder + "/old.wav", "x");
    writeFile(folder + "/Kept/inside.wav", "x");
    const QString staged = writeFile(root() + "/Staging/renamed.wav", "x");
    const timespec longAgo[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(staged).constData(), longAgo, 0), 0);
    const QString link = root() + "/Downloads";
    ASSERT_TRUE(QFile::link(folder, link));
    const auto baseline = FileEventStream::list(link, true);
    ASSERT_TRUE(baseline.has_value());
    EXPECT_EQ(*baseline, (QSet<QString>{link + "/old.wav", link + "/Kept", link + "/Kept/inside.wav"}));
    EXPECT_FALSE(FileEventStream::list(root() + "/missing", true).has_value());

    ASSERT_TRUE(QFile::rename(staged, folder + "/renamed.wav"));
    writeFile(folder + "/Kept/new.wav", "x");
    writeFile(folder + "/Made/file.wav", "x");

    FileEventStream::Options options;
    options.followLinkedFolder = true;
    options.baseline = baseline;
    Recorder recorder;
    FileEventStream stream(link, recorder.handler(), options);
    ASSERT_EQ(stream.start(), 0);
    EXPECT_EQ(stream.identity(), FolderIdentity::of(folder));
    writeFile(folder + "/live.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(link + "/live.wav", FileEvent::created); }));

    const int live = recorder.indexOf(link + "/live.wav", FileEvent::created);
    for (const char* changed : {"/renamed.wav", "/Kept/new.wav", "/Made", "/Made/file.wav"}) {
        SCOPED_TRACE(changed);
        const int at = recorder.indexOf(link + changed, FileEvent::listed);
        ASSERT_GE(at, 0) << "what arrived since was not listed";
        EXPECT_TRUE(recorder.events()[at].has(FileEvent::created));
        EXPECT_LT(at, live) << "listed after the events";
        EXPECT_EQ(recorder.count(link + changed, FileEvent::listed), 1);
    }
    for (const char* before : {"/old.wav", "/Kept", "/Kept/inside.wav"})
        EXPECT_FALSE(recorder.sawAnythingFor(link + before)) << before << " lay there before and was listed";
}

// The watches and the first listing are set on another thread (a look at a slow disk); nothing
// is handed over until deliver(), and then what happened since the watch, once each. A stream
// never delivered ends as ever.
TEST_F(FileEventStreamTest, AWatchSetOnAnotherThreadDeliversWhatCameSinceOnceAsked) {
    writeFile(root() + "/lay there.wav", "x");
    Recorder recorder;
    FileEventStream stream(root(), recorder.handler());
    int error = -1;
    std::thread([&] { error = stream.watch(); }).join();
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(stream.isRunning());
    writeFile(root() + "/between.wav", "x");
    EXPECT_FALSE(waitFor([&] { return !recorder.events().isEmpty(); }, 200)) << "delivered before it was asked";
    stream.deliver();
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/between.wav", FileEvent::created); }));
    writeFile(root() + "/after.wav", "x");
    ASSERT_TRUE(waitFor([&] { return recorder.saw(root() + "/after.wav", FileEvent::created); }));
    EXPECT_EQ(recorder.count(root() + "/between.wav", FileEvent::created), 1);
    EXPECT_FALSE(recorder.sawAnythingFor(root() + "/lay there.wav"));

    FileEventStream undelivered(root(), recorder.handler());
    ASSERT_EQ(undelivered.watch(), 0);
    undelivered.stop();
    EXPECT_FALSE(undelivered.isRunning());
}
