/*
 * Runs whole offloads on real files and disks and checks what ends up in the project folder, in
 * the report and in the record files. Most tests write clips to a temporary card, map them into a
 * footage folder, run a transfer to its report and compare the copies by means independent of the
 * copy code. Faults, pauses and cancels come in through the hooks of RecordingIO, which also logs
 * the order of calls. Tests that depend on what a disk can hold use mounted drives and skip or
 * repeat per format. Where a test holds a copy, it has to release it before waiting for the
 * report.
 */
#include "cardkeep/CardkeepTransfer.h"
#include "cardkeep/CardkeepVerifiedCopy.h"
#include "cardkeep/CardkeepCopyEngine.h"
#include "cardkeep/CardkeepProjectConfig.h"

#include "CardkeepFixture.h"
#include "CardkeepTransferFixture.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "support/ImageMount.h"
#include "support/NoLinkMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Fills whole 32-bit words and then cuts to size: for 5 bytes it reserves 9, fills 9 / 4 = 2
// words, which is 8 bytes, and keeps 5. The size is also the seed, so equal sizes give equal
// bytes. Tests that need different contents have to ask for different sizes.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size + 4, Qt::Uninitialized);
    QRandomGenerator(static_cast<quint32>(size)).fillRange(reinterpret_cast<quint32*>(bytes.data()), (size + 4) / 4);
    bytes.truncate(size);
    return bytes;
}

// XOR with a fixed value always changes the byte, and a second flip at the same offset restores
// it. Reading moves the file position on by one, hence the second seek before the write.
void flipByte(const QByteArray& path, qint64 offset) {
    QFile file(QString::fromUtf8(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    char c = 0;
    file.getChar(&c);
    file.seek(offset);
    file.putChar(static_cast<char>(c ^ 0x5a));
}

// A folder that does not exist gives an empty list as well, so an empty result alone does not
// prove that a copy ran there.
QStringList tempFiles(const QString& folder) {
    return QDir(folder).entryList({"*.cardkeep-tmp"}, QDir::Files | QDir::Hidden);
}

// Where the plan puts each file below the project ("refused: " and the path at fault where it
// refused one), and the mappings the copy takes.
std::pair<QStringList, QList<CardkeepFileMapping>> placesOf(const CardkeepStructureBuilder::Plan& plan, const QString& project) {
    QStringList places;
    QList<CardkeepFileMapping> copied;
    for (const CardkeepFileMapping& m : plan.mappings) {
        // remove() edits the string in place, so it works on a copy and the mapping keeps its full
        // path.
        places.append(m.planError ? "refused: " + m.planError->input : QString(m.destinationPath).remove(project + "/"));
        if (!m.planError) copied.append(m);
    }
    return {places, copied};
}

// A card and a project in temporary folders that vanish with the object. A transfer using them has
// to be finished before this goes out of scope. The footage folder is only a path here and is not
// created.
struct Card {
    QTemporaryDir card, project;
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(card.path() + "/DCIM/" + name, bytes); }
    QString footage() const { return project.path() + "/Footage"; }
};

}  // namespace

TEST(CardkeepTransfer, CopiesAndVerifiesRealFiles) {
    Card c;
    const QString empty = c.file("EMPTY.MP4", {});
    const QString five = c.file("FIVE.MP4", randomBytes(5 << 20));
    // The 3 extra bytes leave a short last block for any block size that is a power of two, next
    // to an empty file and one of exactly 5 MiB.
    const QString odd = c.file("ODD.MP4", randomBytes((37 << 20) + 3));
    ::utimensat(AT_FDCWD, QFile::encodeName(five).constData(), std::array<timespec, 2>{{{1700000000, 0}, {1700000000, 0}}}.data(), 0);
    // The largest file comes first, so results stored in order of completion would be likely to
    // differ from the mapping order checked below.
    const QList<CardkeepFileMapping> mappings{mappingFor(odd, c.footage()), mappingFor(empty, c.footage()), mappingFor(five, c.footage())};

    std::unique_ptr<CardkeepTransfer> t(runTransfer(c.project.path(), mappings));
    ASSERT_TRUE(t->report());
    const auto& report = *t->report();
    ASSERT_EQ(report.results.size(), 3);
    EXPECT_EQ(report.successCount(), 3);
    EXPECT_EQ(report.totalSize, (37 << 20) + 3 + (5 << 20));
    for (int i = 0; i < 3; ++i) {
        const auto& r = report.results[i];
        EXPECT_EQ(r.sourceFile.id, mappings[i].source.id);  // mapping order
        // An outside program compares the bytes, so the check does not lean on the copy's own
        // verification. relativePath holds the full source path here, because mappingFor puts it
        // there.
        EXPECT_EQ(QProcess::execute("cmp", {"-s", r.destinationPath, mappings[i].source.relativePath}), 0);
        EXPECT_EQ(r.sourceChecksum, sha256sum(mappings[i].source.relativePath));
        EXPECT_EQ(r.destinationChecksum, sha256sum(r.destinationPath));
        EXPECT_EQ(r.retryCount, 0);
        EXPECT_GT(r.copyDuration, 0);
    }
    // The copy carries over the modification time that was set on the source above, not the time
    // of copying.
    EXPECT_EQ(QFileInfo(c.footage() + "/FIVE.MP4").lastModified().toSecsSinceEpoch(), 1700000000);
    EXPECT_TRUE(tempFiles(c.footage()).isEmpty());
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(t->progress(), 1.0);
    EXPECT_EQ(t->currentPhase(), CardkeepVerificationPhase::complete);
    EXPECT_TRUE(QFile::exists(c.project.path() + "/.cardkeep-log.json"));
    EXPECT_TRUE(QFile::exists(c.project.path() + "/.cardkeep-project.json"));
    EXPECT_TRUE(QFile::exists(t->reportPath()));
    EXPECT_FALSE(t->recordError());
}

