#include "intake/FileProcessor.h"

#include "core/CopiedSource.h"
#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournal.h"
#include "core/StagedWriteSweeper.h"
#include "platform/FileSystem.h"
#include "support/FilingCut.h"
#include "support/ForkedChild.h"
#include "support/ImageMount.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace kestrune::test {
namespace {

// Where a filing is cut off (the process ends on the spot, as by SIGKILL).
enum class Moment {
    copyNamed,      // its copy across disks just took its name; the source is still there
    sourceClaimed,  // the source is claimed, about to be judged and removed
    handOver,       // the item is in place and the mover returned; its record is not written
    recordWritten,  // its record is in the history file; the journal still carries the move
    nameClaimed,    // on a disk without rename flags, its name is claimed and the copy not yet renamed there
};

enum class Writer { file, folder, refiling };

struct Row {
    const char* name;
    Writer writer;
    bool acrossDisks;
    Moment moment;
    // The project lies on this FUSE disk, plugged in again under a new device number before the
    // next start; none: on the home's disk.
    std::optional<ImageMount::Format> replugged;
    bool sourceFolderRenamed = false;  // the user renames the folder the source lay in before the next start
    int cutAtClaim = 1;  // nameClaimed: the claim the cut comes after (a folder moved by its entries makes one each)
    // Before the next start another take of the same size (a file, or a folder of as many files of
    // the same sizes) stands under the copy's name: the move must not count as done.
    bool otherTake = false;
    bool stayPlugged = false;      // the project's FUSE disk is not plugged in again
    bool projectRenamed = false;   // the user renames the project's folder before the next start
    // Across disks from the home's Downloads (a disk that keeps its numbers), the project on the
    // FUSE disk or, without one, on /dev/shm.
    bool fromDownloads = false;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// From the child, whose end alone the test sees: why the filing ended before its cut.
void tellFailure(const FileProcessorError& error) {
    std::fprintf(stderr, "the filing failed before its cut: %s (errno %d)\n", qPrintable(error.detail), error.systemError);
}

bool journalHoldsMoves(const QString& journal) {
    return QJsonDocument::fromJson(readFile(journal)).object().contains("moves");
}

// A download filed into a project (or a filed take re-filed into another), cut off at a moment
// that matters, then the next start: the item lies at its destination once and whole, its source
// is gone, the history holds exactly one record of it where it lies, and the journal lets the move
// go once that record is written.
class CutFilingTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        const Row& row = GetParam();
        if (row.replugged) {
            m_disk.emplace(*row.replugged);
            if (m_disk->path().isEmpty()) GTEST_SKIP() << m_disk->unavailable().toStdString();
        }
        if (!m_shm.isValid() || deviceOf(m_shm.path()) == deviceOf(m_home.path()))
            GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
        // The next start's search for a folder that moved looks on this test's disks alone: another
        // test's disk, mounted meanwhile on a busy machine, may answer slowly or not at all.
        StagedWriteFolderSearch::setDisksForTesting({m_home.path(), m_disk ? m_disk->path() : m_home.path()});
        const QString projects = m_disk ? m_disk->path() : row.fromDownloads ? m_shm.path() : m_home.path();
        m_job = makeProject(projects + "/Projects", "Job");
        // This process's journal is the next start's: it is not read before the cut.
        m_history = std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [] { return 1'700'000'000.0; },
                                                               ProcessingHistoryManager::BeforeWrite(), [](const QUuid&) {});
        FileProcessor::Dependencies dependencies;
        dependencies.settings = m_settings;
        dependencies.moveLog = &m_log;
        dependencies.history = m_history.get();
        m_processor = std::make_unique<FileProcessor>(std::move(dependencies));
    }

    void TearDown() override { StagedWriteFolderSearch::setDisksForTesting({}); }

