#include "DownloadsWatcherFixture.h"

#include "core/FolderOwnership.h"
#include "support/HeldFolder.h"
#include "support/ImageMount.h"
#include "support/InotifyWatches.h"
#include "support/NoLinkMount.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "support/WatchedFolderRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

using Row = WatchedFolderRow;
using Role = Row::Role;
using Kept = Row::Kept;

class WatchedFoldersTest : public DownloadsWatcherFixture, public ::testing::WithParamInterface<Row> {
protected:
    // The folder as the user keeps it for the row's role: the name the settings give.
    QString namedFolder() const {
        switch (GetParam().role) {
        case Role::downloads: return downloads();
        case Role::customDownloads: return m_home.path() + "/Media/Incoming";
        case Role::videoDownloader: return m_home.path() + "/Videos/4K Downloader";
        }
        return {};
    }
    UnwatchedFolder::Role watcherRole() const {
        return GetParam().role == Role::videoDownloader ? UnwatchedFolder::Role::videoDownloader
                                                        : UnwatchedFolder::Role::downloads;
    }
    std::optional<UnwatchedFolder> unwatched() const {
        for (const UnwatchedFolder& folder : m_watcher->unwatchedFolders())
            if (folder.role == watcherRole()) return folder;
        return std::nullopt;
    }
    // A finished download renamed into the folder, as a browser or downloader does, staged on the
    // same disk.
    QString download(const QString& folder, const QString& name, const QByteArray& bytes) {
        const QString staged = QFileInfo(QFileInfo(folder).canonicalFilePath()).path() + "/.staging/" + name;
        writeFile(staged, bytes);
        const QString target = folder + "/" + name;
        EXPECT_TRUE(QFile::rename(staged, target)) << target.toStdString();
        return target;
    }
    // The download is handed over, once, and nothing else of the folder is.
    void expectHandedOverOnce(const QString& path) {
        ASSERT_TRUE(waitForHandOver(path, kDefaultWaitMs)) << path.toStdString() << " was never seen";
        EXPECT_FALSE(waitFor([&] { return handOverCount(path) > 1; }, 500)) << "handed over twice";
    }
};