TEST(CardkeepTransfer, AVanishedProjectFolderIsNeverMadeAgainByTheCopies) {
    Card c;
    const QString first = c.file("C0001.MP4", randomBytes(1 << 20));
    const QString second = c.file("C0002.MP4", randomBytes(1 << 20));
    const QString project = c.project.path() + "/Shoot";
    const QString footage = project + "/02_Footage/Day 1";
    // Only the project folder is made by hand. The first run has to create 02_Footage/Day 1 below
    // it, while the second run shows that the project folder itself is never created by a copy.
    QDir().mkpath(project);
    std::unique_ptr<CardkeepTransfer> t(runTransfer(project, {mappingFor(first, footage), mappingFor(second, footage)}));
    ASSERT_TRUE(t->report());
    EXPECT_EQ(t->report()->successCount(), 2);

    QDir(project).removeRecursively();  // the destination disk was unplugged
    std::unique_ptr<CardkeepTransfer> again(runTransfer(project, {mappingFor(first, footage), mappingFor(second, footage)}));
    ASSERT_TRUE(again->report());
    EXPECT_EQ(again->report()->successCount(), 0);
    for (const CardkeepCopyResult& r : again->report()->results)
        EXPECT_EQ(r.error, std::optional<QString>("Copy failed: No such file or directory"));
    EXPECT_FALSE(QFileInfo::exists(project)) << "no project folder is made in its place";
}

// FAT and exFAT through FUSE: no rename flags, no hard links.
TEST(CardkeepTransfer, CopiesOntoADriveWithoutHardLinksOrRenameFlags) {
    NoLinkMount drive;
    if (drive.path().isEmpty()) GTEST_SKIP() << drive.unavailable().toStdString();
    Card c;
    const QString first = c.file("C0001.MP4", randomBytes(3 << 20));
    const QString second = c.file("C0002.MP4", randomBytes(1 << 20));
    const QString project = drive.path() + "/Shoot";
    const QString footage = project + "/02_Footage";
    QDir().mkpath(project);
    // The user's clip already has the name the second file wants, so that copy has to land as
    // C0002_2.MP4 with this one untouched, on a drive that offers no hard link or rename flag to
    // guard the name.
    const QString users = writeFile(footage + "/C0002.MP4", "the user's own clip");

    RecordingIO io;
    std::unique_ptr<CardkeepTransfer> t(runTransfer(project, {mappingFor(first, footage), mappingFor(second, footage)}, &io));
    ASSERT_TRUE(t->report());
    const auto& results = t->report()->results;
    ASSERT_EQ(results.size(), 2);
    for (const CardkeepCopyResult& r : results) {
        EXPECT_EQ(r.error, std::nullopt) << r.destinationPath.toStdString();
        EXPECT_EQ(r.retryCount, 0);
        EXPECT_EQ(sha256sum(r.destinationPath), sha256sum(r.sourceFile.relativePath));
    }
    EXPECT_EQ(results[0].destinationPath, footage + "/C0001.MP4");
    EXPECT_EQ(results[1].destinationPath, footage + "/C0002_2.MP4");
    EXPECT_EQ(readFile(users), "the user's own clip");
    EXPECT_TRUE(tempFiles(footage).isEmpty());
    // The hook is logged once per attempt with the attempt's number. Two entries for attempt 0 and
    // none for attempt 1 mean that each of the two files was copied exactly once.
    EXPECT_EQ(io.calls().count("between 0"), 2);
    EXPECT_EQ(io.calls().count("between 1"), 0) << "each file copied once";
}

// A disk pulled out mid-offload keeps the copy's temporary beside the clips; once it is plugged in
// again, the next offload to that project removes it, also when it copies other clips.
TEST(CardkeepTransfer, TheTemporariesOfAnOffloadCutOffGoWithTheNextOffloadThere) {
    NoLinkMount drive(40);
    if (drive.path().isEmpty()) GTEST_SKIP() << drive.unavailable().toStdString();
    Card c;
    const QString first = c.file("C0001.MP4", randomBytes(4 << 20));
    const QString second = c.file("C0002.MP4", randomBytes(1 << 20));
    const QString project = drive.path() + "/Shoot";
    const QString footage = project + "/02_Footage";
    // The same folder seen through the drive's backing store, which can still be listed after the
    // drive is pulled and its mount path no longer serves.
    const QString onTheDisk = drive.backing() + "/Shoot/02_Footage";
    QDir().mkpath(project);
    const QList<CardkeepFileMapping> mappings{mappingFor(first, footage), mappingFor(second, footage)};

    // Started by hand, since runTransfer returns only after its wait for the report and the drive
    // has to be pulled while the copy is under way.
    auto* cut = new CardkeepTransfer("Shoot", "CARD", "/media/CARD", project, std::nullopt, mappings.size(), 0);
    cut->startCopy(mappings, CardkeepProjectConfig::defaultValue(), true, nullptr);
    ASSERT_TRUE(waitFor([&] { return !tempFiles(onTheDisk).isEmpty(); })) << "the copy never started";
    drive.pull();
    ASSERT_TRUE(waitFor([&] { return cut->report().has_value(); }));
    EXPECT_EQ(cut->report()->successCount(), 0);
    delete cut;
    ASSERT_EQ(tempFiles(onTheDisk), QStringList{"C0001.MP4.cardkeep-tmp"}) << "what a pulled disk keeps";

    ASSERT_TRUE(drive.plugIn());
    // Only the second clip is offered, so the temporary of the first cannot disappear by being
    // reused or replaced in a new copy of that clip. It has to be removed as a leftover.
    std::unique_ptr<CardkeepTransfer> next(runTransfer(project, {mappingFor(second, footage)}));
    ASSERT_TRUE(next->report());
    EXPECT_EQ(next->report()->successCount(), 1);
    // Hidden entries are listed too, so a leftover under any name in this folder makes the
    // comparison fail.
    EXPECT_EQ(QDir(onTheDisk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"C0002.MP4"});
    EXPECT_EQ(sha256sum(footage + "/C0002.MP4"), sha256sum(second));
}

