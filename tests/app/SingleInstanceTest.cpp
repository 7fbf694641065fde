/*
 * Checks how launches of the program settle, by data folder, which one is primary. The first claim
 * in a folder wins that role and its object stays alive; later claims run on a worker thread while
 * the test thread waits, must come back secondary, and each raise showRequested once on the first.
 * A second test leaves a dead socket file at the server name and expects a claim to succeed over
 * it.
 */
#include "app/SingleInstance.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrune;
using kestrune::test::waitFor;

namespace {

// A later launch blocks while it asks, so it runs on a thread of its own while this thread serves.
SingleInstance::Role claimFromAnotherThread(const QString& folder) {
    // The temporary instance is destroyed on the worker once claim() returns, so a later launch
    // holds nothing afterwards.
    auto future = QtConcurrent::run([folder] { return SingleInstance(folder).claim(); });
    EXPECT_TRUE(waitFor([&] { return future.isFinished(); }, 20000));
    return future.result();
}

}  // namespace

TEST(SingleInstance, LaterLaunchAsksTheFirstToShowItself) {
    const QTemporaryDir home;
    const QString folder = home.path() + "/.local/share/Kestrune";
    SingleInstance first(folder);
    QSignalSpy shows(&first, &SingleInstance::showRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);

    EXPECT_EQ(claimFromAnotherThread(folder), SingleInstance::Role::secondary);
    ASSERT_TRUE(waitFor([&] { return shows.size() == 1; }));
    // Were the trailing slash to give a different server name, this claim would come back primary.
    EXPECT_EQ(claimFromAnotherThread(folder + "/"), SingleInstance::Role::secondary) << "the same folder, written differently";
    ASSERT_TRUE(waitFor([&] { return shows.size() == 2; }));

    // Another home is another program.
    const QTemporaryDir otherHome;
    SingleInstance other(otherHome.path() + "/.local/share/Kestrune");
    EXPECT_EQ(other.claim(), SingleInstance::Role::primary);
    EXPECT_NE(SingleInstance::serverName(folder), SingleInstance::serverName(otherHome.path()));
    EXPECT_EQ(shows.size(), 2);
}

TEST(SingleInstance, SocketLeftByAProgramThatDiedIsTakenOver) {
    const QTemporaryDir home;
    const QString name = SingleInstance::serverName(home.path());
    // A bound socket nobody listens on, as a killed program leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    // Strictly less, so that a zero byte remains after the copied path.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a bound socket does not remove its file.
    ASSERT_TRUE(QFile::exists(name));

    SingleInstance instance(home.path());
    EXPECT_EQ(instance.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(claimFromAnotherThread(home.path()), SingleInstance::Role::secondary);
}