    static ProjectInfo makeProject(const QString& root, const QString& name) {
        const QString folder = root + "/" + name;
        QDir().mkpath(folder + "/02_Footage");
        QDir().mkpath(folder + "/03_Audio");
        writeFile(folder + "/Premiere/" + name + ".prproj", "project");
        return {newUuid(), name, root, folder + "/Premiere/" + name + ".prproj", now()};
    }
    static QString folderOf(const ProjectInfo& project) { return QFileInfo(QFileInfo(project.projectPath).path()).path(); }

    // Runs the filing in a child process that ends at the row's moment; gives where the item goes.
    void cutOff(const std::function<void()>& filing) {
        const Moment moment = GetParam().moment;
        const pid_t child = ::fork();
        if (child == 0) {
            if (moment == Moment::copyNamed) CopiedSource::setBeforeRemovalForTesting([](const QString&) { ::_exit(0); });
            if (moment == Moment::sourceClaimed) CopiedSource::setAfterClaimForTesting([](const QByteArray&) { ::_exit(0); });
            if (moment == Moment::nameClaimed)
                FileSystem::setAfterNameClaimForTesting([left = GetParam().cutAtClaim](const QByteArray&) mutable {
                    if (--left == 0) ::_exit(0);
                });
            filing();
            if (moment != Moment::handOver) std::fprintf(stderr, "the filing ended without reaching its cut\n");
            ::_exit(moment == Moment::handOver ? 0 : 1);
        }
        const std::string ended = endOfChild(child);
        ASSERT_TRUE(ended.empty()) << "the filing was not cut where it should be: " << ended;
    }

    // The history of the child, whose file's write is the last thing it does.
    std::unique_ptr<ProcessingHistoryManager> historyEndingOnItsWrite() const {
        return std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [] { return 1'700'000'000.0; },
                                                          ProcessingHistoryManager::BeforeWrite(),
                                                          [](const QUuid&) { ::_exit(0); });
    }