// A kill while an offload writes its settings file, log or report into a project leaves only the
// program's hidden temporary beside it (the disk is slow, so the kill meets the write). The next
// offload into that project removes each of them, as every other temporary of the program's.
TEST(CardkeepTransfer, RecordsCutOffByAKillLeaveNoTemporaryOnceTheNextOffloadRan) {
    NoLinkMount drive(1500);
    if (drive.path().isEmpty()) GTEST_SKIP() << drive.unavailable().toStdString();
    const QString project = drive.path() + "/Shoot";
    const QString footage = project + "/Footage";
    QDir().mkpath(footage);
    // A report without results is enough, because only the writing of the record files matters
    // here and not what they say.
    const CardkeepCopyReport report{newUuid(), "Shoot", "A001", 1709649000, 1709649060, 0, 0, {}, 0};
    const auto names = CardkeepCopyEngine::recordNames(report, project, "Footage");
    ASSERT_TRUE(names);
    // Searches the whole backing store, since the records do not all have to lie in one folder,
    // and matches the two name patterns a record's temporary can carry.
    const auto temporaries = [&] {
        QStringList found;
        for (QDirIterator it(drive.backing(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString name = it.nextFileInfo().fileName(); name.contains(".kestrune-") || name.contains(".tmp-"))
                found << name;
        return found;
    };
    const std::function<void()> writes[] = {
        [&] { (void)CardkeepProjectConfig::defaultValue().save(project, std::nullopt); },
        [&] { (void)CardkeepCopyEngine::writeLog(report, *names); },
        [&] { (void)CardkeepCopyEngine::writeTxtReport(report, *names); },
    };
    // Each writer sweeps what the cut before it left in the folder, before it writes there.
    QStringList left;
    // Each writer runs in a process of its own, so SIGKILL can stop it in mid-write without ending
    // the test. No cleanup code of the writer gets to run, as in a real kill.
    for (const auto& write : writes) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            // The child leaves through _exit right after this, so it does not run the destructors
            // and exit handlers it inherited, which would clean up the parent's mount and folders.
            write();
            ::_exit(0);
        }
        // Leaves out the temporaries of earlier writers. If left holds one name and the disk shows
        // that name and a new one, only the new one is returned, so the wait below cannot be
        // satisfied by an old file.
        const auto own = [&] {
            QStringList fresh = temporaries();
            for (const QString& name : std::as_const(left)) fresh.removeAll(name);
            return fresh;
        };
        // The kill follows as soon as the temporary shows up. The child is then reaped before the
        // folder is read again, so it can no longer change what is found there.
        const bool met = waitFor([&] { return !own().isEmpty(); });
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ASSERT_TRUE(met) << "the kill came after the write";
        // Looks again after the kill, so what is recorded is what the dead writer really left.
        // Names that a later writer sweeps may stay in the list, which does no harm as it is only
        // subtracted.
        left << own();
    }
    // At least one temporary has to be there before the next offload, or its absence afterwards
    // would prove nothing.
    ASSERT_FALSE(temporaries().isEmpty());

    drive.pull();
    ASSERT_TRUE(drive.plugIn());  // fast again
    Card c;
    std::unique_ptr<CardkeepTransfer> next(runTransfer(project, {mappingFor(c.file("C0001.MP4", randomBytes(1 << 20)), footage)}));
    ASSERT_TRUE(next->report());
    EXPECT_EQ(next->report()->successCount(), 1);
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(", ").toStdString();
}

