#include "intake/ItemMover.h"

#include "core/CopiedSource.h"
#include "support/ImageMount.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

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
    void TearDown() override {
        ItemMover::setCopyFailureForTesting(-1);
        CopiedSource::setBeforeRemovalForTesting({});
    }

    QString source() const { return m_source.path(); }
    QString target() const { return m_target.path(); }

    QTemporaryDir m_source{"/dev/shm/kestrune-mover-XXXXXX"};
    QTemporaryDir m_target;
};

// The hidden names in a folder: the program's temporaries and claims, and nothing else here.
QStringList hiddenIn(const QString& folder) { return entries(folder).filter(QRegularExpression("^\\.")); }

// Whether the disk holding `folder` takes "A" and "a" for one name.
bool ignoresCase(const QString& folder) {
    writeFile(folder + "/case-probe", "x");
    const bool ignores = QFileInfo::exists(folder + "/CASE-PROBE");
    QFile::remove(folder + "/case-probe");
    return ignores;
}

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

TEST(ItemMover, ReplaceTakesThePlaceOfTheOldItemWithinOneFileSystem) {
    QTemporaryDir dir;
    const QString out = dir.path() + "/out";
    const QString file = writeFile(dir.path() + "/in/a.wav", "new");
    writeFile(out + "/a.wav", "old");
    writeFile(dir.path() + "/in/Pack/x.wav", "x");
    writeFile(out + "/Pack/y.wav", "y");
    writeFile(out + "/Pack/z.wav", "z");

    EXPECT_EQ(ItemMover::replace(file, out + "/a.wav"), 0);
    EXPECT_EQ(readFile(out + "/a.wav"), "new");
    EXPECT_FALSE(QFileInfo::exists(file));
    // A folder in place of a folder: the old one's files go with it.
    EXPECT_EQ(ItemMover::replace(dir.path() + "/in/Pack", out + "/Pack"), 0);
    EXPECT_EQ(entries(out + "/Pack"), QStringList{"x.wav"});
    // Nothing there yet: a plain move.
    writeFile(dir.path() + "/in/b.wav", "b");
    EXPECT_EQ(ItemMover::replace(dir.path() + "/in/b.wav", out + "/b.wav"), 0);
    EXPECT_EQ(entries(out), (QStringList{"Pack", "a.wav", "b.wav"}));  // no hidden leftovers

    // Refused: the source is gone; both names are the same file.
    EXPECT_EQ(ItemMover::replace(dir.path() + "/in/missing.wav", out + "/a.wav"), ENOENT);
    ASSERT_EQ(::link(QFile::encodeName(out + "/a.wav").constData(), QFile::encodeName(dir.path() + "/in/hard.wav").constData()), 0);
    EXPECT_EQ(ItemMover::replace(dir.path() + "/in/hard.wav", out + "/a.wav"), EINVAL);
    EXPECT_EQ(ItemMover::replace(out + "/a.wav", out + "/a.wav"), EINVAL);
    EXPECT_EQ(readFile(out + "/a.wav"), "new");
}

TEST_F(CrossDeviceMove, ReplaceCopiesBesideTheOldItemAndKeepsBothWhenTheCopyFails) {
    const QString file = writeFile(source() + "/clip.mov", QByteArray(1 << 20, 'n'));
    const QString taken = writeFile(target() + "/clip.mov", "old");

    ItemMover::setCopyFailureForTesting(0);
    EXPECT_EQ(ItemMover::replace(file, taken), EIO);
    EXPECT_EQ(readFile(taken), "old");
    EXPECT_EQ(readFile(file), QByteArray(1 << 20, 'n'));
    EXPECT_EQ(entries(target()), QStringList{"clip.mov"});

    EXPECT_EQ(ItemMover::replace(file, taken), 0);
    EXPECT_EQ(readFile(taken), QByteArray(1 << 20, 'n'));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(entries(target()), QStringList{"clip.mov"});

    writeFile(source() + "/Pack/x.wav", "x");
    writeFile(target() + "/Pack/old.wav", "old");
    EXPECT_EQ(ItemMover::replace(source() + "/Pack", target() + "/Pack"), 0);
    EXPECT_EQ(entries(target() + "/Pack"), QStringList{"x.wav"});
    EXPECT_FALSE(QFileInfo::exists(source() + "/Pack"));
}

