#include "intake/ItemMover.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

dev_t deviceOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_dev;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A source on /dev/shm (tmpfs) and a target folder on the temporary folder's file system.
class CrossDeviceMove : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_source.isValid() || !m_target.isValid() || deviceOf(m_source.path()) == deviceOf(m_target.path()))
            GTEST_SKIP() << "no second file system: /dev/shm is missing or on the temporary folder's file system";
    }
    void TearDown() override { ItemMover::setCopyFailureForTesting(-1); }

    QString source() const { return m_source.path(); }
    QString target() const { return m_target.path(); }

    QTemporaryDir m_source{"/dev/shm/kestrune-mover-XXXXXX"};
    QTemporaryDir m_target;
};

}  // namespace

TEST(ItemMover, NeverReplacesWithinOneFileSystem) {
    QTemporaryDir dir;
    const QString file = writeFile(dir.path() + "/in/a.wav", "new");
    const QString taken = writeFile(dir.path() + "/out/a.wav", "old");
    writeFile(dir.path() + "/in/Folder/x", "x");
    writeFile(dir.path() + "/out/Folder/y", "y");

    EXPECT_EQ(ItemMover::move(file, taken), EEXIST);
    EXPECT_EQ(ItemMover::move(dir.path() + "/in/Folder", dir.path() + "/out/Folder"), EEXIST);
    EXPECT_EQ(readFile(taken), "old");
    EXPECT_EQ(entries(dir.path() + "/out/Folder"), QStringList{"y"});
    EXPECT_EQ(readFile(file), "new");

    EXPECT_EQ(ItemMover::move(file, dir.path() + "/out/b.wav"), 0);
    EXPECT_EQ(readFile(dir.path() + "/out/b.wav"), "new");
    EXPECT_EQ(ItemMover::move(dir.path() + "/in/missing", dir.path() + "/out/c"), ENOENT);
}

TEST_F(CrossDeviceMove, ATakenTargetIsLeftAsItWas) {
    const QString file = writeFile(source() + "/a.wav", "new");
    const QString taken = writeFile(target() + "/a.wav", "old");
    writeFile(source() + "/Pack/x.wav", "x");
    QDir().mkpath(target() + "/Pack");

    EXPECT_EQ(ItemMover::move(file, taken), EEXIST);
    EXPECT_EQ(ItemMover::move(source() + "/Pack", target() + "/Pack"), EEXIST);
    EXPECT_EQ(readFile(taken), "old");
    EXPECT_TRUE(entries(target() + "/Pack").isEmpty());
    EXPECT_EQ(entries(target()), (QStringList{"Pack", "a.wav"}));
    EXPECT_EQ(readFile(file), "new");
}

TEST_F(CrossDeviceMove, KeepsModesAndTimes) {
    const QString file = writeFile(source() + "/run.sh", "#!/bin/sh\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct stat before {};
    ::stat(QFile::encodeName(file).constData(), &before);

    ASSERT_EQ(ItemMover::move(file, target() + "/run.sh"), 0);
    struct stat after {};
    ::stat(QFile::encodeName(target() + "/run.sh").constData(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(CrossDeviceMove, AFailedFileCopyIsRemovedAndTheSourceStays) {
    const QString file = writeFile(source() + "/clip.mov", QByteArray(1 << 20, 'c'));
    ItemMover::setCopyFailureForTesting(0);
    EXPECT_EQ(ItemMover::move(file, target() + "/clip.mov"), EIO);
    EXPECT_TRUE(entries(target()).isEmpty());
    EXPECT_EQ(readFile(file), QByteArray(1 << 20, 'c'));
}

TEST_F(CrossDeviceMove, AFailedFolderCopyIsRemovedAndTheSourceStays) {
    const QString folder = source() + "/Shoot";
    writeFile(folder + "/A.mov", "a");
    writeFile(folder + "/B.mov", QByteArray(4096, 'b'));
    writeFile(folder + "/Sub/C.mov", "c");

    ItemMover::setCopyFailureForTesting(1);
    EXPECT_EQ(ItemMover::move(folder, target() + "/Shoot"), EIO);
    EXPECT_TRUE(entries(target()).isEmpty());  // neither the folder nor its temporary copy
    EXPECT_EQ(entries(folder), (QStringList{"A.mov", "B.mov", "Sub"}));
    EXPECT_EQ(readFile(folder + "/Sub/C.mov"), "c");

    // The hook is spent: the next move goes through.
    EXPECT_EQ(ItemMover::move(folder, target() + "/Shoot"), 0);
    EXPECT_EQ(readFile(target() + "/Shoot/B.mov"), QByteArray(4096, 'b'));
    EXPECT_FALSE(QFileInfo::exists(folder));
}
