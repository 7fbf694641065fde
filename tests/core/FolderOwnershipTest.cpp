#include "core/FolderOwnership.h"

#include "support/HeldFolder.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

// A program of the last version: it holds the lock file only, with a descriptor of its own, as a
// second process has.
class OtherProgram {
public:
    explicit OtherProgram(const QString& folder) {
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(folder + "/" + FolderOwnership::kFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherProgram() { end(); }
    // Its process is gone: the kernel lets its lock go.
    void end() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

TEST(FolderOwnership, AStartAloneOwnsTheFoldersAtOnceAndRunsTheOwnersWorkThere) {
    TempHome home;
    FolderOwnership ownership;
    EXPECT_TRUE(ownership.isOwner()) << "nothing claimed: every service runs as the owner's";
    ownership.claim(home.appSupport());
    EXPECT_EQ(ownership.state(), FolderOwnership::State::owner);
    bool ran = false;
    QObject context;
    ownership.whenOwner(&context, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ownership.waitUntilOwner([] { return true; }));

    // The lock stays with this process after the object is gone, and never reaches a child.
    FolderOwnership second;
    second.claim(home.appSupport());
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting) << "a second holder in the same folder";
    QProcess child;
    child.start("sh", {"-c", "ls -l /proc/self/fd/ 2>/dev/null"});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(QString::fromUtf8(child.readAllStandardOutput()).contains(FolderOwnership::kFileName));
}

// A start beside a program that still holds the folders (here one of the last version, which
// locks only the lock file) waits for it, however long it takes, and
// takes them over once its process is gone: the work waiting for it runs then, once, on the main
// thread, and a worker waiting for it goes on; a worker whose wait is called off gives up.
TEST(FolderOwnership, AStartBesideAnotherProgramWaitsUntilThatOneHasEnded) {
    TempHome home;
    OtherProgram other(home.appSupport());
    FolderOwnership ownership;
    ownership.claim(home.appSupport());
    ASSERT_EQ(ownership.state(), FolderOwnership::State::waiting);
    EXPECT_FALSE(ownership.isOwner());

    int ran = 0;
    QObject context;
    ownership.whenOwner(&context, [&] { ++ran; });
    auto gone = std::make_unique<QObject>();
    bool ranForGone = false;
    ownership.whenOwner(gone.get(), [&] { ranForGone = true; });
    gone.reset();
    std::atomic<bool> stop{false};
    std::atomic<int> workerAnswer{-1};
    std::thread worker([&] { workerAnswer = ownership.waitUntilOwner([] { return false; }); });
    std::thread calledOff([&] { EXPECT_FALSE(ownership.waitUntilOwner([&] { return stop.load(); })); });
    stop = true;
    calledOff.join();

    // Several poll periods with the other program still there: nothing moves.
    EXPECT_FALSE(waitFor([&] { return ownership.isOwner() || ran > 0; }, 5 * FolderOwnership::kPollMs));
    EXPECT_EQ(workerAnswer.load(), -1);

    other.end();
    ASSERT_TRUE(waitFor([&] { return ran > 0; })) << "the folders were never taken over";
    worker.join();
    EXPECT_EQ(workerAnswer.load(), 1);
    EXPECT_EQ(ownership.state(), FolderOwnership::State::owner);
    waitFor([] { return false; }, 3 * FolderOwnership::kPollMs);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(ranForGone);
}

// What becomes of the lock file while a program owns the folders: deleted, a folder put in its
// place, or a name that cannot be opened at all (a link to itself, which no one can open, root
// included).
enum class LockFileFate { deleted, replacedByAFolder, cannotBeOpened };

std::string fateName(const ::testing::TestParamInfo<LockFileFate>& info) {
    switch (info.param) {
    case LockFileFate::deleted: return "Deleted";
    case LockFileFate::replacedByAFolder: return "ReplacedByAFolder";
    case LockFileFate::cannotBeOpened: return "CannotBeOpened";
    }
    return "";
}

class FolderOwnershipLockFileTest : public ::testing::TestWithParam<LockFileFate> {};

// Whatever becomes of the lock file, a second start beside the owner never owns the folders too:
// it waits, poll after poll.
TEST_P(FolderOwnershipLockFileTest, NeverTwoOwners) {
    TempHome home;
    const QString folder = home.appSupport();
    FolderOwnership owner;
    owner.claim(folder);
    ASSERT_EQ(owner.state(), FolderOwnership::State::owner);

    const QString lockFile = folder + "/" + FolderOwnership::kFileName;
    ASSERT_TRUE(QFile::remove(lockFile));
    if (GetParam() == LockFileFate::replacedByAFolder) ASSERT_TRUE(QDir().mkpath(lockFile));
    if (GetParam() == LockFileFate::cannotBeOpened)
        ASSERT_EQ(::symlink(FolderOwnership::kFileName, QFile::encodeName(lockFile).constData()), 0);

    FolderOwnership second;
    second.claim(folder);
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting);
    EXPECT_FALSE(waitFor([&] { return second.isOwner(); }, 5 * FolderOwnership::kPollMs)) << "two owners";
    EXPECT_EQ(owner.state(), FolderOwnership::State::owner);
}

INSTANTIATE_TEST_SUITE_P(Fates, FolderOwnershipLockFileTest,
                         ::testing::Values(LockFileFate::deleted, LockFileFate::replacedByAFolder,
                                           LockFileFate::cannotBeOpened),
                         fateName);

// Where the program's folder cannot be locked (a disk without locks), nothing tells two programs
// apart: the start does not own the folders and says why, and asks again until the lock can be
// had; it takes them over then, once.
TEST(FolderOwnership, WhereTheFolderCannotBeLockedTheStartWaitsAndSaysSo) {
    TempHome home;
    std::atomic<bool> locksWork{false};
    FolderOwnership ownership([&](int fd, int operation) {
        if (locksWork) return ::flock(fd, operation);
        errno = ENOLCK;
        return -1;
    });
    int acquired = 0;
    QObject::connect(&ownership, &FolderOwnership::acquired, [&] { ++acquired; });
    ownership.claim(home.appSupport());
    EXPECT_EQ(ownership.state(), FolderOwnership::State::cannotLock);
    EXPECT_FALSE(ownership.isOwner());
    EXPECT_FALSE(waitFor([&] { return ownership.isOwner(); }, 3 * FolderOwnership::kPollMs));

    locksWork = true;
    ASSERT_TRUE(waitFor([&] { return ownership.isOwner(); })) << "never took the folders once it could";
    waitFor([] { return false; }, 2 * FolderOwnership::kPollMs);
    EXPECT_EQ(acquired, 1);
    FolderOwnership second;
    second.claim(home.appSupport());
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting) << "the lock taken late is held as any other";
}