// A folder download lands whole on every disk a user files onto, from the same disk (a rename) and
// from another (a copy renamed into place), and a folder of the user's by that name stays as it is
// (fusefat refuses to rename a folder onto an empty one, and empties a folder it renames).
TEST(ItemMover, AFolderLandsWholeOnEachDiskAndNeverReplacesTheUsersFolder) {
    QTemporaryDir downloads;
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString music = disk + "/Film/03_Audio/Music";
        ASSERT_TRUE(QDir().mkpath(music));
        const struct {
            const char* name;
            QString from;
        } sources[] = {{"from another disk", downloads.path() + "/Stems"}, {"from the same disk", disk + "/Stems"}};
        for (const auto& source : sources) {
            SCOPED_TRACE(source.name);
            writeFile(source.from + "/drums.wav", "drums");
            writeFile(source.from + "/Bass/bass.wav", "bass");
            QDir().mkpath(source.from + "/Empty");
            EXPECT_EQ(ItemMover::move(source.from, music + "/Stems"), 0);
            EXPECT_EQ(readFile(music + "/Stems/drums.wav"), "drums");
            EXPECT_EQ(readFile(music + "/Stems/Bass/bass.wav"), "bass");
            EXPECT_TRUE(QFileInfo(music + "/Stems/Empty").isDir());
            EXPECT_FALSE(QFileInfo::exists(source.from));
            EXPECT_EQ(entries(music), QStringList({"Stems"})) << "no claim or copy is left beside it";

            // The next download of that name finds the user's folder, empty or not, and keeps it.
            writeFile(source.from + "/drums.wav", "new drums");
            EXPECT_EQ(ItemMover::move(source.from, music + "/Stems"), EEXIST);
            EXPECT_EQ(readFile(music + "/Stems/drums.wav"), "drums");
            QDir().mkpath(music + "/Loops");
            EXPECT_EQ(ItemMover::move(source.from, music + "/Loops"), EEXIST);
            EXPECT_TRUE(QDir(music + "/Loops").isEmpty());
            EXPECT_EQ(readFile(source.from + "/drums.wav"), "new drums");
            EXPECT_EQ(entries(music), QStringList({"Loops", "Stems"}));

            // The user chose to replace it: the new folder takes its place whole.
            EXPECT_EQ(ItemMover::replace(source.from, music + "/Stems"), 0);
            EXPECT_EQ(readFile(music + "/Stems/drums.wav"), "new drums");
            EXPECT_FALSE(QFileInfo::exists(music + "/Stems/Bass"));
            EXPECT_EQ(entries(music), QStringList({"Loops", "Stems"}));
            QDir(source.from).removeRecursively();
            QDir(music).removeRecursively();
            QDir().mkpath(music);
        }
    });
}