// Each watched folder kept as users keep it: a link to another disk, a link to a link, a folder on
// a disk connected after the start, missing, unreadable, not a folder. Where it can be watched a
// download in it is handed over once, under the folder's own name; where it cannot, the watcher
// says which folder and why, and watches it as soon as it can (the disk connected, the folder
// made, access given), from then on as at a start: a download arriving then is handed over once.
// A disk pulled out and put back is watched again, and what was handed over before is not handed
// over again.
TEST_P(WatchedFoldersTest, EachFolderIsWatchedWhereItIsOrSaysWhyNot) {
    const Row row = GetParam();
    m_editorRunning = true;  // every complete download is taken, whatever its origin
    const QString folder = namedFolder();
    std::unique_ptr<NoLinkMount> disk;
    const bool onDisk = keptOnADisk(row);
    if (onDisk) {
        disk = std::make_unique<NoLinkMount>();
        if (disk->path().isEmpty()) GTEST_SKIP() << disk->unavailable().toStdString();
        QDir().mkpath(disk->path() + "/Downloads");
    }
    std::atomic<int> fault{0};
    const QString watched = keepWatchedFolder(row, folder, m_home.path(), disk.get(), [&] { fault = EACCES; });
    if (row.role == Role::downloads) {
        writeFile(m_home.configHome() + "/user-dirs.dirs", ("XDG_DOWNLOAD_DIR=\"" + watched + "\"\n").toUtf8());
        QDir().mkpath(m_home.path() + "/Media");
    }
    Config config = Config::defaultValue();
    if (row.role == Role::customDownloads) config.customDownloadsFolder = watched;
    if (row.role == Role::videoDownloader) config.youtube4KDownloaderFolder = watched;
    DownloadsWatcher& watcher = makeUnstartedWatcher(config, [&](const QString& f) {
        return f == FileEventStream::watchedFolder(watched) ? fault.load() : 0;
    });
    watcher.start();
    watcher.loadCustomFolderIfNeeded(config);

    const int expectedError = row.kept == Kept::unreadable ? EACCES : row.kept == Kept::notAFolder ? ENOTDIR : ENOENT;
    if (row.kept == Kept::linkToAnotherDisk || row.kept == Kept::linkToALink) {
        ASSERT_TRUE(waitFor([&] {
            return row.role == Role::videoDownloader ? watcher.isWatchingYoutube4K() : watcher.isWatching();
        })) << "a linked folder is not watched";
        EXPECT_FALSE(unwatched().has_value());
    } else {
        ASSERT_TRUE(waitFor([&] { return unwatched().has_value(); })) << "said to be watched";
        EXPECT_EQ(unwatched()->folder, watched);
        EXPECT_EQ(unwatched()->error, expectedError);
        // Made watchable as a user would.
        switch (row.kept) {
        case Kept::onADiskMountedLater: ASSERT_TRUE(disk->plugIn()); break;
        case Kept::missing: QDir().mkpath(folder); break;
        case Kept::unreadable: fault = 0; break;
        case Kept::notAFolder:
            QFile::remove(folder);
            QDir().mkpath(folder);
            break;
        default: break;
        }
        ASSERT_TRUE(waitFor([&] { return !unwatched(); })) << "not watched once it could be";
    }
    const QString take = download(watched, "take.wav", "take");
    expectHandedOverOnce(take);

    if (row.kept == Kept::onADiskMountedLater) {
        disk->pull();
        ASSERT_TRUE(waitFor([&] { return unwatched().has_value(); })) << "a pulled disk still said to be watched";
        EXPECT_EQ(unwatched()->error, ENOENT);
        ASSERT_TRUE(disk->plugIn());
        ASSERT_TRUE(waitFor([&] { return !unwatched(); })) << "not watched again once the disk was back";
        const QString second = download(watched, "second.wav", "second");
        expectHandedOverOnce(second);
        EXPECT_EQ(handOverCount(take), 1) << "what was handed over came again with its disk";
    }
    EXPECT_EQ(handOvers().size(), row.kept == Kept::onADiskMountedLater ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, WatchedFoldersTest, ::testing::ValuesIn(allWatchedFolderRows()), rowName);

// How the Downloads folder comes to be another folder while the watcher runs: its link re-pointed
// to a folder that held files already, or the folder (a plain one, or a whole disk) taken away,
// added to elsewhere (the disk mounted at another place meanwhile) and brought back.
enum class Change { linkRepointed, folderMovedBack, slowStickBack, fat32Back, exfatBack };

std::string changeName(const ::testing::TestParamInfo<Change>& info) {
    static const char* const names[] = {"LinkRepointed", "FolderMovedBack", "FuseDiskBack", "Fat32Back", "ExfatBack"};
    return names[int(info.param)];
}

// A copy that keeps the file's times (cp -p): the times of a file made long ago.
void giveOldTimes(const QString& path) {
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0) << path.toStdString();
}

// What the folder holds at the moment it is found again is its baseline: a download that arrives
// after that is handed over whatever its times (copied in with times of long ago), even before the
// new folder can be watched (held back here as an unreadable folder's watch would be), and once it
// is; what lay there before is not, nor what was put there while it was away.
class FolderWatchedAnewTest : public DownloadsWatcherFixture, public ::testing::WithParamInterface<Change> {};

