#include "DownloadsWatcherFixture.h"

#include "core/FolderOwnership.h"
#include "support/HeldFolder.h"
#include "support/InotifyWatches.h"
#include "support/NoLinkMount.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/WatchedFolderRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>

#include <sys/stat.h>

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
        EXPECT_FALSE(unwatched().has_value()) << "a linked folder is not watched";
    } else {
        ASSERT_TRUE(unwatched().has_value()) << "said to be watched";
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

// The Downloads folder comes to be another folder while the watcher runs: its link re-pointed to a
// folder that held files already, or its disk pulled out and put back. A download that arrives
// before the new folder is watched (held back here as an unreadable folder's would be, the moment
// between the folder found again and its new stream's first listing) is handed over once it is;
// what lay there before is not, and a download after that is handed over as ever.
class FolderWatchedAnewTest : public DownloadsWatcherFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderWatchedAnewTest, WhatArrivedBeforeItsWatchIsHandedOverAndWhatLayThereIsNot) {
    const bool onADisk = GetParam();
    m_editorRunning = true;
    std::unique_ptr<NoLinkMount> disk;
    if (onADisk) {
        disk = std::make_unique<NoLinkMount>();
        if (disk->path().isEmpty()) GTEST_SKIP() << disk->unavailable().toStdString();
    }
    const QString first = onADisk ? disk->path() + "/Downloads" : m_home.path() + "/Disks/First";
    const QString second = onADisk ? first : m_home.path() + "/Disks/Second";
    QDir().mkpath(first);
    const QString layThere = writeFile(second + "/lay there.wav", "old");
    const QString named = downloads();
    QDir(named).removeRecursively();
    ASSERT_TRUE(QFile::link(first, named));
    std::atomic<int> fault{0};
    DownloadsWatcher& watcher = makeUnstartedWatcher(Config::defaultValue(), [&](const QString&) { return fault.load(); });
    watcher.start();
    ASSERT_TRUE(watcher.isWatching());
    // Watched long enough after it lay there that no file system's stamps tell them apart.
    struct stat laid {};
    ASSERT_EQ(::stat(QFile::encodeName(layThere).constData(), &laid), 0);
    const std::int64_t laidAt = std::int64_t(laid.st_ctim.tv_sec) * 1'000'000'000 + laid.st_ctim.tv_nsec;
    ASSERT_TRUE(waitFor([&] { return FileEventStream::stampNow() > laidAt + 2 * FileEventStream::kCoarsestStampNs; }, 10000));

    fault = EACCES;
    if (onADisk) {
        disk->pull();
        ASSERT_TRUE(waitFor([&] { return !watcher.isWatching(); })) << "the disk pulled out went unnoticed";
        ASSERT_TRUE(disk->plugIn());
    } else {
        ASSERT_TRUE(QFile::link(second, named + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(named + ".new").constData(), QFile::encodeName(named).constData()), 0);
    }
    ASSERT_TRUE(waitFor([&] {
        const UnwatchedFolders unwatched = watcher.unwatchedFolders();
        return unwatched.size() == 1 && unwatched.first().error == EACCES;
    })) << "the new folder was watched, or said to be, while its watch failed";
    const QString staged = writeFile(QFileInfo(second).path() + "/.staging/arrived.wav", "arrived");
    ASSERT_TRUE(QFile::rename(staged, named + "/arrived.wav"));
    fault = 0;

    ASSERT_TRUE(waitForHandOver(named + "/arrived.wav", kDefaultWaitMs)) << "what arrived meanwhile was not handed over";
    EXPECT_TRUE(watcher.unwatchedFolders().isEmpty());
    const QString later = writeFile(QFileInfo(second).path() + "/.staging/later.wav", "later");
    ASSERT_TRUE(QFile::rename(later, named + "/later.wav"));
    ASSERT_TRUE(waitForHandOver(named + "/later.wav", kDefaultWaitMs));
    EXPECT_FALSE(waitFor([&] { return handOvers().size() > 2; }, 500)) << "handed over twice, or what lay there";
    EXPECT_EQ(handOverCount(named + "/arrived.wav"), 1);
    EXPECT_EQ(handOverCount(named + "/lay there.wav"), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, FolderWatchedAnewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "DiskBack" : "LinkRepointed"; });

// The Downloads folder's link is re-pointed while this program owns the user's folders: the new
// folder is watched under its lock, taken at once, and never before it (the watcher says ready only
// while the folder it watches is one it holds the lock of). Re-pointed to a folder another program
// holds, nothing that arrives there is acted on while that program runs, not even in the moment
// before this one has noticed it: a download then is handed over once the other has ended.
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
    ASSERT_TRUE(watcher.isWatching());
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
    const QString meanwhile = writeFile(held + "/.meanwhile.wav.part", "meanwhile");
    ASSERT_TRUE(QFile::rename(meanwhile, named + "/meanwhile.wav"));
    ASSERT_TRUE(waitChecking([&] { return ownership.state() == FolderOwnership::State::waiting; }, kDefaultWaitMs))
        << "a folder another program holds did not make this one wait";
    EXPECT_EQ(ownership.heldFolder(), named);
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