// Each case runs one 11-byte clip through a copy with one fault and states the error and the
// number of retries. retryCount counts the attempts after the first: 2 means all three were used,
// 0 means the first one decided. In each case the file already at the destination has to survive
// and no temporary may remain.
TEST(CardkeepTransfer, InjectedFaults) {
    struct Case {
        const char* name;
        std::function<void(RecordingIO&, const QString& source)> inject;
        // The size the scan claims, with -1 for the real one. A claim of 10 against the 11 bytes
        // of the clip fails every attempt in the same way.
        qint64 scannedSize;
        const char* error;  // nullptr: passes
        int retryCount;
    };
    const Case cases[] = {
        {"flipped once", [](RecordingIO& io, const QString&) {
             // Only attempt 0 is damaged. Attempt 1 writes a fresh temporary and passes, which
             // gives one retry and no error.
             io.onBetweenPasses = [](const QByteArray& temp, int attempt) { if (attempt == 0) flipByte(temp, 7); };
         }, -1, nullptr, 1},
        {"temp corrupted", [](RecordingIO& io, const QString&) {
             // Damages the temporary of every attempt, after its bytes were written and before
             // they are read back, so the checksums differ all three times.
             io.onBetweenPasses = [](const QByteArray& temp, int) { flipByte(temp, 3); };
         }, -1, "Checksum mismatch", 2},
        {"source changed", [](RecordingIO& io, const QString& source) {
             // The source is changed after it was read for the copy. Offset 5 holds '5', 0x35,
             // which becomes 0x6f, then 0x35 again, then 0x6f, so each of the three attempts sees
             // a change between its passes. The temporary still matches the checksum of the first
             // read, and only the byte comparison notices.
             io.onBetweenPasses = [source](const QByteArray&, int) { flipByte(source.toUtf8(), 5); };
         }, -1, "Byte comparison mismatch", 2},
        {"scanned size", [](RecordingIO&, const QString&) {}, 10, "Size mismatch: source 10 vs dest 11", 2},
        {"temp open", [](RecordingIO& io, const QString&) {
             // The O_CREAT test limits the fault to creating the temporary. Opening the source, or
             // the temporary for reading back, goes through to the real call.
             io.failOpen = [](const QByteArray& path, int flags) { return path.endsWith(".cardkeep-tmp") && (flags & O_CREAT) ? EIO : 0; };
         }, -1, "Copy failed: Input/output error", 2},
        // A refusal is met again by every attempt: one attempt, not three full copies.
        {"rename across disks", [](RecordingIO& io, const QString&) { io.failRename = [] { return EXDEV; }; }, -1,
         "Rename failed: Invalid cross-device link", 0},
        {"rename refused", [](RecordingIO& io, const QString&) { io.failRename = [] { return EPERM; }; }, -1,
         "Rename failed: Operation not permitted", 0},
        {"read-only disk", [](RecordingIO& io, const QString&) {
             // Fails at the same call as the EIO case above, but a read-only disk will not change
             // between attempts, so no retry is expected. The errno alone decides this.
             io.failOpen = [](const QByteArray& path, int flags) { return path.endsWith(".cardkeep-tmp") && (flags & O_CREAT) ? EROFS : 0; };
         }, -1, "Copy failed: Read-only file system", 0},
        {"rename read error", [](RecordingIO& io, const QString&) { io.failRename = [] { return EIO; }; }, -1,
         "Rename failed: Input/output error", 2},
    };
    for (const Case& test : cases) {
        Card c;
        const QString source = c.file("C0001.MP4", "0123456789A");
        // Has 11 bytes like the clip, so the sizes match and only the contents tell the two apart.
        // The one case that passes therefore has to end up as C0001_2.MP4.
        const QString old = writeFile(c.footage() + "/C0001.MP4", "old content");
        RecordingIO io;
        test.inject(io, source);
        std::unique_ptr<CardkeepTransfer> t(runTransfer(c.project.path(), {mappingFor(source, c.footage(), test.scannedSize)}, &io));
        ASSERT_TRUE(t->report()) << test.name;
        const auto& r = t->report()->results.value(0);
        EXPECT_EQ(r.error, test.error ? std::optional<QString>(test.error) : std::nullopt) << test.name;
        EXPECT_EQ(r.retryCount, test.retryCount) << test.name;
        EXPECT_EQ(readFile(old), "old content") << test.name;
        EXPECT_TRUE(tempFiles(c.footage()).isEmpty()) << test.name;
        if (!test.error) {
            EXPECT_EQ(r.destinationPath, c.footage() + "/C0001_2.MP4");
            // The second attempt reads the card again, not the cached pages.
            const QStringList calls = io.calls();
            // Searches backwards from the end of the second attempt's first pass for the nearest
            // opening of the clip. It has to come after the entry of attempt 0, which shows that
            // the clip was opened anew for the second attempt.
            const qsizetype second = calls.lastIndexOf("open C0001.MP4", calls.indexOf("between 1"));
            EXPECT_GT(second, calls.indexOf("between 0"));
            // The very next call has to drop the cached pages, before anything is read through the
            // new descriptor. The transfer has a single file, so no other copy can put its calls
            // in between.
            EXPECT_EQ(calls.value(second + 1), "dropCache C0001.MP4") << calls.join(", ").toStdString();
        } else {
            // A failed result must not carry checksums or match flags from a half-done
            // verification, which a reader of the report could take for a pass.
            EXPECT_TRUE(r.sourceChecksum.isEmpty());
            EXPECT_FALSE(r.sizesMatch || r.checksumsMatch || r.bytesMatch);
        }
    }
}

TEST(CardkeepTransfer, VerifiesFromDiskNotFromTheCache) {
    Card c;
    const QString source = c.file("BIG.MP4", randomBytes(64 << 20));
    RecordingIO io;
    std::unique_ptr<CardkeepTransfer> t(runTransfer(c.project.path(), {mappingFor(source, c.footage())}, &io));
    const QStringList calls = io.calls();
    // The order matters: the kernel can drop only pages that are already written back, so a drop
    // before the fsync would leave dirty pages in memory and the verification would read those.
    const qsizetype fsync = calls.indexOf("fsync");
    const qsizetype drop = calls.indexOf("dropCache BIG.MP4.cardkeep-tmp");
    // The search starts at the hook, so the earlier opening that created the temporary is passed
    // over and the one that reads it back is found.
    const qsizetype verify = calls.indexOf("open BIG.MP4.cardkeep-tmp", calls.indexOf("between 0"));
    EXPECT_TRUE(fsync >= 0 && fsync < drop && drop < verify) << calls.join(", ").toStdString();

    struct statfs fs {};
    ::statfs(QFile::encodeName(c.footage()).constData(), &fs);
    // On tmpfs the page cache is the storage itself, so pages cannot be dropped and the count
    // below would say nothing.
    if (fs.f_type == 0x01021994) GTEST_SKIP() << "tmpfs keeps every page";
    const int fd = ::open(QFile::encodeName(c.footage() + "/BIG.MP4").constData(), O_RDONLY);
    const size_t length = 64 << 20;
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    // One entry per 4096-byte page: 64 MiB gives 16384 entries. Mapping the file does not load its
    // pages, so looking does not change the result.
    std::vector<unsigned char> pages(length / 4096);
    ::mincore(map, length, pages.data());
    // The lowest bit of each entry tells whether that page is in memory.
    const auto resident = std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; });
    ::munmap(map, length);
    ::close(fd);
    // Allows fewer than 163 of the 16384 pages, as a few may be brought back by other readers.
    // Without the drop nearly the whole file would still be cached after being written.
    EXPECT_LT(resident, static_cast<long>(pages.size() / 100));
}

