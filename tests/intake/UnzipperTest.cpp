#include "intake/Unzipper.h"

#include "ZipFixture.h"
#include "core/SystemErrorText.h"
#include "support/ImageMount.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cerrno>
#include <functional>
#include <thread>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QStringList relative(const QString& folder, const QStringList& files) {
    QStringList out;
    for (const QString& f : files) out.append(QDir(folder).relativeFilePath(f));
    return out;
}

// Every path below folder, links included and not followed.
QStringList treeOf(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// Whether the folder's disk takes names differing only in case for one.
bool ignoresCase(const QString& folder) {
    writeFile(folder + "/case-probe", "x");
    const bool folds = QFileInfo::exists(folder + "/CASE-PROBE");
    QFile::remove(folder + "/case-probe");
    return folds;
}

class UnzipperTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString root() const { return m_dir.path(); }
};

}  // namespace

TEST_F(UnzipperTest, ExtractsIntoAFolderNamedAfterTheArchiveAndListsVisibleFiles) {
    const QString archive = writeZip(root() + "/in/Pack.final.zip", {{"b.wav", "b"},
                                                                       {"Sub/", ""},
                                                                       {"Sub/a.wav", "a"},
                                                                       {".hidden", "h"},
                                                                       {"._b.wav", "fork"},
                                                                       {".git/config", "x"},
                                                                       {"Empty/", ""}});
    const auto result = Unzipper::unzip(archive, root() + "/out/Downloads");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->folder, root() + "/out/Downloads/Pack.final");
    EXPECT_EQ(relative(result->folder, result->files), (QStringList{"Sub/a.wav", "b.wav"}));
    EXPECT_TRUE(QFileInfo::exists(result->folder + "/.git/config"));  // extracted, just not listed
    EXPECT_EQ(readFile(result->folder + "/Sub/a.wav"), "a");
}

TEST_F(UnzipperTest, NeverMixesIntoAFolderThatExists) {
    writeFile(root() + "/Downloads/Pack/mine.wav", "user's own");
    writeFile(root() + "/Downloads/Pack_1/other.wav", "x");
    const QString archive = writeZip(root() + "/Pack.zip", {{"mine.wav", "from archive"}});

    QStringList claimed, released;
    Unzipper::FolderClaim claim{[&](const QString& f) { claimed.append(f); },
                                [&](const QString& f) { released.append(f); }};
    const auto result = Unzipper::unzip(archive, root() + "/Downloads", claim);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->folder, root() + "/Downloads/Pack_2");
    EXPECT_EQ(claimed, (QStringList{root() + "/Downloads/Pack", root() + "/Downloads/Pack_1", root() + "/Downloads/Pack_2"}));
    EXPECT_EQ(released, (QStringList{root() + "/Downloads/Pack", root() + "/Downloads/Pack_1"}));
    EXPECT_EQ(readFile(root() + "/Downloads/Pack/mine.wav"), "user's own");
    EXPECT_EQ(relative(result->folder, result->files), QStringList{"mine.wav"});
}