    void startAgain() {
        if (m_disk && !GetParam().stayPlugged) ASSERT_TRUE(m_disk->remount(true)) << m_disk->unavailable().toStdString();
        m_history = std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [] { return 1'700'000'000.0; });
        StagedWriteSweeper nextStart;
        bool settled = false;
        QObject::connect(&nextStart, &StagedWriteSweeper::settled, [&] { settled = true; });
        nextStart.start([&](const QByteArray& note) { m_history->recordMoveNote(note); });
        ASSERT_TRUE(waitFor([&] { return settled; }));
        const QString journal = m_home.appSupport() + "/" + StagedWriteJournal::kFileName;
        EXPECT_TRUE(waitFor([&] { return !journalHoldsMoves(journal); })) << "the journal still carries the move";
        ASSERT_TRUE(m_history->flush());
    }

    TempHome m_home;
    QTemporaryDir m_shm{"/dev/shm/kestrune-cut-XXXXXX"};
    std::optional<ImageMount> m_disk;
    ProjectInfo m_job;
    std::shared_ptr<MemorySettings> m_settings = std::make_shared<MemorySettings>();
    Logger m_log{m_home.appSupport() + "/actions.log"};
    std::unique_ptr<ProcessingHistoryManager> m_history;
    std::unique_ptr<FileProcessor> m_processor;
};

TEST_P(CutFilingTest, TheNextStartLeavesTheItemFiledOnceWithOneRecord) {
    const Row& row = GetParam();
    const QByteArray take(1 << 20, 't');
    const QString name = row.writer == Writer::folder ? "Stems" : "take.wav";
    const auto makeItem = [&](const QString& at) {
        if (row.writer == Writer::folder) {
            writeFile(at + "/kick.wav", take);
            writeFile(at + "/Loops/loop.wav", "loop");
        } else {
            writeFile(at, take);
        }
        return at;
    };
    const auto isWhole = [&](const QString& at) {
        return row.writer == Writer::folder ? readFile(at + "/kick.wav") == take && readFile(at + "/Loops/loop.wav") == "loop"
                                            : readFile(at) == take;
    };

    QString source, destination;
    if (row.writer == Writer::refiling) {
        // Filed earlier into a project on the other disk (or this one), recorded, now re-filed.
        const ProjectInfo old = makeProject(row.acrossDisks ? m_shm.path() : m_home.path() + "/Old", "Old");
        source = makeItem(folderOf(old) + "/03_Audio/" + name);
        DownloadItem placed;
        placed.id = newUuid();
        placed.path = m_home.downloads() + "/" + name;
        placed.predictedType = AssetType::music;
        placed.status = ItemStatus::completed;
        placed.targetProject = old;
        placed.targetPath = source;
        m_history->record(placed);
        ASSERT_TRUE(m_history->flush());
        const HistoryItem record = m_history->records().first();
        const auto folder = PathResolver(*m_settings).resolveTarget(m_job, AssetType::music, {}, MusicMode::mood, std::nullopt);
        ASSERT_TRUE(folder);
        destination = folder->url.toLocalFile() + "/" + name;
        cutOff([&] {
            const auto moved = m_processor->refile(record, m_job, AssetType::music, std::nullopt, std::nullopt, std::nullopt);
            if (!moved) tellFailure(moved.error());
            if (!moved || row.moment != Moment::recordWritten) return;
            historyEndingOnItsWrite()->updateRecord(record.id, moved->placedPaths.value(0), m_job.name, AssetType::music,
                                                    moved->recordId);
            ::pause();
        });
    } else {
        source = makeItem((row.acrossDisks && !row.fromDownloads ? m_shm.path() : m_home.downloads()) + "/" + name);
        destination = folderOf(m_job) + "/03_Audio/" + name;
        DownloadItem item;
        item.id = newUuid();
        item.path = source;
        item.predictedType = AssetType::music;
        item.status = ItemStatus::processing;
        item.targetProject = m_job;
        item.targetPath = destination;
        cutOff([&] {
            const auto placed = m_processor->place(item, false);
            if (!placed) tellFailure(placed.error());
            if (!placed || row.moment != Moment::recordWritten) return;
            DownloadItem done = item;
            done.status = ItemStatus::completed;
            historyEndingOnItsWrite()->record(done, placed->recordId);
            ::pause();
        });
    }
    if (HasFatalFailure()) return;
    if (row.moment == Moment::nameClaimed)
        ASSERT_TRUE(QFileInfo::exists(destination) && !isWhole(destination)) << "not cut between claim and rename";
    else
        ASSERT_TRUE(isWhole(destination)) << "not in place when it was cut off";
    if (row.sourceFolderRenamed) {
        const QString folder = QFileInfo(source).path();
        ASSERT_TRUE(QDir().rename(folder, folder + " old"));
        source = folder + " old/" + name;
    }
    if (row.projectRenamed) {
        const QString project = folderOf(m_job);
        ASSERT_TRUE(QDir().rename(project, project + " renamed"));
        destination.replace(project + "/", project + " renamed/");
    }
    if (row.otherTake) {
        // The user's other take: same name, same sizes, other bytes.
        const QByteArray other(take.size(), 'o');
        if (row.writer == Writer::folder) {
            ASSERT_TRUE(QDir(destination).removeRecursively());
            writeFile(destination + "/kick.wav", other);
            writeFile(destination + "/Loops/loop.wav", "pool");
        } else {
            ASSERT_TRUE(QFile::remove(destination));
            writeFile(destination, other);
        }
        startAgain();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(isWhole(source)) << "the download is gone, and its bytes are nowhere";
        EXPECT_TRUE(entriesOf(QFileInfo(source).path()).filter(".kestrune-").isEmpty()) << "it is left hidden";
        EXPECT_EQ(row.writer == Writer::folder ? readFile(destination + "/kick.wav") : readFile(destination), other);
        EXPECT_EQ(entriesOf(QFileInfo(destination).path()), QStringList{name}) << "nothing else beside the other take";
        EXPECT_TRUE(m_history->records().isEmpty()) << "a record of a filing that did not happen";
        return;
    }

    startAgain();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(isWhole(destination));
    EXPECT_EQ(entriesOf(QFileInfo(destination).path()), QStringList{name}) << "nothing else beside it";
    EXPECT_FALSE(QFileInfo::exists(source)) << "the item is in both places";
    EXPECT_TRUE(entriesOf(QFileInfo(source).path()).filter(".kestrune-").isEmpty()) << "a claim of it is left";
    ASSERT_EQ(m_history->records().size(), 1) << "one record per filing";
    EXPECT_EQ(m_history->records().first().destinationPath, destination);
    EXPECT_EQ(m_history->records().first().status, ItemStatus::completed);
}

using Format = ImageMount::Format;
const Row kRows[] = {
    {"FileFromAnotherDiskOnceItsCopyTookItsName", Writer::file, true, Moment::copyNamed, {}},
    {"FileFromAnotherDiskOnceItsSourceIsClaimed", Writer::file, true, Moment::sourceClaimed, {}},
    {"FileFromAnotherDiskDuringTheHandOver", Writer::file, true, Moment::handOver, {}},
    {"FileFromAnotherDiskOnceItsRecordIsWritten", Writer::file, true, Moment::recordWritten, {}},
    {"FolderFromAnotherDiskOnceItsCopyTookItsName", Writer::folder, true, Moment::copyNamed, {}},
    {"FolderFromAnotherDiskDuringTheHandOver", Writer::folder, true, Moment::handOver, {}},
    {"FileOnOneDiskDuringTheHandOver", Writer::file, false, Moment::handOver, {}},
    {"FolderOnOneDiskDuringTheHandOver", Writer::folder, false, Moment::handOver, {}},
    {"RefilingAcrossDisksOnceItsCopyTookItsName", Writer::refiling, true, Moment::copyNamed, {}},
    {"RefilingAcrossDisksDuringTheHandOver", Writer::refiling, true, Moment::handOver, {}},
    {"RefilingAcrossDisksOnceItsRecordIsWritten", Writer::refiling, true, Moment::recordWritten, {}},
    {"RefilingOnOneDiskDuringTheHandOver", Writer::refiling, false, Moment::handOver, {}},
    {"RefilingAcrossDisksOnceItsSourceIsClaimedInAFolderRenamedSince", Writer::refiling, true, Moment::sourceClaimed, {},
     true},
    {"OntoFat32RepluggedOnceItsCopyTookItsName", Writer::file, true, Moment::copyNamed, Format::fat32},
    {"OntoExfatRepluggedOnceItsCopyTookItsName", Writer::file, true, Moment::copyNamed, Format::exfat},
    {"OntoNtfsRepluggedOnceItsCopyTookItsName", Writer::file, true, Moment::copyNamed, Format::ntfs},
    {"OntoExfatRepluggedOnceItsSourceIsClaimed", Writer::file, true, Moment::sourceClaimed, Format::exfat},
    {"FolderOntoNtfsRepluggedOnceItsCopyTookItsName", Writer::folder, true, Moment::copyNamed, Format::ntfs},
    {"OntoFat32RepluggedDuringTheHandOver", Writer::file, true, Moment::handOver, Format::fat32},
    {"FileOntoFat32OnceItsNameIsClaimed", Writer::file, true, Moment::nameClaimed, Format::fat32},
    {"FileOntoExfatOnceItsNameIsClaimed", Writer::file, true, Moment::nameClaimed, Format::exfat},
    {"FolderOntoFat32OnceItsNameIsClaimed", Writer::folder, true, Moment::nameClaimed, Format::fat32},
    {"FolderOntoFat32HalfMovedIntoItsName", Writer::folder, true, Moment::nameClaimed, Format::fat32, false, 3},
    {"FolderOntoExfatOnceItsNameIsClaimed", Writer::folder, true, Moment::nameClaimed, Format::exfat},
    {"RefilingAcrossDisksOntoFat32OnceItsNameIsClaimed", Writer::refiling, true, Moment::nameClaimed, Format::fat32},
    // A copy is judged by what it holds: another take of its size under its name is not it.
    {.name = "OtherTakeUnderTheCopysNameOnExt4", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::copyNamed, .otherTake = true},
    {.name = "OtherTakeUnderTheCopysNameOnExt4OnceTheSourceIsClaimed", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::sourceClaimed, .otherTake = true},
    {.name = "OtherFolderUnderTheCopysNameOnExt4", .writer = Writer::folder, .acrossDisks = true,
     .moment = Moment::copyNamed, .otherTake = true},
    {.name = "OtherTakeUnderTheCopysNameOnTmpfsFromDownloads", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::copyNamed, .otherTake = true, .fromDownloads = true},
    {.name = "OtherFolderUnderTheCopysNameOnTmpfsFromDownloads", .writer = Writer::folder, .acrossDisks = true,
     .moment = Moment::copyNamed, .otherTake = true, .fromDownloads = true},
    {.name = "WholeCopyOnTmpfsFromDownloadsFinishesTheMove", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::copyNamed, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnFat32", .writer = Writer::file, .acrossDisks = true, .moment = Moment::copyNamed,
     .replugged = Format::fat32, .otherTake = true, .stayPlugged = true, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnExfat", .writer = Writer::file, .acrossDisks = true, .moment = Moment::copyNamed,
     .replugged = Format::exfat, .otherTake = true, .stayPlugged = true, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnNtfs", .writer = Writer::file, .acrossDisks = true, .moment = Moment::copyNamed,
     .replugged = Format::ntfs, .otherTake = true, .stayPlugged = true, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnFat32Replugged", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::copyNamed, .replugged = Format::fat32, .otherTake = true, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnExfatRepluggedOnceTheSourceIsClaimed", .writer = Writer::file,
     .acrossDisks = true, .moment = Moment::sourceClaimed, .replugged = Format::exfat, .otherTake = true, .fromDownloads = true},
    {.name = "OtherTakeUnderTheCopysNameOnNtfsReplugged", .writer = Writer::file, .acrossDisks = true,
     .moment = Moment::copyNamed, .replugged = Format::ntfs, .otherTake = true, .fromDownloads = true},
    // Filed, then its project renamed: found there, never put back beside its copy.
    {.name = "FileFromAnotherDiskOnceItsSourceIsClaimedInAProjectRenamedSince", .writer = Writer::file,
     .acrossDisks = true, .moment = Moment::sourceClaimed, .projectRenamed = true},
    {.name = "OntoExfatRepluggedOnceItsCopyTookItsNameInAProjectRenamedSince", .writer = Writer::file,
     .acrossDisks = true, .moment = Moment::copyNamed, .replugged = Format::exfat, .projectRenamed = true},
};
INSTANTIATE_TEST_SUITE_P(Writers, CutFilingTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A download filed from a card's folder (a FAT or exFAT disk) into a project on the home's disk,
// cut off once the download is claimed on the card. The card is unplugged and another one plugged
// in at its place, holding a download of the same name. The next start writes the filing's one
// record where the copy stands and touches nothing of the other card; once the card filed from is
// plugged in again, while the program runs, its claim of the download goes: the filed copy is what
// was copied, so nothing comes back beside it, and no second record is written. Back under its old
// device number, as a card plugged into the same reader is, its items have other numbers: the
// disk numbers them anew at each mount.
class ReplacedSourceDiskTest : public ::testing::TestWithParam<ImageMount::Format> {
protected:
    // The cards are plugged in below the home: the search for a folder that moved looks there alone.
    void SetUp() override { StagedWriteFolderSearch::setDisksForTesting({m_home.path()}); }
    void TearDown() override { StagedWriteFolderSearch::setDisksForTesting({}); }

    TempHome m_home;
};

TEST_P(ReplacedSourceDiskTest, TheClaimOfAFiledDownloadGoesOnceItsDiskIsBack) {
    ImageMount card(GetParam()), other(GetParam());
    if (card.path().isEmpty()) GTEST_SKIP() << card.unavailable().toStdString();
    if (other.path().isEmpty()) GTEST_SKIP() << other.unavailable().toStdString();
    const QString place = m_home.path() + "/media/CARD";
    ASSERT_TRUE(QDir().mkpath(place));
    card.unplug();
    other.unplug();
    ASSERT_TRUE(card.plugIn(place)) << card.unavailable().toStdString();
    // The card's photos looked at first: the claim's number at this mount is one the next gives
    // to another item.
    for (int i = 1; i <= 4; ++i) writeFile(place + QString("/DCIM/100CANON/IMG_000%1.JPG").arg(i), "photo");
    const QByteArray take(300000, 't');
    const QString source = writeFile(place + "/Downloads/score 9.wav", take);
    const QString folder = m_home.path() + "/Projects/Job";
    writeFile(folder + "/Premiere/Job.prproj", "project");
    const QString destination = folder + "/03_Audio/score 9.wav";
    QDir().mkpath(QFileInfo(destination).path());
    DownloadItem item;
    item.id = newUuid();
    item.path = source;
    item.predictedType = AssetType::music;
    item.status = ItemStatus::processing;
    item.targetProject = ProjectInfo{newUuid(), "Job", m_home.path() + "/Projects", folder + "/Premiere/Job.prproj", now()};
    item.targetPath = destination;
    const pid_t child = ::fork();
    if (child == 0) {
        fileUntilCutThenEnd(item, m_home.appSupport());
    }
    const std::string ended = endOfChild(child);
    ASSERT_TRUE(ended.empty()) << "the filing was not cut where it should be: " << ended;
    ASSERT_EQ(readFile(destination), take);
    ASSERT_EQ(entriesOf(place + "/Downloads").filter(".kestrune-claim-").size(), 1);

    card.unplug();
    ASSERT_TRUE(other.plugIn(place)) << other.unavailable().toStdString();
    writeFile(source, "the other card's score");
    const QStringList there = entriesOf(place + "/Downloads");
    ProcessingHistoryManager history(m_home.appSupport(), [] { return 1'700'000'000.0; });
    StagedWriteSweeper nextStart;
    bool settled = false;
    int mountSweeps = 0;
    QObject::connect(&nextStart, &StagedWriteSweeper::settled, [&] { settled = true; });
    QObject::connect(&nextStart, &StagedWriteSweeper::mountSwept, [&] { ++mountSweeps; });
    nextStart.start([&](const QByteArray& note) { history.recordMoveNote(note); });
    ASSERT_TRUE(waitFor([&] { return settled; }));
    ASSERT_TRUE(waitFor([&] { return history.records().size() == 1; })) << "the filing has no record";
    EXPECT_EQ(history.records().first().destinationPath, destination);
    EXPECT_EQ(entriesOf(place + "/Downloads"), there) << "the other card was touched";
    EXPECT_EQ(readFile(source), "the other card's score");

    other.unplug();
    const int before = mountSweeps;
    ASSERT_TRUE(card.plugIn(place)) << card.unavailable().toStdString();
    ASSERT_TRUE(waitFor([&] { return mountSweeps > before && entriesOf(place + "/Downloads").isEmpty(); }))
        << "left on the card: " << entriesOf(place + "/Downloads").join(", ").toStdString();
    EXPECT_EQ(readFile(destination), take);
    EXPECT_EQ(entriesOf(QFileInfo(destination).path()), QStringList{"score 9.wav"});
    ASSERT_TRUE(history.flush());
    EXPECT_EQ(history.records().size(), 1) << "a second record";
    const QString journal = m_home.appSupport() + "/" + StagedWriteJournal::kFileName;
    EXPECT_TRUE(waitFor([&] { return !journalHoldsMoves(journal); })) << "the journal still carries the move";
}

INSTANTIATE_TEST_SUITE_P(Cards, ReplacedSourceDiskTest, ::testing::Values(ImageMount::Format::fat32, ImageMount::Format::exfat),
                         [](const ::testing::TestParamInfo<ImageMount::Format>& info) {
                             return ImageMount::name(info.param).toStdString();
                         });

}  // namespace
}  // namespace kestrune::test