TEST_P(FolderWatchedAnewTest, WhatArrivedSinceItWasFoundIsHandedOverWhateverItsTimesAndWhatLayThereIsNot) {
    const Change change = GetParam();
    m_editorRunning = true;
    std::unique_ptr<NoLinkMount> stick;
    std::unique_ptr<ImageMount> image;
    QString disk = m_home.path() + "/Disks";
    if (change == Change::slowStickBack) {
        stick = std::make_unique<NoLinkMount>();
        if (stick->path().isEmpty()) GTEST_SKIP() << stick->unavailable().toStdString();
        disk = stick->path();
    } else if (change == Change::fat32Back || change == Change::exfatBack) {
        image = std::make_unique<ImageMount>(change == Change::fat32Back ? ImageMount::Format::fat32 : ImageMount::Format::exfat);
        if (image->path().isEmpty()) GTEST_SKIP() << image->unavailable().toStdString();
        disk = image->path();
    }
    const QString first = disk + "/Downloads";
    const QString second = change == Change::linkRepointed ? m_home.path() + "/Disks/Second" : first;
    QDir().mkpath(first);
    writeFile(second + "/lay there.wav", "old");
    const QString named = downloads();
    QDir(named).removeRecursively();
    ASSERT_TRUE(QFile::link(first, named));
    std::atomic<int> fault{0};
    DownloadsWatcher& watcher = makeUnstartedWatcher(Config::defaultValue(), [&](const QString&) { return fault.load(); });
    watcher.start();
    ASSERT_TRUE(waitFor([&] { return watcher.isWatching(); }));

    // Away (moved, unplugged) and added to meanwhile elsewhere, then back, its watch failing.
    fault = EACCES;
    const auto away = [&] { ASSERT_TRUE(waitFor([&] { return !watcher.isWatching(); })) << "its going away went unnoticed"; };
    QString whileAway;
    switch (change) {
    case Change::linkRepointed:
        ASSERT_TRUE(QFile::link(second, named + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(named + ".new").constData(), QFile::encodeName(named).constData()), 0);
        break;
    case Change::folderMovedBack: {
        const QString elsewhere = disk + "/Elsewhere";
        ASSERT_TRUE(QDir().rename(first, elsewhere));
        away();
        writeFile(elsewhere + "/while away.wav", "new while away");
        ASSERT_TRUE(QDir().rename(elsewhere, first));
        whileAway = first + "/while away.wav";
        break;
    }
    case Change::slowStickBack:
        stick->pull();
        away();
        writeFile(stick->backing() + "/Downloads/while away.wav", "new while away");
        ASSERT_TRUE(stick->plugIn());
        whileAway = first + "/while away.wav";
        break;
    default: {
        image->unplug();
        away();
        const QString elsewhere = m_home.path() + "/Elsewhere";
        QDir().mkpath(elsewhere);
        ASSERT_TRUE(image->plugIn(elsewhere)) << image->unavailable().toStdString();
        writeFile(elsewhere + "/Downloads/while away.wav", "new while away");
        image->unplug();
        ASSERT_TRUE(image->plugIn()) << image->unavailable().toStdString();
        whileAway = first + "/while away.wav";
        break;
    }
    }
    ASSERT_TRUE(waitFor([&] {
        const UnwatchedFolders unwatched = watcher.unwatchedFolders();
        return unwatched.size() == 1 && unwatched.first().error == EACCES;
    })) << "the folder was watched, or said to be, while its watch failed";
    // Copied in with its times, in the moment before its watch is set.
    const QString staged = writeFile(QFileInfo(second).path() + "/.staging/arrived.wav", "arrived");
    giveOldTimes(staged);
    ASSERT_TRUE(QFile::rename(staged, named + "/arrived.wav"));
    fault = 0;

    ASSERT_TRUE(waitForHandOver(named + "/arrived.wav", kDefaultWaitMs)) << "what arrived meanwhile was not handed over";
    EXPECT_TRUE(watcher.unwatchedFolders().isEmpty());
    const QString later = writeFile(QFileInfo(second).path() + "/.staging/later.wav", "later");
    giveOldTimes(later);
    ASSERT_TRUE(QFile::rename(later, named + "/later.wav"));
    ASSERT_TRUE(waitForHandOver(named + "/later.wav", kDefaultWaitMs));
    EXPECT_FALSE(waitFor([&] { return handOvers().size() > 2; }, 500)) << "handed over twice, or what lay there";
    EXPECT_EQ(handOverCount(named + "/arrived.wav"), 1);
    EXPECT_EQ(handOverCount(named + "/lay there.wav"), 0);
    if (!whileAway.isEmpty()) EXPECT_EQ(handOverCount(whileAway), 0) << "what was put there while it was away was handed over";
}