// A folder from another disk keeps every file; names the disk cannot hold (characters, Windows
// device names, one too long once mapped) take names it can.
TEST(ItemMover, AFolderFromAnotherDiskTakesNamesTheDiskCanHold) {
    QTemporaryDir downloads;
    const QString longName = "AUX." + QString(251, u'b');  // 255 bytes; 256 as "AUX_..."
    const struct {
        QString file;
        QString content;
        QString placed;
    } files[] = {
        {"Mix: Final?.wav", "mix", "Mix_ Final_.wav"},
        {"Take <2>./bass|1.wav", "bass", "Take _2_/bass_1.wav"},
        {"plain.wav", "plain", "plain.wav"},
        {"AUX.wav", "aux", "AUX_.wav"},
        {"con/COM1.MOV", "clip", "con_/COM1_.MOV"},
        {longName, "long", "AUX_." + QString(250, u'b')},
    };
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString from = downloads.path() + "/Stems";
        const auto writeSource = [&] {
            for (const auto& f : files) writeFile(from + "/" + f.file, f.content.toUtf8());
        };
        writeSource();
        ASSERT_TRUE(QDir().mkpath(disk + "/Film"));
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "replacing" : "moving");
            if (replacing) ASSERT_TRUE(QDir().mkpath(disk + "/Film/Stems/old"));
            const int error = replacing ? ItemMover::replace(from, disk + "/Film/Stems") : ItemMover::move(from, disk + "/Film/Stems");
            ASSERT_EQ(error, 0) << std::strerror(error);
            for (const auto& f : files) EXPECT_EQ(readFile(disk + "/Film/Stems/" + f.placed), f.content.toUtf8()) << f.placed.left(20).toStdString();
            QStringList placed = entries(disk + "/Film/Stems");
            placed.sort();
            EXPECT_EQ(placed,
                      (QStringList{"AUX_." + QString(250, u'b'), "AUX_.wav", "Mix_ Final_.wav", "Take _2_", "con_", "plain.wav"}));
            EXPECT_EQ(entries(disk + "/Film"), QStringList{"Stems"});
            EXPECT_FALSE(QFileInfo::exists(from));
            QDir(disk + "/Film/Stems").removeRecursively();
            writeSource();
        }
        QDir(from).removeRecursively();
        QDir(disk + "/Film").removeRecursively();
    });
}

