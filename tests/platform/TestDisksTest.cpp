#include "support/ImageMount.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>

namespace kestrune::test {
namespace {

constexpr char kHolderListVariable[] = "KESTRUNE_TEST_DISK_HOLDER";

bool isMountPoint(const QString& path) {
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/mountinfo")).split('\n'))
        if (line.split(' ').value(4) == QFile::encodeName(path)) return true;
    return false;
}

// Run by the test below in a process of its own: mounts a slow disk and a FAT32 disk, lists where,
// and waits to be killed.
TEST(TestDisks, DISABLED_HeldUntilKilled) {
    const QString list = qEnvironmentVariable(kHolderListVariable);
    ASSERT_FALSE(list.isEmpty());
    const NoLinkMount slow(100);
    const ImageMount fat(ImageMount::Format::fat32);
    QByteArray paths;
    for (const QString& path : {slow.path(), fat.path()})
        if (!path.isEmpty()) paths += QFile::encodeName(path) + '\n';
    writeFile(list + ".part", paths);
    QFile::rename(list + ".part", list);
    waitFor([] { return false; }, 10 * 60 * 1000);
}

// A test killed while it holds its disks (a crash, or the suite's time limit on a busy machine)
// leaves none of them mounted behind it.
TEST(TestDisks, AreUnmountedHoweverTheTestHoldingThemEnds) {
    QTemporaryDir dir;
    const QString list = dir.path() + "/mounted";
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHolderListVariable, list);
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.setStandardOutputFile(QProcess::nullDevice());
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=TestDisks.DISABLED_HeldUntilKilled"});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(list) || holder.state() == QProcess::NotRunning; }, 60000));
    const QStringList mounted = QString::fromLocal8Bit(readFile(list)).split('\n', Qt::SkipEmptyParts);
    if (mounted.isEmpty()) GTEST_SKIP() << "no test disk could be mounted here";
    for (const QString& path : mounted) ASSERT_TRUE(isMountPoint(path)) << path.toStdString();

    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(kDefaultWaitMs));
    for (const QString& path : mounted) {
        EXPECT_TRUE(waitFor([&] { return !isMountPoint(path); })) << path.toStdString() << " stayed mounted";
        if (isMountPoint(path)) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);  // not for the next run
    }
}

}  // namespace
}  // namespace kestrune::test
