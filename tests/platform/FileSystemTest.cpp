/*
 * Checks file operations against real files, pipes, processes and mounts: whether something has a
 * file open for writing, a rename that refuses to replace, and making a folder that has to be new.
 * The last two give 0 or an errno value, which the tests compare directly. The rename test repeats
 * the same steps on each disk it has gathered, and each step builds on the files and folders the
 * earlier ones left there.
 */
#include "platform/FileSystem.h"

#include "support/ImageMount.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <list>

#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(FileSystem, WritersAreSeenInThisProcessAndInOthers) {
    QTemporaryDir dir;
    const QString clip = writeFile(dir.path() + "/clip.mov", "frames");
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::none);
    {
        // Both handles close at the end of this block, which is why the check after it expects no
        // writer again.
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
    // sleep writes nothing; it merely holds clip open as its standard output. An open descriptor
    // is thus enough to count as writing, whether or not bytes arrive.
    copier.setStandardOutputFile(clip, QIODevice::Append);
    copier.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(copier.waitForStarted());
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::writing);
    copier.kill();
    // The descriptor is surely closed only once the process has ended, so the next check has to
    // wait for that.
    copier.waitForFinished();
    EXPECT_EQ(FileSystem::writers(clip), FileWriters::none);

    const QString fifo = dir.path() + "/pipe.mov";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_EQ(FileSystem::writers(fifo), FileWriters::unknown) << "never blocks on a pipe";
    // A folder or a missing file gives unknown rather than none, so a caller can tell "nobody
    // writes" from "cannot say".
    EXPECT_EQ(FileSystem::writers(dir.path()), FileWriters::unknown);
    EXPECT_EQ(FileSystem::writers(dir.path() + "/gone.mov"), FileWriters::unknown);
}

// A rename that never replaces, on a local disk, on one without hard links or rename flags, and
// on real FAT32 (fusefat refuses to rename a folder onto an empty one), exFAT and NTFS disks.
TEST(FileSystem, RenameNoReplaceNeverReplacesOnAnyDisk) {
    NoLinkMount drive;
    QTemporaryDir local;
    QStringList folders{local.path()};
    // A printed note stands in for GTEST_SKIP, which would leave the test and lose the local
    // disk's checks as well.
    if (drive.path().isEmpty()) std::cout << "[ SKIPPED  ] the FUSE half: " << drive.unavailable().toStdString() << std::endl;
    else folders.append(drive.path());
    const std::list<ImageMount> images = ImageMount::mountAll(folders);
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString clip = writeFile(folder + "/clip.mov.tmp", "new frames");
        EXPECT_EQ(FileSystem::renameNoReplace(clip, folder + "/clip.mov"), 0);
        EXPECT_EQ(readFile(folder + "/clip.mov"), "new frames");
        EXPECT_FALSE(QFile::exists(clip));

        const QString again = writeFile(folder + "/again.tmp", "other frames");
        // After a refusal both sides are checked: the target keeps its content, and the source is
        // still there under its old name for the next attempt.
        EXPECT_EQ(FileSystem::renameNoReplace(again, folder + "/clip.mov"), EEXIST);
        EXPECT_EQ(readFile(folder + "/clip.mov"), "new frames");
        EXPECT_EQ(readFile(again), "other frames");
        const QString empty = writeFile(folder + "/empty.mov", "");
        EXPECT_EQ(FileSystem::renameNoReplace(again, empty), EEXIST) << "an empty file of the user's is kept too";
        EXPECT_EQ(readFile(again), "other frames");

        // The inner folder marks Bin, so the checks below can tell the moved folder from a newly
        // made one of the same name.
        QDir().mkpath(folder + "/Bin/inner");
        EXPECT_EQ(FileSystem::renameNoReplace(folder + "/Bin", folder + "/Footage"), 0);
        EXPECT_TRUE(QFileInfo(folder + "/Footage/inner").isDir());
        QDir().mkpath(folder + "/Other");
        // A plain rename() replaces an empty folder with another folder without complaint, so this
        // case fails if the call relies on that alone.
        EXPECT_EQ(FileSystem::renameNoReplace(folder + "/Footage", folder + "/Other"), EEXIST) << "an empty folder of the user's";
        EXPECT_TRUE(QFileInfo(folder + "/Footage/inner").isDir());
        EXPECT_TRUE(QDir(folder + "/Other").isEmpty());
        const QString kept = writeFile(folder + "/Kept/notes.txt", "mine");
        // For a folder with content a plain rename() may give ENOTEMPTY; callers are to get EEXIST
        // for a taken name either way.
        EXPECT_EQ(FileSystem::renameNoReplace(folder + "/Footage", folder + "/Kept"), EEXIST);
        EXPECT_EQ(readFile(kept), "mine");
        EXPECT_TRUE(QFileInfo(folder + "/Footage/inner").isDir());

        EXPECT_EQ(FileSystem::renameNoReplace(folder + "/gone.tmp", folder + "/gone.mov"), ENOENT);
        EXPECT_FALSE(QFileInfo::exists(folder + "/gone.mov")) << "no claim is left behind";
    }
}

// A folder made as new (a new project's folder on a shared disk) is one nothing had before: a
// folder, a file or a link of its name gives EEXIST and stays as it is; the folders above it may
// be there already.
TEST(FileSystem, AFolderMadeAsNewIsOneNothingHadBefore) {
    // before puts something at the path, or nothing, and error is the result then expected, with 0
    // for success.
    struct Case {
        const char* label;
        std::function<void(const QString& path)> before;
        int error;
    };
    const Case cases[] = {
        {"nothing there", [](const QString&) {}, 0},
        {"a folder there", [](const QString& path) { writeFile(path + "/persons.txt", "Anna"); }, EEXIST},
        {"a file there", [](const QString& path) { writeFile(path, "notes"); }, EEXIST},
        {"a link there", [](const QString& path) { QFile::link(QFileInfo(path).path(), path); }, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QTemporaryDir root;
        const QString path = root.path() + "/Projects/Shoot B";
        // The parent is made in each case, so the outcome depends only on what is at the last
        // name.
        ASSERT_TRUE(QDir().mkpath(root.path() + "/Projects"));
        // The link leads to the existing Projects folder, so a check that follows links would see
        // a folder there; the answer is EEXIST all the same.
        c.before(path);
        const FileStatus before = FileSystem::status(path);
        EXPECT_EQ(FileSystem::makePathBelow(root.path(), path, true), c.error);
        if (c.error == 0) {
            EXPECT_TRUE(QFileInfo(path).isDir());
            EXPECT_TRUE(QDir(path).isEmpty());
        } else {
            // The inode shows that the entry is the same one, not one removed and made again with
            // equal kind and size.
            const FileStatus after = FileSystem::status(path);
            EXPECT_EQ(after.kind, before.kind);
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_EQ(after.size, before.size);
        }
    }
}