TEST(CardkeepTransfer, NeverOverwritesAndNamesByContent) {
    Card c;
    const QString img = c.file("IMG_0001.JPG", "new photo!");
    // A different file at the name keeps its inode; the copy gets the next name.
    const QString existing = writeFile(c.footage() + "/IMG_0001.JPG", "other one!");
    struct stat before {};
    ::stat(QFile::encodeName(existing).constData(), &before);
    std::unique_ptr<CardkeepTransfer> t(runTransfer(c.project.path(), {mappingFor(img, c.footage())}));
    struct stat after {};
    ::stat(QFile::encodeName(existing).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(readFile(existing), "other one!");
    EXPECT_EQ(t->report()->results[0].destinationPath, c.footage() + "/IMG_0001_2.JPG");

    // Now IMG_0001_2.JPG is identical: it passes there without a copy, and no _3 appears.
    t.reset(runTransfer(c.project.path(), {mappingFor(img, c.footage())}));
    EXPECT_EQ(t->report()->results[0].destinationPath, c.footage() + "/IMG_0001_2.JPG");
    EXPECT_EQ(t->report()->successCount(), 1);
    EXPECT_FALSE(QFile::exists(c.footage() + "/IMG_0001_3.JPG"));

    // A symlink at the name is left alone.
    const QString clip = c.file("C0002.MP4", "clip");
    // The link points nowhere, so a check that follows links would call the name free. The copy
    // has to see the link itself and move on to the next name.
    QFile::link("/nonexistent", c.footage() + "/C0002.MP4");
    t.reset(runTransfer(c.project.path(), {mappingFor(clip, c.footage())}));
    EXPECT_EQ(t->report()->results[0].destinationPath, c.footage() + "/C0002_2.MP4");
    EXPECT_TRUE(QFileInfo(c.footage() + "/C0002.MP4").isSymLink());

    // Two transfers at once into one folder, names that differ only in case.
    Card other;
    const QString upper = c.file("A.MOV", randomBytes(3 << 20));
    // One byte longer than the other clip, which also gives it another seed and so other contents.
    // A mix-up between the two transfers would show when the files are compared.
    const QString lower = other.file("a.mov", randomBytes((3 << 20) + 1));
    auto* first = new CardkeepTransfer("P", "A", "/media/A", c.project.path(), std::nullopt, 1, 0);
    auto* second = new CardkeepTransfer("P", "B", "/media/B", c.project.path(), std::nullopt, 1, 0);
    // startCopy returns while the copy is still going, so both transfers work in the same folder
    // at once and have to agree on names.
    first->startCopy({mappingFor(upper, c.footage())}, {});
    second->startCopy({mappingFor(lower, c.footage())}, {});
    ASSERT_TRUE(waitFor([&] { return first->report() && second->report(); }, 30000));
    const QString a = first->report()->results[0].destinationPath, b = second->report()->results[0].destinationPath;
    // Compared in lower case, since A.MOV and a.mov would be one file on a disk that ignores case.
    // One of the two has to get a numbered name.
    EXPECT_NE(a.toLower(), b.toLower());
    EXPECT_EQ(readFile(a), readFile(upper));
    EXPECT_EQ(readFile(b), readFile(lower));
    EXPECT_EQ(first->report()->successCount() + second->report()->successCount(), 2);
    delete first;
    delete second;
}

TEST(CardkeepTransfer, SkipsOnlyIdenticalTwins) {
    Card c;
    const QString clip = c.file("C0001.MP4", "same bytes");
    const QString twin = writeFile(c.footage() + "/Day 1/C0001.MP4", "same bytes");
    CardkeepFileMapping mapping = mappingFor(clip, c.footage() + "/Day 2");
    // The marks a duplicate search would set are set by hand. They only propose a skip: the
    // transfer still compares the clip with the twin before it leaves the clip out.
    mapping.isDuplicate = true;
    mapping.twinPaths = {twin};
    std::unique_ptr<CardkeepTransfer> t(runTransfer(c.project.path(), {mapping}));
    EXPECT_TRUE(t->report()->results.isEmpty());
    EXPECT_EQ(t->report()->skippedCount, 1);
    EXPECT_EQ(t->report()->totalFiles, 0);

    // The mapping still calls the clip a duplicate, but the twin now holds 10 other bytes. The
    // clip has to be copied to Day 2, because skipping it would lose footage.
    writeFile(twin, "other byte");  // same size, other content
    t.reset(runTransfer(c.project.path(), {mapping}));
    ASSERT_EQ(t->report()->results.size(), 1);
    EXPECT_EQ(t->report()->successCount(), 1);
    EXPECT_EQ(readFile(c.footage() + "/Day 2/C0001.MP4"), "same bytes");

    // A mapping the plan refused still goes through the transfer and comes back as a failed result
    // with the plan's own message, so the user sees the file in the report.
    CardkeepFileMapping refused = mappingFor(clip, c.footage());
    refused.planError = PathCheckError{PathCheckError::Kind::dotName, ".."};
    t.reset(runTransfer(c.project.path(), {refused}));
    EXPECT_EQ(t->report()->results[0].error, refused.planError->message());
}

TEST(CardkeepTransfer, CancelAndPause) {
    // Cancels once during the first attempt of a 256 MiB clip and once during the third attempt of
    // a 1 MiB clip. A cancel in the last attempt has to be reported as a cancel and not as the
    // mismatch of the attempts before it.
    for (const int heldAttempt : {0, 2}) {
        Card c;
        const QString big = c.file("BIG.MP4", randomBytes(heldAttempt == 0 ? 256 << 20 : 1 << 20));
        const QString next = c.file("NEXT.MP4", "next");
        const QString last = c.file("LAST.MP4", "the last clip");
        RecordingIO io;
        std::atomic<bool> held{false}, release{false};
        io.onBetweenPasses = [&](const QByteArray& temp, int attempt) {
            // With heldAttempt 2 the attempts 0 and 1 are damaged and fail, which brings the copy
            // to attempt 2, where it is held. With heldAttempt 0 nothing is damaged.
            if (attempt < heldAttempt) flipByte(temp, 1);  // fail the earlier attempts
            if (attempt != heldAttempt) return;
            held = true;
            while (!release) QThread::msleep(2);
        };
        auto* t = new CardkeepTransfer("P", "CARD", c.card.path(), c.project.path(), std::nullopt, 3, 0);
        int updatesWithReport = 0;
        // Counts the changes of the running state at which a report is already present. Exactly
        // one is expected: the start has no report yet, and the end must set the report before it
        // tells its listeners.
        QObject::connect(t, &CardkeepTransfer::isRunningChanged, [&] { updatesWithReport += t->report().has_value(); });
        t->startCopy({mappingFor(big, c.footage()), mappingFor(next, c.footage()), mappingFor(last, c.footage())}, {}, true,
                     &io);
        ASSERT_TRUE(waitFor([&] { return held.load(); }, 30000));
        // The cancel is given before the release, so the copy finds it set when it leaves the
        // hook.
        t->cancel();
        release = true;
        ASSERT_TRUE(waitFor([&] { return t->report().has_value(); }, 30000));
        const auto& results = t->report()->results;
        ASSERT_FALSE(results.isEmpty());
        EXPECT_EQ(results[0].error, QString("Cancelled"));
        EXPECT_EQ(results[0].retryCount, heldAttempt);
        for (const auto& r : results) EXPECT_EQ(r.error, QString("Cancelled"));
        EXPECT_EQ(t->report()->outcome(), CardkeepTransferOutcome::cancelled);
        EXPECT_EQ(results.size() + t->report()->notCopied.size(), 3);  // every file has a result or a line
        EXPECT_FALSE(t->report()->notCopied.isEmpty());
        // The totals count the same files, copied or not.
        EXPECT_EQ(t->report()->totalFiles, 3);
        // The files that were never copied count with their full size, so the totals describe what
        // was asked for and not what was done.
        EXPECT_EQ(t->report()->totalSize, QFileInfo(big).size() + QFileInfo(next).size() + QFileInfo(last).size());
        EXPECT_FALSE(QFile::exists(c.footage() + "/NEXT.MP4"));
        EXPECT_TRUE(tempFiles(c.footage()).isEmpty());
        EXPECT_EQ(updatesWithReport, 1);
        EXPECT_TRUE(QFile::exists(c.project.path() + "/.cardkeep-log.json"));
        delete t;
    }

    Card c;
    QList<CardkeepFileMapping> mappings;
    for (int i = 0; i < 4; ++i) mappings.append(mappingFor(c.file(QString("C%1.MP4").arg(i), "clip"), c.footage()));
    RecordingIO io;
    std::atomic<bool> held{false}, release{false};
    io.onBetweenPasses = [&](const QByteArray&, int) {
        // exchange returns the old value, so the first file to arrive gets false and waits, while
        // any file that comes after it gets true and passes straight through.
        if (held.exchange(true)) return;
        while (!release) QThread::msleep(2);
    };
    auto* t = new CardkeepTransfer("P", "CARD", c.card.path(), c.project.path(), std::nullopt, 4, 0);
    t->startCopy(mappings, {}, true, &io);
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    t->pause();
    release = true;
    ASSERT_TRUE(waitFor([&] { return t->copiedCount() >= 1; }));
    // The condition is never met, so this waits out a full second, in which a file started in
    // spite of the pause would show up.
    waitFor([] { return false; }, 1000);
    const qint64 copied = t->copiedCount();
    EXPECT_LE(copied, 2);  // the files in flight finish, nothing new starts
    // The last of the four files cannot have started, as at most two were finished or under way
    // when the pause came.
    EXPECT_FALSE(QFile::exists(c.footage() + "/C3.MP4"));
    t->resume();
    ASSERT_TRUE(waitFor([&] { return t->report().has_value(); }));
    EXPECT_EQ(t->report()->successCount(), 4);
    delete t;
}

TEST(CardkeepTransfer, SpeedTimeAndEdgeCases) {
    // The units step by 1024: 1610612736 is 1.5 times 1024 cubed. A fraction is shown only where
    // there is one, so 1024 gives "1 KB/s" and not "1.0 KB/s".
    const std::pair<double, const char*> speeds[] = {{1000, "1000 B/s"}, {1024, "1 KB/s"}, {1048576, "1 MB/s"}, {1610612736, "1.5 GB/s"}, {0, "0 B/s"}};
    for (const auto& [speed, text] : speeds) EXPECT_EQ(CardkeepTransfer::formatSpeed(speed), text);
    // Below a minute the seconds are rounded, so 59.6 gives "60s" and not "1m 0s". From a minute
    // on they are cut: 3599.9 is 59 minutes and 59.9 seconds and gives "59m 59s". From an hour on
    // they are dropped: 7322 is 2 hours, 2 minutes and 2 seconds and gives "2h 2m".
    const std::pair<double, const char*> times[] = {{59.4, "59s"}, {59.6, "60s"}, {60, "1m 0s"}, {725.3, "12m 5s"},
                                                    {3599.9, "59m 59s"}, {3600, "1h 0m"}, {7322, "2h 2m"}};
    for (const auto& [seconds, text] : times) EXPECT_EQ(CardkeepTransfer::formatTime(seconds), text);

    Card c;
    std::unique_ptr<CardkeepTransfer> empty(runTransfer(c.project.path(), {}));
    EXPECT_EQ(empty->report()->totalFiles, 0);
    EXPECT_EQ(empty->report()->totalSize, 0);
    // There are no bytes to take a share of, yet the progress of a finished transfer has to read
    // as complete. The project settings are written all the same.
    EXPECT_EQ(empty->progress(), 1.0);
    EXPECT_TRUE(QFile::exists(c.project.path() + "/.cardkeep-project.json"));

    // Only empty files: 0 B/s and never a remaining time.
    auto t = std::make_unique<CardkeepTransfer>("P", "CARD", c.card.path(), c.project.path(), std::nullopt, 2, 0);
    t->startCopy({mappingFor(c.file("E1.MP4", {}), c.footage()), mappingFor(c.file("E2.MP4", {}), c.footage())}, {});
    t->startCopy({}, {});  // a second start while running changes nothing
    ASSERT_TRUE(waitFor([&] { return t->report().has_value(); }));
    // Both results are still there, so the second start with an empty list neither replaced the
    // files of the first nor ended it early.
    EXPECT_EQ(t->report()->results.size(), 2);
    EXPECT_EQ(t->copySpeed(), "0 B/s");
    EXPECT_TRUE(t->estimatedTimeRemaining().isEmpty());
}

// An offload onto real FAT32, exFAT and NTFS disks with card files and persons each disk refuses
// (characters, Windows device names) and long names: the files land, verified, under names the disk
// holds, a numbered one fitted too; the persons are refused before the copy.
TEST(CardkeepTransfer, AnOffloadOntoEachDiskLandsUnderNamesItCanHold) {
    Card c;
    const QString longName = QString(251, u'A') + ".MOV";  // 255 bytes: "_2" makes it too long
    QList<CardkeepSourceFile> files;
    // No two sizes are equal, and as the size is the seed no two files have the same bytes. A clip
    // that ended up under another clip's name would fail the checksum comparison.
    for (const auto& [name, size] : {std::pair{"100/" + longName, 2200}, {"101/" + longName, 2100},
                                     {"A001:take?.MOV", 1 << 20}, {"A001|take*.MOV", 3000}, {"CON.MOV", 2500},
                                     {"aux.mov", 2400}, {"COM1.MOV", 2300}, {"ZOOM<1>.WAV", 2000},
                                     {"ZOOM\"2\".WAV", 1000}, {"ZOOM_3.WAV", 900}})
        files.append(mappingFor(c.file(name, randomBytes(size)), {}).source);
    CardkeepProjectConfig project;
    project.projectName = "Shoot";
    // The three sound files go to the three persons in this order. The colon in the first name and
    // the device name in the second make those two folders impossible, so only the third file is
    // planned.
    project.audioPersons = {"Anna: Lav", "Aux", "Boom"};
    const CardkeepScanResult scan = test::scanOf(files);
    const CardkeepCardConfig card = CardkeepCardConfig::defaultFor(scan, project);
    ImageMount::forEach([&](ImageMount::Format, const QString& disk) {
        const QString shoot = disk + "/Shoot";
        ASSERT_TRUE(QDir().mkpath(shoot));
        const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
        const auto plan = builder.buildStructure(shoot, scan, project, card, FolderStructurePreset::standard, std::nullopt);
        const auto [planned, copied] = placesOf(plan, shoot);
        // An empty project folder: the footage folder a footage download would make.
        EXPECT_EQ(planned, (QStringList{"Footage/" + longName, "Footage/" + QString(249, u'A') + "_2.MOV",
                                        "Footage/A001_take_.MOV", "Footage/A001_take__2.MOV", "Footage/CON_.MOV",
                                        "Footage/aux_.mov", "Footage/COM1_.MOV", "refused: 03_Audio/Anna: Lav",
                                        "refused: 03_Audio/Aux", "03_Audio/Boom/ZOOM_3.WAV"}));
        ASSERT_TRUE(builder.createFolderStructure(shoot, copied));
        std::unique_ptr<CardkeepTransfer> t(runTransfer(shoot, copied));
        ASSERT_TRUE(t->report());
        // Ten files were scanned and two refused, so eight are left to copy.
        ASSERT_EQ(t->report()->results.size(), 8);
        for (const CardkeepCopyResult& r : t->report()->results) {
            EXPECT_EQ(r.error, std::nullopt) << r.destinationPath.toStdString();
            EXPECT_EQ(sha256sum(r.destinationPath), sha256sum(r.sourceFile.relativePath)) << r.destinationPath.toStdString();
        }
        EXPECT_TRUE(QFile::exists(t->reportPath())) << t->reportPath().toStdString();

        // The card offloaded again: its clips are found under the names the disk holds.
        auto again = builder.buildStructure(shoot, scan, project, card, FolderStructurePreset::standard, std::nullopt);
        // The search has to look for the names as changed for the disk. Looking for A001:take?.MOV
        // would find nothing, and the card would be offered for copying a second time.
        builder.detectDuplicates(again.mappings, shoot, again.basePaths.materialFolders());
        // (The numbered long clip is not found by its name; the copy finds it by its bytes.)
        for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(again.mappings[i].isDuplicate) << i;
        // The file already on the disk must not push the new plan on to a numbered name, as it is
        // this very clip from the first offload.
        EXPECT_EQ(again.mappings[2].destinationPath, plan.mappings[2].destinationPath);
    });
}

// A person stored in the project's settings names a folder byte for byte: "Dan " and "Eve." are
// refused in the plan, before any folder is made, on the disks that cannot hold them (FAT and NTFS
// as desktops mount it; exFAT keeps the blank), and every file the plan takes is copied.
TEST(CardkeepTransfer, AStoredPersonTheDiskCannotHoldIsRefusedBeforeAnythingIsMade) {
    Card c;
    QList<CardkeepSourceFile> files;
    for (const QString name : {"ZOOM_1.WAV", "ZOOM_2.WAV", "ZOOM_3.WAV"})
        files.append(mappingFor(c.file(name, randomBytes(3000)), {}).source);
    CardkeepProjectConfig project;
    project.projectName = "Shoot";
    // The first name ends in a blank and the second in a dot. Neither may be trimmed without
    // notice, because the sound would then lie in a folder other than the one the settings name.
    project.audioPersons = {"Dan ", "Eve.", "Boom"};
    const CardkeepScanResult scan = test::scanOf(files);
    const CardkeepCardConfig card = CardkeepCardConfig::defaultFor(scan, project);
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        const QString shoot = disk + "/Shoot";
        ASSERT_TRUE(QDir().mkpath(shoot));
        const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
        const auto plan = builder.buildStructure(shoot, scan, project, card, FolderStructurePreset::standard, std::nullopt);
        const auto [planned, copied] = placesOf(plan, shoot);
        // The reason has to be the character at the end of the name, so a refusal for some other
        // cause does not pass as the expected one.
        for (const CardkeepFileMapping& m : plan.mappings)
            if (m.planError) EXPECT_EQ(m.planError->kind, PathCheckError::Kind::diskTrailing);
        const QString dan = format == ImageMount::Format::exfat ? "03_Audio/Dan /ZOOM_1.WAV" : "refused: 03_Audio/Dan ";
        EXPECT_EQ(planned, (QStringList{dan, "refused: 03_Audio/Eve.", "03_Audio/Boom/ZOOM_3.WAV"}));
        ASSERT_TRUE(builder.createFolderStructure(shoot, copied));
        std::unique_ptr<CardkeepTransfer> t(runTransfer(shoot, copied));
        ASSERT_TRUE(t->report());
        // One file is copied where both names are refused, and two on exFAT, where the folder with
        // the trailing blank can be made.
        ASSERT_EQ(t->report()->results.size(), copied.size());
        for (const CardkeepCopyResult& r : t->report()->results) EXPECT_EQ(r.error, std::nullopt) << r.destinationPath.toStdString();
        // The refused persons must not leave an empty folder behind. Sorting makes the comparison
        // independent of the order in which the disk lists its folders.
        QStringList made = QDir(shoot + "/03_Audio").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        made.sort();
        EXPECT_EQ(made, format == ImageMount::Format::exfat ? QStringList({"Boom", "Dan "}) : QStringList{"Boom"});
    });
}