TEST_F(UnzipperTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    QDir().mkpath(root() + "/victim");
    writeFile(root() + "/victim/file.txt", "original");
    using Kind = UnzipperError::Kind;
    const struct {
        const char* name;
        QList<ZipEntry> entries;
        Kind kind;
        QString named;  // the entry the reason names
    } cases[] = {
        {"Climb.zip", {{"ok.wav", "ok"}, {"../escape1.txt", "bad"}}, Kind::refusedPlace, "../escape1.txt"},
        {"Hidden climb.zip", {{"ok.wav", "ok"}, {"Sub/../../escape2.txt", "bad"}}, Kind::refusedPlace, "Sub/../../escape2.txt"},
        {"Absolute.zip", {{"ok.wav", "ok"}, {root() + "/absolute.txt", "bad"}}, Kind::refusedPlace, root() + "/absolute.txt"},
        {"Folder link.zip", {{"dirlink", (root() + "/victim").toUtf8(), true}, {"dirlink/through.txt", "bad"}}, Kind::refusedLink, "dirlink"},
        {"File link.zip", {{"filelink", (root() + "/victim/file.txt").toUtf8(), true}, {"filelink", "overwrite"}}, Kind::refusedLink, "filelink"},
        {"Bomb.zip", {zerosEntry("zeros.wav", 1u << 30, kCrcOfOneGiBOfZeros)}, Kind::refusedExpansion, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = writeZip(root() + "/" + c.name, c.entries);
        QStringList claimed;
        const auto result = Unzipper::unzip(archive, root() + "/Downloads",
                                            {[&](const QString& f) { claimed.append(f); }, {}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_TRUE(result.error().message().contains(c.name)) << result.error().message().toStdString();
        EXPECT_TRUE(result.error().message().contains(c.named)) << result.error().message().toStdString();
        EXPECT_TRUE(claimed.isEmpty()) << "refused before a folder is claimed";
    }
    EXPECT_EQ(treeOf(root() + "/Downloads"), QStringList{});
    EXPECT_EQ(treeOf(root() + "/victim"), QStringList{"file.txt"});
    EXPECT_EQ(readFile(root() + "/victim/file.txt"), "original");

}

TEST_F(UnzipperTest, WildcardsInTheArchiveNameAreTakenLiterally) {
    writeZip(root() + "/Pack 1.zip", {{"wrong.wav", "x"}});
    const QString archive = writeZip(root() + "/Pack [1].zip", {{"right.wav", "x"}});
    const auto result = Unzipper::unzip(archive, root() + "/Downloads");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->folder, root() + "/Downloads/Pack [1]");
    EXPECT_EQ(relative(result->folder, result->files), QStringList{"right.wav"});
}

TEST_F(UnzipperTest, FailuresNameTheArchiveAndLeaveNoFolder) {
    const QString notZip = writeFile(root() + "/Broken.zip", "this is not a zip archive");
    const auto result = Unzipper::unzip(notZip, root() + "/Downloads");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UnzipperError::Kind::unreadable);
    EXPECT_TRUE(result.error().message().contains("Broken.zip")) << result.error().message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root() + "/Downloads/Broken"));

    // Listed fine, then the tool fails half-way (a damaged entry): the folder's name was never
    // taken, and its hidden temporary goes.
    QByteArray damaged = makeZip({{"a.wav", "aaaa"}, {"b.wav", "bbbb"}});
    damaged.replace(damaged.indexOf("aaaa"), 4, "aaab");
    const QString archive = writeFile(root() + "/Damaged.zip", damaged);
    QStringList claimed;
    const auto failed = Unzipper::unzip(archive, root() + "/Downloads", {[&](const QString& f) { claimed.append(f); }, {}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, UnzipperError::Kind::unzipFailed);
    EXPECT_TRUE(failed.error().message().contains("Damaged.zip")) << failed.error().message().toStdString();
    EXPECT_TRUE(treeOf(root() + "/Downloads").isEmpty()) << treeOf(root() + "/Downloads").join(", ").toStdString();
    EXPECT_TRUE(claimed.isEmpty());

    const auto onlyFolders = Unzipper::unzip(writeZip(root() + "/Folders.zip", {{"A/", ""}, {"A/B/", ""}}),
                                             root() + "/Downloads");
    ASSERT_TRUE(onlyFolders);
    EXPECT_TRUE(onlyFolders->files.isEmpty());
}