// A downloader that puts a new file under the download's name while it is copied (renaming
// "big render.wav.part" over it, or a new stem into a folder download): the new one stays, under
// its name, and only what was copied is removed; the copy in place is whole. A source whose disk
// turned read-only stays whole, and the mover says so.
TEST_F(CrossDeviceMove, TheSourceIsRemovedOnlyWhileItIsWhatWasCopied) {
    const auto renameOver = [](const QString& path, const QByteArray& bytes) {
        const QString part = writeFile(path + ".part", bytes);
        ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()), 0);
    };
    const auto swapFolder = [](const QString& s) {
        ASSERT_TRUE(QDir().rename(s, s + " (old)"));
        writeFile(s + "/drums.wav", "new drums");
    };
    // The source's folder remounted read-only (a disk, or Downloads bound so): nothing there can go.
    bool readOnly = false;
    const auto mountReadOnly = [&](const QString& s) {
        const QByteArray folder = QFile::encodeName(QFileInfo(s).path());
        ASSERT_EQ(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        readOnly = true;
        ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    };
    const struct Case {
        const char* name;
        bool folder;
        bool replacing;
        std::function<void(const QString& source)> meanwhile;  // between the copy and the removal
        QString kept;          // what stays under the source's name ("" the source itself, or a path in it)
        QByteArray keptBytes;  // empty: the source is gone
        bool stayed = false;   // the mover says the copied source could not be removed
    } cases[] = {
        {"a file, untouched", false, false, {}, {}, {}},
        {"a file renamed over", false, false, [&](const QString& s) { renameOver(s, "new render"); }, {}, "new render"},
        {"a file rewritten in place", false, false, [](const QString& s) { writeFile(s, "rewritten"); }, {}, "rewritten"},
        {"a folder, untouched", true, false, {}, {}, {}},
        {"a folder with a stem renamed over", true, false, [&](const QString& s) { renameOver(s + "/drums.wav", "new drums"); },
         "/drums.wav", "new drums"},
        {"a folder with a stem added", true, false, [](const QString& s) { writeFile(s + "/Bass/new.wav", "new"); },
         "/Bass/new.wav", "new"},
        {"a folder swapped for another", true, false, swapFolder, "/drums.wav", "new drums"},
        {"replacing, a file renamed over", false, true, [&](const QString& s) { renameOver(s, "new render"); }, {}, "new render"},
        {"replacing, a folder whose stem is renamed over", true, true,
         [&](const QString& s) { renameOver(s + "/drums.wav", "new drums"); }, "/drums.wav", "new drums"},
        {"a file whose disk turned read-only", false, false, mountReadOnly, {}, "render", true},
        {"a folder whose disk turned read-only", true, false, mountReadOnly, "/drums.wav", "drums", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = source() + (c.folder ? "/Stems" : "/big render.wav");
        const QString to = target() + (c.folder ? "/Stems" : "/big render.wav");
        if (c.folder) {
            writeFile(from + "/drums.wav", "drums");
            writeFile(from + "/Bass/bass.wav", "bass");
        } else {
            writeFile(from, "render");
        }
        if (c.replacing) writeFile(to + (c.folder ? "/old.wav" : ""), "the old one");
        CopiedSource::setBeforeRemovalForTesting([&](const QString& s) {
            EXPECT_EQ(s, from);
            if (c.meanwhile) c.meanwhile(s);
        });

        bool stayed = !c.stayed;
        const int moved = c.replacing ? ItemMover::replace(from, to, {}, {}, {}, &stayed) : ItemMover::move(from, to, {}, {}, {}, &stayed);
        CopiedSource::setBeforeRemovalForTesting({});
        if (std::exchange(readOnly, false)) ::umount2(QFile::encodeName(source()).constData(), MNT_DETACH);
        ASSERT_EQ(moved, 0);
        EXPECT_EQ(stayed, c.stayed);
        EXPECT_EQ(readFile(c.folder ? to + "/drums.wav" : to), c.folder ? "drums" : "render") << "the copy is what was read";
        if (c.folder) {
            EXPECT_EQ(entries(to), (QStringList{"Bass", "drums.wav"}));
            EXPECT_EQ(readFile(to + "/Bass/bass.wav"), "bass");
        }
        if (c.keptBytes.isEmpty()) EXPECT_FALSE(QFileInfo::exists(from));
        else EXPECT_EQ(readFile(from + c.kept), c.keptBytes);
        EXPECT_TRUE(hiddenIn(source()).isEmpty()) << hiddenIn(source()).join(", ").toStdString();
        EXPECT_TRUE(hiddenIn(target()).isEmpty()) << hiddenIn(target()).join(", ").toStdString();
        QDir(source()).removeRecursively();
        QDir(target()).removeRecursively();
        QDir().mkpath(source());
        QDir().mkpath(target());
    }
}

// A sample pack whose names meet on the disk it is filed onto: two names that differ only in case
// on a disk that ignores case, and two that map to one name, each keep a file of their own.
TEST(ItemMover, AFolderWhoseNamesMeetOnTheDiskKeepsEveryFile) {
    QTemporaryDir downloads;
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString from = downloads.path() + "/Pack";
        const QString film = disk + "/Film";
        ASSERT_TRUE(QDir().mkpath(film));
        const bool folds = ignoresCase(film);
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "replacing" : "moving");
            writeFile(from + "/Kick.wav", "Kick");
            writeFile(from + "/kick.wav", "kick");
            writeFile(from + "/Hat: open.wav", "colon");
            writeFile(from + "/Hat? open.wav", "question");
            writeFile(from + "/Drums/a.wav", "a");
            writeFile(from + "/drums/b.wav", "b");
            if (replacing) writeFile(film + "/Pack/old.wav", "old");
            const int error = replacing ? ItemMover::replace(from, film + "/Pack") : ItemMover::move(from, film + "/Pack");
            ASSERT_EQ(error, 0) << std::strerror(error);
            const QString pack = film + "/Pack";
            const QString kick = folds ? "kick_2.wav" : "kick.wav";
            const QString drums = folds ? "drums_2" : "drums";
            EXPECT_EQ(entries(pack), QStringList({"Drums", "Hat_ open.wav", "Hat_ open_2.wav", "Kick.wav", drums, kick}));
            EXPECT_EQ(readFile(pack + "/Kick.wav"), "Kick");
            EXPECT_EQ(readFile(pack + "/" + kick), "kick");
            EXPECT_EQ(readFile(pack + "/Hat_ open.wav"), "colon");
            EXPECT_EQ(readFile(pack + "/Hat_ open_2.wav"), "question");
            EXPECT_EQ(readFile(pack + "/Drums/a.wav"), "a");
            EXPECT_EQ(readFile(pack + "/" + drums + "/b.wav"), "b");
            EXPECT_EQ(entries(film), QStringList{"Pack"});
            EXPECT_FALSE(QFileInfo::exists(from));
            QDir(pack).removeRecursively();
        }
        QDir(film).removeRecursively();
    });
}

