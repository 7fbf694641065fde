#include "core/FolderOwnership.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

// Another program's hold on the lock: a descriptor of its own, as a second process has.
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

// A start beside a program that still holds the folders waits for it, however long it takes, and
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

}  // namespace
}  // namespace kestrune::test