// Names a Windows disk cannot hold come out of the archive under names it can, as a download's
// own name does; nothing of the extraction is left beside the archive.
TEST_F(UnzipperTest, EntriesTakeNamesEachDiskCanHold) {
    Unzipper::setFreeSpaceMarginForTesting(0);  // the disks are a few megabytes
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        const QString longName = "con." + QString(251, u'b');  // 255 bytes; 256 as "con_..."
        const QString archive = writeZip(root() + "/Downloads/Stems: Final.zip",
                                         {{"Mix: Final?.wav", "mix"},
                                          {"Take <2>/", ""},
                                          {"Take <2>/bass|1.wav", "bass"},
                                          {"plain.wav", "plain"},
                                          {"AUX.wav", "aux"},
                                          {"Lpt1/", ""},
                                          {"Lpt1/nul.mov", "clip"},
                                          {longName, "long"}});
        const auto result = Unzipper::unzip(archive, disk + "/Film/03_Audio");
        ASSERT_TRUE(result) << result.error().message().toStdString();
        EXPECT_EQ(result->folder, disk + "/Film/03_Audio/Stems_ Final");
        const QString longPlaced = "con_." + QString(250, u'b');
        EXPECT_EQ(treeOf(result->folder), (QStringList{"AUX_.wav", "Lpt1_", "Lpt1_/nul_.mov", "Mix_ Final_.wav", "Take _2_",
                                                       "Take _2_/bass_1.wav", longPlaced, "plain.wav"}));
        EXPECT_EQ(readFile(result->folder + "/Mix_ Final_.wav"), "mix");
        EXPECT_EQ(readFile(result->folder + "/Take _2_/bass_1.wav"), "bass");
        EXPECT_EQ(readFile(result->folder + "/AUX_.wav"), "aux");
        EXPECT_EQ(readFile(result->folder + "/Lpt1_/nul_.mov"), "clip");
        EXPECT_EQ(readFile(result->folder + "/" + longPlaced), "long");
        EXPECT_EQ(relative(result->folder, result->files).size(), 6);
        EXPECT_EQ(treeOf(root() + "/Downloads"), QStringList{"Stems: Final.zip"}) << "no staging folder stays";

        // A folder ending in a blank, which FAT and NTFS cannot hold.
        const QString session = writeZip(root() + "/Downloads/Session.zip", {{"Dan /", ""}, {"Dan /lav.wav", "lav"}});
        const auto lav = Unzipper::unzip(session, disk + "/Film/03_Audio");
        ASSERT_TRUE(lav) << lav.error().message().toStdString();
        const QString dan = format == ImageMount::Format::exfat ? "Dan " : "Dan";
        EXPECT_EQ(treeOf(lav->folder), (QStringList{dan, dan + "/lav.wav"}));
        QDir(disk + "/Film").removeRecursively();
        QFile::remove(archive);
        QFile::remove(session);
    });
    Unzipper::setFreeSpaceMarginForTesting(-1);
}

// A sample pack whose names meet on the disk it is filed onto (differing only in case on a disk
// that ignores case, or mapped to one name): every entry keeps a file of its own, the later ones
// under numbered names, where unzip would have kept only the first.
TEST_F(UnzipperTest, EntriesWhoseNamesMeetOnTheDiskKeepAFileEach) {
    Unzipper::setFreeSpaceMarginForTesting(0);
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString audio = disk + "/Film/03_Audio";
        const bool folds = ignoresCase(audio);
        const QString archive = writeZip(root() + "/Downloads/Pack.zip", {{"Kick.wav", "Kick"},
                                                                           {"kick.wav", "kick"},
                                                                           {"Hat: open.wav", "colon"},
                                                                           {"Hat? open.wav", "question"},
                                                                           {"Drums/", ""},
                                                                           {"Drums/a.wav", "a"},
                                                                           {"drums/b.wav", "b"}});
        const auto result = Unzipper::unzip(archive, audio);
        ASSERT_TRUE(result) << result.error().message().toStdString();
        const QString kick = folds ? "kick_2.wav" : "kick.wav";
        const QString drums = folds ? "drums_2" : "drums";
        EXPECT_EQ(result->folder, audio + "/Pack");
        EXPECT_EQ(treeOf(result->folder), QStringList({"Drums", "Drums/a.wav", "Hat_ open.wav", "Hat_ open_2.wav", "Kick.wav",
                                                       drums, drums + "/b.wav", kick}));
        EXPECT_EQ(readFile(result->folder + "/" + kick), "kick");
        EXPECT_EQ(readFile(result->folder + "/Kick.wav"), "Kick");
        EXPECT_EQ(readFile(result->folder + "/Hat_ open_2.wav"), "question");
        EXPECT_EQ(readFile(result->folder + "/" + drums + "/b.wav"), "b");
        EXPECT_EQ(result->files.size(), 6);
        EXPECT_EQ(QDir(audio).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Pack"});
        EXPECT_EQ(treeOf(root() + "/Downloads"), QStringList{"Pack.zip"}) << "no staging folder stays";
        QDir(disk + "/Film").removeRecursively();
        QFile::remove(archive);
    });
    Unzipper::setFreeSpaceMarginForTesting(-1);
}

