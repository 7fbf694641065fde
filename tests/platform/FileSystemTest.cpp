#include "platform/FileSystem.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(FileSystem, WritersAreSeenInThisProcessAndInOthers) {
    QTemporaryDir dir;
    const QString clip = writeFile(dir.path() + "/clip.mov", "frames");
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::none);
    {
        QFile reader(clip);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_EQ(FileSystem::writers(clip), FileWriters::none) << "readers do not count";
        QFile writer(clip);
        ASSERT_TRUE(writer.open(QIODevice::Append));
        EXPECT_EQ(FileSystem::writers(clip), FileWriters::writing);
    }
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::none);

    // Another program appending to it, as a copy tool would.
    QProcess copier;
    copier.setStandardOutputFile(clip, QIODevice::Append);
    copier.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(copier.waitForStarted());
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::writing);
    copier.kill();
    copier.waitForFinished();
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::none);

    const QString fifo = dir.path() + "/pipe.mov";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_EQ(FileSystem::writers(fifo), FileWriters::unknown) << "never blocks on a pipe";
    EXPECT_EQ(FileSystem::writers(dir.path()), FileWriters::unknown);
    EXPECT_EQ(FileSystem::writers(dir.path() + "/gone.mov"), FileWriters::unknown);
}