INSTANTIATE_TEST_SUITE_P(Changes, FolderWatchedAnewTest,
                         ::testing::Values(Change::linkRepointed, Change::folderMovedBack, Change::slowStickBack,
                                           Change::fat32Back, Change::exfatBack),
                         changeName);

// Nanoseconds the calling thread has waited for a processor, as the scheduler counts them: on a
// busy machine, time the program did not stall itself.
qint64 waitedForProcessorNs() {
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128] = {};
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const QList<QByteArray> fields = QByteArray(text, std::max<ssize_t>(length, 0)).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// The main thread's longest wait between the ticks of a timer every 10 ms, from its making on,
// beyond the tick's own 10 ms and the time it waited for a processor meanwhile.
class MainThreadGaps {
public:
    MainThreadGaps() {
        m_timer.setInterval(kTickMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_waited = waitedForProcessorNs();
        m_timer.start();
    }
    qint64 longestMs() {
        tick();
        return m_longest;
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        const qint64 waited = waitedForProcessorNs();
        m_longest = std::max(m_longest, now - m_last - kTickMs - (waited - m_waited) / 1'000'000);
        m_last = now;
        m_waited = waited;
    }
    static constexpr int kTickMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_waited = 0;
    qint64 m_longest = 0;
};

// A watched folder on a slow disk (every operation 30 ms, 20 folders of 3 files): its watches and
// its first listing take seconds, none of them on the main thread, at a start as when the
// folder's link comes to lead there while the watcher runs (said meanwhile to be watched anew).
// Nothing that lay there is handed over, and a download after its watch is.
class SlowFolderTest : public DownloadsWatcherFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowFolderTest, ItsWatchIsSetWithoutStallingTheMainThread) {
    const bool atStart = GetParam();
    m_editorRunning = true;
    NoLinkMount disk(0, 30);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    // Laid there behind the disk's back, at full speed.
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 3; ++file)
            writeFile(disk.backing() + QString("/Downloads/Folder %1/take %2.wav").arg(folder).arg(file), "old");
    const QString slow = disk.path() + "/Downloads";
    const QString fast = m_home.path() + "/Disks/Fast";
    QDir().mkpath(fast);
    const QString named = downloads();
    QDir(named).removeRecursively();
    ASSERT_TRUE(QFile::link(atStart ? slow : fast, named));
    DownloadsWatcher& watcher = makeUnstartedWatcher(Config::defaultValue());
    if (!atStart) {
        watcher.start();
        ASSERT_TRUE(waitFor([&] { return watcher.isWatching(); }));
    }

    MainThreadGaps gaps;
    bool saidAnew = atStart;
    if (atStart) {
        watcher.start();
    } else {
        ASSERT_TRUE(QFile::link(slow, named + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(named + ".new").constData(), QFile::encodeName(named).constData()), 0);
    }
    ASSERT_TRUE(waitFor([&] {
        const UnwatchedFolders unwatched = watcher.unwatchedFolders();
        if (unwatched.size() == 1 && unwatched.first().error == ESTALE) saidAnew = true;
        return saidAnew && unwatched.isEmpty() && watcher.isWatching();
    }, 120000)) << "the slow folder was never watched";
    EXPECT_LT(gaps.longestMs(), 100) << "the main thread waited on the slow disk";

    const QString staged = writeFile(disk.path() + "/.staging/take.wav", "take");
    ASSERT_TRUE(QFile::rename(staged, named + "/take.wav"));
    ASSERT_TRUE(waitForHandOver(named + "/take.wav", kDefaultWaitMs));
    EXPECT_FALSE(waitFor([&] { return handOvers().size() > 1; }, 500)) << "what lay there was handed over";
}