// Where the archive itself lies on a disk that takes the names for one (a Downloads folder on an
// exFAT drive), they cannot be extracted there either: the archive is refused before anything is
// made, rather than unzip keeping one of them.
TEST_F(UnzipperTest, NamesThatMeetWhereTheArchiveLiesToo) {
    Unzipper::setFreeSpaceMarginForTesting(0);
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const bool folds = ignoresCase(disk);
        const QString downloads = disk + "/Downloads";
        const QString audio = disk + "/Film/03_Audio";
        struct Case {
            QList<ZipEntry> entries;
            bool meet;  // on this disk
        };
        for (const Case& row : {Case{{{"Kick.wav", "Kick"}, {"kick.wav", "kick"}}, folds},
                                Case{{{"Drums/a.wav", "a"}, {"DRUMS/b.wav", "b"}}, folds},
                                Case{{{"Hat: open.wav", "colon"}, {"Hat? open.wav", "question"}}, false},
                                Case{{{"Snare.wav", "s"}, {"Snare 2.wav", "s2"}}, false}}) {
            SCOPED_TRACE(row.entries[1].name.toStdString());
            const QString archive = writeZip(downloads + "/Pack.zip", row.entries);
            const auto result = Unzipper::unzip(archive, audio);
            if (row.meet) {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().kind, UnzipperError::Kind::refusedMeetingNames);
                EXPECT_EQ(treeOf(disk + "/Film"), QStringList{"03_Audio"}) << "nothing is made";
            } else if (result) {
                EXPECT_EQ(result->files.size(), 2) << "every entry keeps a file";
            } else {
                EXPECT_EQ(result.error().kind, UnzipperError::Kind::refusedName);  // ':' is held nowhere on it
            }
            EXPECT_EQ(treeOf(downloads), QStringList{"Pack.zip"}) << "no staging folder stays";
            QDir(disk + "/Film").removeRecursively();
            QFile::remove(archive);
        }
    });
    Unzipper::setFreeSpaceMarginForTesting(-1);
}

// An extraction is put in place whole: until the last entry is out, the folder's name stays free
// and only a hidden temporary folder stands beside it; a failed one leaves nothing.
TEST_F(UnzipperTest, AnArchiveIsPutInPlaceWholeOrNotAtAll) {
    const QString target = root() + "/Film/03_Audio";
    QDir().mkpath(target);
    QStringList seenAtClaim;
    const QString archive = writeZip(root() + "/Downloads/Pack.zip", {{"a.wav", "a"}, {"Sub/b.wav", "b"}});
    Unzipper::FolderClaim claim{[&](const QString&) { seenAtClaim = treeOf(target); }, {}};
    const auto result = Unzipper::unzip(archive, target, claim);
    ASSERT_TRUE(result);
    ASSERT_EQ(seenAtClaim.size(), 4) << seenAtClaim.join(", ").toStdString();
    EXPECT_TRUE(seenAtClaim[0].startsWith(".Pack.kestrune-")) << "extracted beside the folder, under a hidden name";
    EXPECT_TRUE(seenAtClaim.filter(QRegularExpression("^Pack")).isEmpty());
    EXPECT_EQ(treeOf(target), QStringList({"Pack", "Pack/Sub", "Pack/Sub/b.wav", "Pack/a.wav"}));

    const QString broken = root() + "/Downloads/Broken.zip";
    QByteArray bytes = makeZip({{"a.wav", QByteArray(4096, 'a')}, {"b.wav", QByteArray(4096, 'b')}});
    bytes[bytes.indexOf(QByteArray(4096, 'b')) + 100] = 'x';  // b.wav no longer matches its CRC
    writeFile(broken, bytes);
    EXPECT_FALSE(Unzipper::unzip(broken, target));
    EXPECT_EQ(treeOf(target), QStringList({"Pack", "Pack/Sub", "Pack/Sub/b.wav", "Pack/a.wav"}));
}

// What an extraction puts in place has the modes the user's own folders and files get, whatever
// the umask, so that colleagues on a shared disk can open it: never the hidden temporary's own.
TEST_F(UnzipperTest, ExtractedFoldersAndFilesCarryTheUmasksModes) {
    // As made on Windows: the archive holds no modes, so the umask decides each one.
    const QString archive = writeZip(root() + "/Downloads/Shared.zip",
                                     {{"Stems/", ""}, {"Stems/kick.wav", "k"}, {"Takes/a.wav", "a"}, {"mix.wav", "m"}}, false);
    for (const mode_t umask : {mode_t(022), mode_t(002), mode_t(027)}) {
        SCOPED_TRACE(QString::number(umask, 8).toStdString());
        const mode_t before = ::umask(umask);
        const auto result = Unzipper::unzip(archive, root() + "/out" + QString::number(umask, 8));
        ::umask(before);
        ASSERT_TRUE(result);
        const auto modeOf = [](const QString& path) {
            struct stat info {};
            ::lstat(QFile::encodeName(path).constData(), &info);
            return info.st_mode & 07777;
        };
        for (const QString& folder : {QString(), QString("/Stems"), QString("/Takes")})
            EXPECT_EQ(modeOf(result->folder + folder), 0777 & ~umask) << folder.toStdString();
        for (const QString& file : {"/Stems/kick.wav", "/Takes/a.wav", "/mix.wav"})
            EXPECT_EQ(modeOf(result->folder + file), 0666 & ~umask) << file.toStdString();
    }
}