// The program's folder replaced between its opening and its lock (moved away, a new one made): the
// lock is taken on the folder the path names now, so a later start meets it there.
TEST(FolderOwnership, AFolderReplacedWhileItIsLockedIsNotTheOneOwned) {
    TempHome home;
    const QString folder = home.appSupport();
    QDir().mkpath(folder);
    bool replaced = false;
    FolderOwnership ownership([&](int fd, int operation) {
        if (!replaced) {
            replaced = true;
            EXPECT_TRUE(QDir().rename(folder, folder + ".old"));
            EXPECT_TRUE(QDir().mkpath(folder));
        }
        return ::flock(fd, operation);
    });
    ownership.claim(folder);
    ASSERT_EQ(ownership.state(), FolderOwnership::State::owner);
    FolderOwnership second;
    second.claim(folder);
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting) << "the folder at the path was left unlocked";
}


// ---- the watched folders ------------------------------------------------------------------------

// What became of the owner's application folder when a second program starts, or which folder of
// its own the second one has, while both watch one Downloads folder (the second one through a
// link, in one row).
enum class SecondStart { folderDeleted, folderRenamedAside, folderReplaced, ownFolder, ownFolderLinkedDownloads };

std::string secondStartName(const ::testing::TestParamInfo<SecondStart>& info) {
    switch (info.param) {
    case SecondStart::folderDeleted: return "FolderDeleted";
    case SecondStart::folderRenamedAside: return "FolderRenamedAside";
    case SecondStart::folderReplaced: return "FolderReplaced";
    case SecondStart::ownFolder: return "OwnFolder";
    case SecondStart::ownFolderLinkedDownloads: return "OwnFolderLinkedDownloads";
    }
    return "";
}