// The offload stamps the project's settings when it ends, over what the file held when the copy
// was prepared and nothing else: another person's settings saved meanwhile on a shared disk stay.
TEST(CardkeepTransfer, TheEndStampGivesWayToSettingsSavedDuringTheCopy) {
    struct Case {
        const char* name;
        bool preparedSeen;    // the wizard hands over what it wrote; otherwise the run reads it first
        bool colleagueSaves;  // a colleague saves the file while the clip is copied
    };
    // The rows cover all four pairs of the two flags, so giving way is tested both against
    // settings handed over by the caller and against those the run read for itself.
    for (const Case& row : {Case{"handed over, untouched", true, false}, Case{"read at the start, untouched", false, false},
                            Case{"handed over, saved meanwhile", true, true},
                            Case{"read at the start, saved meanwhile", false, true}}) {
        SCOPED_TRACE(row.name);
        Card c;
        const QString clip = c.file("C0001.MP4", randomBytes(1 << 20));
        CardkeepProjectConfig own = CardkeepProjectConfig::defaultValue();
        own.projectName = "Shoot";
        own.audioPersons = {"Anna"};
        // A time well in the past, so the stamp at the end is certain to be later and the last
        // check can tell whether it was written.
        own.lastUpdated = 1'700'000'000;
        CardkeepProjectConfig::Seen written;
        // Puts the settings on disk before the copy and fills written with what the file then
        // held. The rows with preparedSeen pass that on as the state to compare with at the end.
        ASSERT_TRUE(own.save(c.project.path(), CardkeepProjectConfig::Seen{}, &written));
        CardkeepProjectConfig theirs = own;
        theirs.audioPersons = {"Anna", "Bram"};

        RecordingIO io;
        // Runs while the clip is between its two passes, so the colleague's save comes after the
        // copy was prepared and before the end stamp.
        io.onBetweenPasses = [&](const QByteArray&, int) {
            if (row.colleagueSaves) ASSERT_TRUE(theirs.save(c.project.path()));
        };
        auto* t = new CardkeepTransfer("Shoot", "CARD", c.card.path(), c.project.path(), std::nullopt, 1, 0);
        // Deletes the transfer also when an ASSERT leaves the test early. It is declared after the
        // RecordingIO and so destroyed before it, which keeps the operations alive as long as the
        // transfer.
        std::unique_ptr<CardkeepTransfer> owner(t);
        t->startCopy({mappingFor(clip, c.footage())}, own, true, &io,
                     row.preparedSeen ? std::optional(written) : std::nullopt);
        ASSERT_TRUE(waitFor([&] { return t->report().has_value(); }, 30000));
        EXPECT_EQ(t->report()->successCount(), 1);
        EXPECT_FALSE(t->recordError()) << "a stamp that gave way is no failure";
        const auto onDisk = CardkeepProjectConfig::load(c.project.path());
        ASSERT_TRUE(onDisk);
        if (row.colleagueSaves) {
            // The colleague's list with Bram has to be intact. A stamp that wrote the run's own
            // settings would have put back the list with Anna alone.
            EXPECT_EQ(onDisk->audioPersons, theirs.audioPersons);
        } else {
            EXPECT_EQ(onDisk->audioPersons, own.audioPersons);
            // Without a foreign save the stamp has to be written. Otherwise a run that never
            // stamped would pass the rows above as well.
            EXPECT_GT(onDisk->lastUpdated, own.lastUpdated) << "the end of the copy is stamped";
        }
    }
}