// An extraction the disk stops says why, in the disk's own words: a disk that fills up (a real
// FAT32 disk with room for the archive's bytes, not for the folder the extraction makes too), one
// that turns read-only and one pulled out while the tool writes (a slow disk). A damaged archive
// on a sound disk blames no disk.
TEST_F(UnzipperTest, AnExtractionTheDiskStopsSaysWhy) {
    Unzipper::setFreeSpaceMarginForTesting(0);  // the disks are a few megabytes
    const auto expectReason = [](const Result<UnzipResult, UnzipperError>& result, int error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, UnzipperError::Kind::unzipFailed);
        EXPECT_EQ(result.error().systemError, error) << std::strerror(result.error().systemError);
        EXPECT_TRUE(result.error().message().contains("Pack.zip")) << result.error().message().toStdString();
        EXPECT_TRUE(result.error().message().contains(systemErrorText(error))) << result.error().message().toStdString();
    };

    {
        SCOPED_TRACE("full");
        const ImageMount disk(ImageMount::Format::fat32);
        if (disk.path().isEmpty()) {
            std::cout << "[ SKIPPED  ] full FAT32 disk: " << disk.unavailable().toStdString() << std::endl;
        } else {
            QDir().mkpath(disk.path() + "/Film");
            struct statvfs room {};
            ASSERT_EQ(::statvfs(QFile::encodeName(disk.path()).constData(), &room), 0);
            const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize);
            ASSERT_GT(free, 1 << 20);
            // Within the free space by a kilobyte: the extraction's own folder takes a cluster.
            QByteArray take(free - 1024, Qt::Uninitialized);
            for (qsizetype i = 0; i < take.size(); ++i) take[i] = char(i * 7919 >> 5);
            const QString archive = writeZip(root() + "/Downloads/Pack.zip", {{"take.wav", take}});
            expectReason(Unzipper::unzip(archive, disk.path() + "/Film"), ENOSPC);
            EXPECT_TRUE(treeOf(disk.path() + "/Film").isEmpty()) << treeOf(disk.path() + "/Film").join(", ").toStdString();
        }
    }

    // Each file a few slow writes, so that the disk changes while the tool is at work.
    QList<ZipEntry> entries;
    for (int i = 1; i <= 8; ++i) entries.append({QStringLiteral("take%1.wav").arg(i), QByteArray(256 * 1024, char('a' + i))});
    const QString archive = writeZip(root() + "/Downloads/Pack.zip", entries);
    const struct {
        const char* label;
        std::function<void(NoLinkMount&)> stop;
        int error;
    } cases[] = {
        {"read-only", [](NoLinkMount& disk) { disk.failWrites(EROFS); }, EROFS},
        {"pulled out", [](NoLinkMount& disk) { disk.pull(); }, ENOTCONN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NoLinkMount disk(20);
        if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
        QDir().mkpath(disk.path() + "/Film");
        std::optional<Result<UnzipResult, UnzipperError>> result;
        std::thread extraction([&] { result = Unzipper::unzip(archive, disk.path() + "/Film"); });
        const auto written = [&] {
            QDirIterator it(disk.backing() + "/Film", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            return it.hasNext();
        };
        const bool began = waitFor(written, 60000);
        c.stop(disk);
        extraction.join();
        ASSERT_TRUE(began) << "the extraction never wrote";
        expectReason(*result, c.error);
    }

    QByteArray damaged = makeZip({{"a.wav", "aaaa"}, {"b.wav", "bbbb"}});
    damaged.replace(damaged.indexOf("aaaa"), 4, "aaab");
    const auto failed = Unzipper::unzip(writeFile(root() + "/Damaged.zip", damaged), root() + "/Film");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().systemError, 0) << "a sound disk is not to blame";
    Unzipper::setFreeSpaceMarginForTesting(-1);
}