class FolderOwnershipWatchedTest : public ::testing::TestWithParam<SecondStart> {};

// Whatever becomes of the application folder, and whatever folder of its own a second program
// has, the two never both own a Downloads folder they watch: the second one waits, poll after
// poll, and names the folder it waits for.
TEST_P(FolderOwnershipWatchedTest, NeverTwoOwnersOfOneDownloadsFolder) {
    TempHome home;
    const QString folder = home.appSupport();
    QDir().mkpath(home.downloads());
    FolderOwnership owner;
    owner.claim(folder, {home.downloads()});
    ASSERT_EQ(owner.state(), FolderOwnership::State::owner);

    QString secondFolder = folder;
    QString secondDownloads = home.downloads();
    switch (GetParam()) {
    case SecondStart::folderDeleted: ASSERT_TRUE(QDir(folder).removeRecursively()); break;
    case SecondStart::folderRenamedAside: ASSERT_TRUE(QDir().rename(folder, folder + " old")); break;
    case SecondStart::folderReplaced:
        ASSERT_TRUE(QDir().rename(folder, folder + " old"));
        writeFile(folder + "/config.json", "{}");  // settings put back from a copy
        break;
    case SecondStart::ownFolder: secondFolder = home.path() + "/other/Kestrune"; break;
    case SecondStart::ownFolderLinkedDownloads:
        secondFolder = home.path() + "/other/Kestrune";
        secondDownloads = home.path() + "/Downloads link";
        ASSERT_EQ(::symlink(QFile::encodeName(home.downloads()).constData(), QFile::encodeName(secondDownloads).constData()), 0);
        break;
    }
    FolderOwnership second;
    int changes = 0;
    QObject::connect(&second, &FolderOwnership::stateChanged, [&] { ++changes; });
    second.claim(secondFolder, {home.path() + "/Not there yet", secondDownloads});
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting);
    EXPECT_EQ(second.heldFolder(), secondDownloads);
    EXPECT_FALSE(waitFor([&] { return second.isOwner(); }, 5 * FolderOwnership::kPollMs)) << "two owners";
    EXPECT_EQ(changes, 0) << "it said something else meanwhile";
    EXPECT_EQ(owner.state(), FolderOwnership::State::owner);
}

INSTANTIATE_TEST_SUITE_P(Starts, FolderOwnershipWatchedTest,
                         ::testing::Values(SecondStart::folderDeleted, SecondStart::folderRenamedAside, SecondStart::folderReplaced,
                                           SecondStart::ownFolder, SecondStart::ownFolderLinkedDownloads),
                         secondStartName);