INSTANTIATE_TEST_SUITE_P(Moments, SlowFolderTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AtStart" : "LinkRepointed"; });

// The Downloads folder's link is re-pointed while this program owns the user's folders: the new
// folder is watched under its lock, taken at once, and never before it (the watcher says ready only
// while the folder it watches is one it holds the lock of). Re-pointed to a folder another program
// holds, nothing that arrives there is acted on while that program runs: a download then is handed
// over once the other has ended.
class WatchedFolderLockTest : public DownloadsWatcherFixture {};

TEST_F(WatchedFolderLockTest, ARepointedFolderIsWatchedOnlyUnderItsLock) {
    const QString second = m_home.path() + "/Disks/Second";
    const QString held = m_home.path() + "/Disks/Held";
    QDir().mkpath(m_home.path() + "/Disks/First");
    QDir().mkpath(second);
    QDir().mkpath(held);
    const QString named = downloads();
    QDir(named).removeRecursively();
    ASSERT_TRUE(QFile::link(m_home.path() + "/Disks/First", named));
    const auto repoint = [&](const QString& to) {
        ASSERT_TRUE(QFile::link(to, named + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(named + ".new").constData(), QFile::encodeName(named).constData()), 0);
    };
    FolderOwnership& ownership = FolderOwnership::shared();
    ownership.claim(m_home.appSupport(), {named});
    ASSERT_EQ(ownership.state(), FolderOwnership::State::owner);
    m_editorRunning = true;
    DownloadsWatcher& watcher = makeUnstartedWatcher(Config::defaultValue());
    QObject::connect(&ownership, &FolderOwnership::acquired, &watcher, [&] { watcher.offerNoted({}); });  // as the program does
    watcher.start();
    ASSERT_TRUE(waitFor([&] { return watcher.isWatching(); }));
    const auto watchingUnlocked = [&] {
        if (!ownership.isOwner() || !watcher.unwatchedFolders().isEmpty()) return false;
        const auto watched = inotifyWatchesOf(::getpid());
        for (const QString& folder : {second, held})
            if (watched.contains(inodeNamedBy(folder)) && !HeldFolder::isHeld(folder)) return true;
        return false;
    };
    const auto waitChecking = [&](const std::function<bool()>& condition, int timeoutMs) {
        return waitFor([&] {
            if (watchingUnlocked()) ADD_FAILURE() << "ready while watching a folder without its lock";
            return condition();
        }, timeoutMs);
    };

    repoint(second);
    ASSERT_TRUE(waitChecking([&] { return inotifyWatchesOf(::getpid()).contains(inodeNamedBy(second)); }, kDefaultWaitMs))
        << "the folder the link leads to now is not watched";
    EXPECT_TRUE(HeldFolder::isHeld(second));
    const QString take = writeFile(second + "/.take.wav.part", "take");
    ASSERT_TRUE(QFile::rename(take, named + "/take.wav"));
    ASSERT_TRUE(waitForHandOver(named + "/take.wav", kDefaultWaitMs));

    HeldFolder other(held);
    ASSERT_TRUE(other.holds());
    repoint(held);
    ASSERT_TRUE(waitChecking([&] { return ownership.state() == FolderOwnership::State::waiting; }, kDefaultWaitMs))
        << "a folder another program holds did not make this one wait";
    EXPECT_EQ(ownership.heldFolder(), named);
    // Found by then: it arrives after the folder's baseline.
    const QString meanwhile = writeFile(held + "/.meanwhile.wav.part", "meanwhile");
    ASSERT_TRUE(QFile::rename(meanwhile, named + "/meanwhile.wav"));
    EXPECT_FALSE(waitChecking([&] { return handOverCount(named + "/meanwhile.wav") > 0; }, 1000))
        << "acted on a folder another program holds";
    other.end();
    ASSERT_TRUE(waitChecking([&] { return handOverCount(named + "/meanwhile.wav") == 1; }, kDefaultWaitMs))
        << "what arrived while the other program held the folder was not handed over once it had ended";
    EXPECT_TRUE(HeldFolder::isHeld(held));
    EXPECT_EQ(handOverCount(named + "/take.wav"), 1);
}

}  // namespace
}  // namespace kestrune::test