// On a slow disk, while a download is copied: its name stays free until the copy is whole, what
// stands meanwhile is a hidden temporary beside it, and nothing of it is left once it is in place.
TEST(ItemMover, NothingStandsUnderTheRealNameUntilTheCopyIsWhole) {
    NoLinkMount disk(5);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    QTemporaryDir downloads;
    const QByteArray score(3 << 20, 's');
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        const QString from = downloads.path() + (folder ? "/Stems" : "/score.wav");
        const QString to = disk.path() + (folder ? "/Stems" : "/score.wav");
        writeFile(folder ? from + "/score.wav" : from, score);
        std::atomic<int> result{-1};
        std::thread mover([&] { result = ItemMover::move(from, to); });
        waitFor([&] { return !hiddenIn(disk.path()).isEmpty() || result >= 0; });
        const bool seenWhileCopying = result < 0 && !hiddenIn(disk.path()).isEmpty();
        const bool realNameFree = !QFileInfo::exists(to);
        mover.join();
        EXPECT_TRUE(seenWhileCopying) << "the copy was over before it was seen: the disk is not slow";
        EXPECT_TRUE(realNameFree) << "a half copy stood under the real name";
        ASSERT_EQ(result.load(), 0);
        EXPECT_EQ(readFile(folder ? to + "/score.wav" : to), score);
        EXPECT_TRUE(hiddenIn(disk.path()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(from));
    }
}

// A folder moved off a FAT32, exFAT or NTFS disk (FUSE, as the desktop mounts them) whose file the
// user saves over at the same size while it is moved, after it was copied: before the folder is
// claimed, or once it is. The save stays under its name (fusefat gives a renamed file the time of
// the rename, so there the content tells); a folder left alone goes.
TEST(ItemMover, ASaveAtTheSameSizeDuringAMoveOffADiskSurvives) {
    QTemporaryDir project;
    const QByteArray take(70000, 't');
    QByteArray saved = take;
    saved[saved.size() / 2] = 'S';
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const struct {
            const char* moment;
            bool save, afterClaim;
        } rows[] = {{"left alone", false, false}, {"saved before the claim", true, false}, {"saved once claimed", true, true}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.moment);
            const QString from = disk + "/Old/Stems";
            writeFile(from + "/kick.wav", "kick");
            const QString file = writeFile(from + "/Takes/take.wav", take);
            const struct timespec written[2] = {{1700000000, 0}, {1700000000, 0}};  // downloaded a while ago
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), written, 0), 0);
            const auto saveIn = [&](const QString& folder) {
                QFile over(folder + "/Takes/take.wav");  // rewritten in place, as an editor saves
                ASSERT_TRUE(over.open(QIODevice::ReadWrite));
                ASSERT_EQ(over.write(saved), saved.size());
            };
            if (row.save && row.afterClaim)
                CopiedSource::setAfterClaimForTesting([&](const QByteArray& claim) { saveIn(QFile::decodeName(claim)); });
            if (row.save && !row.afterClaim) CopiedSource::setBeforeRemovalForTesting([&](const QString& source) { saveIn(source); });

            ASSERT_EQ(ItemMover::move(from, project.path() + "/Stems"), 0);
            CopiedSource::setAfterClaimForTesting({});
            CopiedSource::setBeforeRemovalForTesting({});
            EXPECT_EQ(readFile(project.path() + "/Stems/Takes/take.wav"), take) << "the copy is what was read";
            if (row.save) EXPECT_EQ(readFile(from + "/Takes/take.wav"), saved) << "the save was lost";
            else EXPECT_FALSE(QFileInfo::exists(from));
            EXPECT_TRUE(hiddenIn(disk + "/Old").isEmpty()) << hiddenIn(disk + "/Old").join(", ").toStdString();
            QDir(disk + "/Old").removeRecursively();
            QDir(project.path() + "/Stems").removeRecursively();
        }
    });
}