// A start beside another program that watches its Downloads folder waits for it and takes over
// once its process is gone. A watched folder that is missing at start does not hold the start
// up; it is locked once it is made, and so is a new folder put in the place of a watched one. A
// folder set later that another program already holds makes the owner wait again, saying which
// folder, until that program has ended.
TEST(FolderOwnership, AWatchedFolderIsLockedOnceItCanBeHadAndWaitedForWhileAnotherProgramHoldsIt) {
    TempHome home;
    QDir().mkpath(home.downloads());
    const QString custom = home.path() + "/Media/Incoming";
    const QString video = home.path() + "/Videos/4K";
    auto other = std::make_unique<HeldFolder>(home.downloads());
    ASSERT_TRUE(other->holds());

    FolderOwnership ownership;
    int acquired = 0;
    int changes = 0;
    QObject::connect(&ownership, &FolderOwnership::acquired, [&] { ++acquired; });
    QObject::connect(&ownership, &FolderOwnership::stateChanged, [&] { ++changes; });
    ownership.claim(home.appSupport(), {home.downloads(), custom});
    ASSERT_EQ(ownership.state(), FolderOwnership::State::waiting);
    EXPECT_EQ(ownership.heldFolder(), home.downloads());
    other.reset();  // its process is gone
    ASSERT_TRUE(waitFor([&] { return ownership.isOwner(); })) << "never took over";
    EXPECT_EQ(acquired, 1);
    EXPECT_TRUE(ownership.heldFolder().isEmpty());

    // Made while the program runs: locked within a look or two.
    QDir().mkpath(custom);
    EXPECT_TRUE(waitFor([&] { return HeldFolder::isHeld(custom); }, 5 * FolderOwnership::kWatchedPollMs))
        << "a folder made later was never locked";
    // Renamed aside, a new one made in its place: the new one is locked too, the old one kept.
    ASSERT_TRUE(QDir().rename(home.downloads(), home.downloads() + " old"));
    QDir().mkpath(home.downloads());
    EXPECT_TRUE(waitFor([&] { return HeldFolder::isHeld(home.downloads()); }, 5 * FolderOwnership::kWatchedPollMs))
        << "the folder put in the place of a watched one was never locked";
    EXPECT_TRUE(HeldFolder::isHeld(home.downloads() + " old"));

    // Set in the settings while another program holds it: this one waits again, and says for what.
    QDir().mkpath(video);
    other = std::make_unique<HeldFolder>(video);
    ASSERT_TRUE(other->holds());
    changes = 0;
    ownership.setWatchedFolders({home.downloads(), custom, video});
    ASSERT_TRUE(waitFor([&] { return !ownership.isOwner(); })) << "two owners of " << video.toStdString();
    EXPECT_EQ(ownership.state(), FolderOwnership::State::waiting);
    EXPECT_EQ(ownership.heldFolder(), video);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(waitFor([&] { return ownership.isOwner(); }, 5 * FolderOwnership::kPollMs));
    other.reset();
    ASSERT_TRUE(waitFor([&] { return ownership.isOwner(); })) << "never took over again";
    EXPECT_EQ(acquired, 2);
    EXPECT_TRUE(HeldFolder::isHeld(video));
}

// Makes `folder`, locks it with `locks` and checks that it is held; gives its numbers.
struct stat lockedFolder(WatchedFolderLocks& locks, const QString& folder) {
    QDir().mkpath(folder);
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_TRUE(locks.take({folder}).isEmpty());
    EXPECT_TRUE(HeldFolder::isHeld(folder));
    return status;
}

// Makes folders in `parent` until one lands on the freed `inode` (the first, as a rule, unless
// another program took it meanwhile); gives that one, or empty.
QString folderOnInode(const QString& parent, const QString& prefix, ino_t inode) {
    for (int i = 0; i < 20; ++i) {
        const QString folder = parent + "/" + prefix + QString::number(i);
        QDir().mkpath(folder);
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0 && status.st_ino == inode) return folder;
    }
    return {};
}

// A watched folder deleted while the program that locked it still runs frees its inode, and the
// file system gives that inode to the next folder made: that folder is another one, held by no one.
TEST(FolderOwnership, AFolderMadeOnTheInodeOfALockedOneIsNotHeld) {
    TempHome home;
    const QString first = home.path() + "/Old Downloads";
    WatchedFolderLocks running;
    const struct stat before = lockedFolder(running, first);
    ASSERT_TRUE(QDir(first).removeRecursively());

    const QString reused = folderOnInode(home.path(), "Downloads ", before.st_ino);
    if (reused.isEmpty()) GTEST_SKIP() << "the file system gave no folder the freed inode";
    EXPECT_FALSE(HeldFolder::isHeld(reused));
    WatchedFolderLocks second;
    EXPECT_TRUE(second.take({reused}).isEmpty()) << "a new folder counted as held by the program that locked a deleted one";
}

// A FUSE disk keeps no birth times, and mounted again it may get the device number it had: a
// folder made there again on the inode of a locked one is another folder, held by no one.
TEST(FolderOwnership, OnADiskWithoutBirthTimesAFolderMadeAgainOnALockedOnesInodeIsNotHeld) {
    NoLinkMount disk;
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString folder = disk.path() + "/Downloads";
    WatchedFolderLocks running;
    const struct stat before = lockedFolder(running, folder);

    disk.pull();
    ASSERT_TRUE(QDir(disk.backing() + "/Downloads").removeRecursively());
    const QString made = folderOnInode(disk.backing(), "Made ", before.st_ino);
    if (!made.isEmpty()) ASSERT_TRUE(QDir().rename(made, disk.backing() + "/Downloads"));
    else QDir().mkpath(disk.backing() + "/Downloads");
    // Plugged in until it has its old number back: disks mounted meanwhile take the first free one.
    struct stat after {};
    for (int tries = 0; tries < 8; ++tries) {
        if (tries > 0) disk.pull();
        ASSERT_TRUE(disk.plugIn());
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &after), 0);
        if (after.st_dev == before.st_dev) break;
    }
    if (after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        GTEST_SKIP() << (after.st_dev != before.st_dev ? "the disk came back under another number"
                                                       : "the folder was made again on another inode");
    EXPECT_FALSE(HeldFolder::isHeld(folder));
    WatchedFolderLocks second;
    EXPECT_TRUE(second.take({folder}).isEmpty()) << "a new folder counted as held by the program that locked a deleted one";
}

// Any user may bind any name in the abstract namespace: another user's process taking the name of
// this user's Downloads lock (the folder's identity is there for anyone to read) keeps no start
// waiting; the application folder's lock decides for that folder, and a start of this user holding
// the name still keeps another one out.
TEST(FolderOwnership, AnotherUsersProcessHoldingTheNameOfALockHoldsNothing) {
    TempHome home;
    QDir().mkpath(home.downloads());
    const QByteArray name = WatchedFolderLocks::nameOf(home.downloads());
    ASSERT_FALSE(name.isEmpty());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        // Another user binds this user's name, and keeps it until killed.
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const char bound = HeldFolder::bindTo(name) >= 0 ? 'y' : 'n';
        if (::write(ready[1], &bound, 1) != 1) ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char bound = 0;
    const bool told = ::read(ready[0], &bound, 1) == 1;
    ::close(ready[0]);
    const auto end = [&] {
        ::kill(squatter, SIGKILL);
        ::waitpid(squatter, nullptr, 0);
    };
    if (!told || bound != 'y') {
        end();
        GTEST_SKIP() << "no other user to bind the name as";
    }
    ASSERT_TRUE(HeldFolder::isHeld(home.downloads()));

    FolderOwnership ownership({});
    ownership.claim(home.appSupport(), {home.downloads()});
    EXPECT_EQ(ownership.state(), FolderOwnership::State::owner) << "another user's socket kept the start waiting";
    FolderOwnership second({});
    second.claim(home.appSupport(), {home.downloads()});
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting) << "two owners of one application folder";
    end();

    // The name free again and taken by a process of this user: a start elsewhere waits for it.
    HeldFolder ours(home.downloads());  // unless a start above took it meanwhile: this user's too
    ASSERT_TRUE(ours.holds() || HeldFolder::isHeld(home.downloads()));
    TempHome elsewhere;
    FolderOwnership third({});
    third.claim(elsewhere.appSupport(), {home.downloads()});
    EXPECT_EQ(third.state(), FolderOwnership::State::waiting);
    EXPECT_EQ(third.heldFolder(), home.downloads());
}

// Where a watched folder's lock cannot be had at all, the application folder's lock decides for
// it, as it alone did before: the start owns the folders, and a second start in the same
// application folder waits for it.
TEST(FolderOwnership, WhereAWatchedFolderCannotBeLockedTheApplicationFolderDecides) {
    TempHome home;
    QDir().mkpath(home.downloads());
    FolderOwnership ownership({}, [](int, const QByteArray&) { return EPERM; });
    ownership.claim(home.appSupport(), {home.downloads()});
    EXPECT_EQ(ownership.state(), FolderOwnership::State::owner);
    FolderOwnership second({}, [](int, const QByteArray&) { return EPERM; });
    second.claim(home.appSupport(), {home.downloads()});
    EXPECT_EQ(second.state(), FolderOwnership::State::waiting);
    EXPECT_TRUE(second.heldFolder().isEmpty()) << "it waits for the application folder";
}

}  // namespace
}  // namespace kestrune::test
