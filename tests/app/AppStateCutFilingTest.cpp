#include "AppStateFixture.h"

#include "core/CopiedSource.h"
#include "core/StagedWriteJournal.h"
#include "intake/FileProcessor.h"
#include "intake/UnfinishedFilings.h"
#include "support/FilingCut.h"
#include "support/ForkedChild.h"
#include "support/ImageMount.h"
#include "support/MemorySettings.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

#include <unistd.h>

namespace kestrune::test {
namespace {

struct JournalRow {
    const char* name;
    std::function<QByteArray(const QByteArray& journal)> damage;
    // The user renames the take's folder aside and makes a new one under its name, in place of
    // renaming two folders on the project's way.
    bool renamedAside = false;
};

void PrintTo(const JournalRow& row, std::ostream* out) { *out << row.name; }

class AppStateCutFilingTest : public AppStateFixture, public ::testing::WithParamInterface<JournalRow> {};

QStringList hiddenIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
}

// Where below the folders a file holding `bytes` stands, hidden names included.
QStringList copiesOf(const QByteArray& bytes, const QStringList& folders) {
    QStringList copies;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).size() == bytes.size() && readFile(path) == bytes) copies.append(path);
        }
    }
    return copies;
}

// A download with a 240-byte name is filed into a project on another disk and the program is cut
// off once the download is claimed in Downloads, a user's take it was replacing claimed aside in
// the project; before the next start the journal is damaged (or not) and two folders on the way to
// the project's claim are renamed (or the take's folder is renamed aside, a new one made under its
// name). The next start leaves nothing hidden and nothing twice: the filing is finished, the
// download gone from Downloads and one record where the copy stands now, told by the journal or,
// where it lost the filing, by the download's approved entry and the copy of its bytes in the
// project; the claim is never put back beside the copy nor offered again. The user's take comes
// back in its folder, wherever that went.
TEST_P(AppStateCutFilingTest, NothingIsLeftHiddenWhateverTheJournalSays) {
    QTemporaryDir shm("/dev/shm/kestrune-claims-XXXXXX");
    if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(m_home.path()))
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
    const QString root = shm.path() + "/Projects";
    const QString project = root + "/Promo";
    writeFile(project + "/Premiere/Promo.prproj", "project");
    const QString happy = project + "/03_Audio/Music/Happy";
    const QString first = writeFile(happy + "/first.wav", wavBytes(200));
    Config config;
    config.projectRoots = {root};
    storeConfig(config);

    const QString name = QString(236, u'a') + ".wav";
    const QByteArray take = wavBytes(300);
    const QString source = writeFile(m_home.downloads() + "/" + name, take);
    const QString destination = happy + "/" + name;
    const DownloadItem filing =
        approvedFor(source, ProjectInfo{newUuid(), "Promo", root, project + "/Premiere/Promo.prproj", now()}, destination);
    {
        UnfinishedFilings approved(m_home.appSupport());
        approved.approved({filing});
        ASSERT_TRUE(approved.flush(QDeadlineTimer(10000)));
    }

    const pid_t child = ::fork();
    if (child == 0) {
        // The replacing filing's first step: the user's take goes aside under a claim.
        const QByteArray aside = StagedWriteJournal::freshName(first, StagedWriteJournal::Kind::claim);
        if (StagedWriteJournal::shared().begin(aside, first) != 0 || ::rename(QFile::encodeName(first), aside) != 0)
            ::_exit(2);
        fileUntilCutThenEnd(filing, m_home.appSupport());
    }
    const std::string ended = endOfChild(child);
    ASSERT_TRUE(ended.empty()) << "the filing was not cut where it should be: " << ended;
    ASSERT_FALSE(QFileInfo::exists(source));
    ASSERT_EQ(hiddenIn(m_home.downloads()).size(), 1) << "the download is not claimed";

    const QString journal = m_home.appSupport() + "/" + StagedWriteJournal::kFileName;
    writeFile(journal, GetParam().damage(readFile(journal)));
    QString happyNow = root + "/Promo 2024/03_Audio/Musik/Happy";
    if (GetParam().renamedAside) {
        happyNow = happy + " old";
        ASSERT_TRUE(QDir().rename(happy, happyNow));
        writeFile(happy + "/first.wav", wavBytes(100));  // the user's new folder, and a take of its own
    } else {
        ASSERT_TRUE(QDir().rename(project + "/03_Audio/Music", project + "/03_Audio/Musik"));
        ASSERT_TRUE(QDir().rename(project, root + "/Promo 2024"));
    }

    startState();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(happyNow + "/first.wav"); }, 20000)) << "the user's take is hidden";
    EXPECT_EQ(readFile(happyNow + "/first.wav"), wavBytes(200));
    ASSERT_TRUE(waitFor([&] { return m_history->records().size() == 1; }, 20000)) << "the filing has no record";
    EXPECT_EQ(m_history->records().first().destinationPath, happyNow + "/" + name);
    EXPECT_EQ(readFile(happyNow + "/" + name), take);
    EXPECT_TRUE(waitFor([&] { return hiddenIn(m_home.downloads()).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(source)) << "put back beside its filed copy";
    EXPECT_FALSE(waitFor([&] { return item(source) != nullptr; }, 2000)) << "offered though it is filed";
    EXPECT_EQ(m_history->records().size(), 1);
    EXPECT_EQ(copiesOf(take, {m_home.downloads(), root}), QStringList{happyNow + "/" + name}) << "not visible once";
    EXPECT_TRUE(hiddenIn(happyNow).isEmpty());
    if (GetParam().renamedAside) EXPECT_EQ(readFile(happy + "/first.wav"), wavBytes(100));
}

const auto kWhole = [](const QByteArray& j) { return j; };
const auto kGarbage = [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); };
const JournalRow kJournals[] = {
    {"Whole", kWhole},
    {"CutShortInItsFolders", [](const QByteArray& j) { return j.left(j.indexOf("\"path\"")); }},
    {"CutShortAfterAClaim", [](const QByteArray& j) { return j.left(j.indexOf('\n', j.indexOf(".kestrune-claim-"))); }},
    {"CutShortInItsMoves", [](const QByteArray& j) { return j.left(j.indexOf("\"read\"")); }},
    {"Garbage", kGarbage},
    {"AnotherProgramsList", [](const QByteArray&) { return QByteArray(R"(["a", "journal", 3])"); }},
    {"WholeWithTheTakesFolderRenamedAside", kWhole, true},
    {"GarbageWithTheTakesFolderRenamedAside", kGarbage, true},
};
INSTANTIATE_TEST_SUITE_P(Journals, AppStateCutFilingTest, ::testing::ValuesIn(kJournals),
                         [](const ::testing::TestParamInfo<JournalRow>& info) { return std::string(info.param.name); });

// Where the project lies, filed into from the home's Downloads.
enum class ProjectDisk { another, card, same };
const char* const kDiskNames[] = {"OnAnotherDisk", "OnAnExfatCard", "OnTheSameDisk"};

struct Journal {
    const char* name;
    // The journal as the next start finds it; none: gone.
    std::function<std::optional<QByteArray>(const QByteArray& journal)> damage;
};

void PrintTo(const Journal& journal, std::ostream* out) { *out << journal.name; }
void PrintTo(ProjectDisk disk, std::ostream* out) { *out << kDiskNames[int(disk)]; }

class CutFilingsTest : public AppStateFixture,
                       public ::testing::WithParamInterface<std::tuple<ProjectDisk, Journal>> {};

// Downloads approved for filing into one project, each cut off at another point of its filing in
// a run of its own (before its move, once its copy took its name, once it is claimed, once it is
// in place without its record), then the journal damaged, cut short or gone before the next start.
// Every download is visible once: filed once with one record where it stands, nothing of it left
// in Downloads, or, where its move had not begun or its copy is no longer there (another take of
// its size in its place), back in the queue once with no record and no copy in the project.
TEST_P(CutFilingsTest, EveryDownloadIsVisibleOnceWithOneRecord) {
    const auto [disk, journal] = GetParam();
    QTemporaryDir shm("/dev/shm/kestrune-cut-filings-XXXXXX");
    std::optional<ImageMount> card;
    QString projects = m_home.path() + "/Projects";
    if (disk == ProjectDisk::another) {
        if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(m_home.path()))
            GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
        projects = shm.path() + "/Projects";
    } else if (disk == ProjectDisk::card) {
        card.emplace(ImageMount::Format::exfat);
        if (card->path().isEmpty()) GTEST_SKIP() << card->unavailable().toStdString();
        projects = card->path() + "/Projects";
    }
    const QString folder = projects + "/Job";
    writeFile(folder + "/Premiere/Job.prproj", "project");
    QDir().mkpath(folder + "/03_Audio");
    const ProjectInfo project{newUuid(), "Job", projects, folder + "/Premiere/Job.prproj", now()};
    Config config;
    config.projectRoots = {projects};
    storeConfig(config);

    struct Download {
        FilingCut cut;
        bool filed;
        // Before the next start the user puts another take of its size in place of its copy: it
        // was not filed there, as the bytes say.
        bool otherTake = false;
        QString source, destination;
        QByteArray bytes;
        DownloadItem item;
    };
    QList<Download> downloads{{FilingCut::beforeItsMove, false}, {FilingCut::handedOver, true}};
    if (disk != ProjectDisk::same)
        downloads += QList<Download>{{FilingCut::copyNamed, true}, {FilingCut::claimed, true}, {FilingCut::claimed, false, true}};
    QList<DownloadItem> approved;
    for (qsizetype i = 0; i < downloads.size(); ++i) {
        Download& download = downloads[i];
        const QString name = QString("take %1.wav").arg(i);
        download.bytes = wavBytes(300 + 100 * int(i));
        download.source = writeFile(m_home.downloads() + "/" + name, download.bytes);
        download.destination = folder + "/03_Audio/" + name;
        download.item.id = newUuid();
        download.item.path = download.source;
        download.item.predictedType = AssetType::music;
        download.item.status = ItemStatus::processing;
        download.item.targetProject = project;
        download.item.targetPath = download.destination;
        approved.append(download.item);
    }
    {
        UnfinishedFilings list(m_home.appSupport());
        list.approved(approved);
        ASSERT_TRUE(list.flush(QDeadlineTimer(10000)));
    }
    for (const Download& download : std::as_const(downloads)) {
        const pid_t child = ::fork();
        if (child == 0) fileUntilCutThenEnd(download.item, m_home.appSupport(), download.cut);
        const std::string ended = endOfChild(child);
        ASSERT_TRUE(ended.empty()) << "not cut where it should be: " << download.source.toStdString() << ": " << ended;
        ASSERT_EQ(QFileInfo::exists(download.destination), download.filed || download.otherTake) << download.source.toStdString();
    }
    const auto otherTakeOf = [](const Download& download) { return QByteArray(download.bytes.size(), 'o'); };
    for (const Download& download : std::as_const(downloads))
        if (download.otherTake) writeFile(download.destination, otherTakeOf(download));
    const QString file = m_home.appSupport() + "/" + StagedWriteJournal::kFileName;
    const std::optional<QByteArray> left = journal.damage(readFile(file));
    if (left) writeFile(file, *left);
    else ASSERT_TRUE(QFile::remove(file));

    startState();
    const qsizetype filed = std::count_if(downloads.cbegin(), downloads.cend(), [](const Download& d) { return d.filed; });
    const auto rowsOf = [&](const QString& path) {
        const QList<DownloadItem>& rows = m_state->queuedItems();
        return std::count_if(rows.cbegin(), rows.cend(), [&](const DownloadItem& row) { return row.path == path; });
    };
    const auto settled = [&] {
        return m_history->records().size() >= filed && std::all_of(downloads.cbegin(), downloads.cend(), [&](const Download& d) {
            return d.filed || rowsOf(d.source) > 0;
        });
    };
    EXPECT_TRUE(waitFor(settled, 20000)) << m_history->records().size() << " records";
    // Whatever else would come does so meanwhile: a second row, a second record, a claim put back.
    EXPECT_FALSE(waitFor([&] { return m_history->records().size() > filed; }, 2000));
    EXPECT_TRUE(hiddenIn(m_home.downloads()).isEmpty()) << hiddenIn(m_home.downloads()).join(", ").toStdString();
    for (const Download& download : std::as_const(downloads)) {
        SCOPED_TRACE(download.source.toStdString());
        const QString standing = download.filed ? download.destination : download.source;
        EXPECT_EQ(copiesOf(download.bytes, {m_home.downloads(), projects}), QStringList{standing}) << "not visible once";
        EXPECT_EQ(rowsOf(download.source), download.filed ? 0 : 1);
        if (download.otherTake) EXPECT_EQ(readFile(download.destination), otherTakeOf(download));
        const QList<HistoryItem> records = m_history->records();
        const auto recorded = std::count_if(records.cbegin(), records.cend(), [&](const HistoryItem& record) {
            return record.sourcePath == download.source && record.destinationPath == download.destination;
        });
        EXPECT_EQ(recorded, download.filed ? 1 : 0);
    }
    EXPECT_EQ(m_history->records().size(), filed);
}

const Journal kCutJournals[] = {
    {"Whole", [](const QByteArray& j) { return j; }},
    {"CutShortInItsMoves", [](const QByteArray& j) { return j.left(j.indexOf("\"read\"")); }},
    {"CutShortInItsFolders", [](const QByteArray& j) { return j.left(j.indexOf("\"path\"")); }},
    {"Garbage", [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); }},
    {"Gone", [](const QByteArray&) { return std::nullopt; }},
    // As an older journal, or what a damaged one still tells: the folders written into, by path alone.
    {"NamingOnlyItsFolders", [](const QByteArray& j) {
         QJsonArray folders;
         for (const QJsonValue& folder : QJsonDocument::fromJson(j).object().value("folders").toArray())
             folders.append(QJsonObject{{"path", folder.toObject().value("path")}});
         return QJsonDocument(QJsonObject{{"folders", folders}}).toJson();
     }},
};
std::string cutFilingsName(const ::testing::TestParamInfo<std::tuple<ProjectDisk, Journal>>& info) {
    return std::string(std::get<1>(info.param).name) + kDiskNames[int(std::get<0>(info.param))];
}
INSTANTIATE_TEST_SUITE_P(Journals, CutFilingsTest,
                         ::testing::Combine(::testing::Values(ProjectDisk::another, ProjectDisk::card, ProjectDisk::same),
                                            ::testing::ValuesIn(kCutJournals)),
                         cutFilingsName);

// How the second filing of the same download ends before the next start.
struct SecondFiling {
    const char* name;
    FilingCut cut;
    bool filed;
    // Its entry rewritten to name where it went as this path (".." or another place); empty: as written.
    QString writtenAs;
};

void PrintTo(const SecondFiling& row, std::ostream* out) { *out << row.name; }

class SameDownloadTwiceTest : public AppStateFixture, public ::testing::WithParamInterface<SecondFiling> {};

// A song filed into "Promo" in the morning, the same song (same name, same bytes) downloaded again
// and approved for "New Job", whose filing is cut off at one of its moments (or its entry names a
// place outside "New Job"). The next start judges that filing by what it left itself: the song is
// visible once more, filed into "New Job" with a record naming it, or back in the queue once; one
// record each, each naming where it went in the project it names; Promo's copy untouched, and
// nothing removed from Downloads that this filing did not file.
TEST_P(SameDownloadTwiceTest, TheSecondFilingIsJudgedByItsOwnEntryOnly) {
    const SecondFiling& row = GetParam();
    QTemporaryDir shm("/dev/shm/kestrune-twice-XXXXXX");
    if (!shm.isValid() || deviceOf(shm.path()) == deviceOf(m_home.path()))
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
    const QString root = shm.path() + "/Projects";
    const auto makeProject = [&](const QString& name) {
        writeFile(root + "/" + name + "/Premiere/" + name + ".prproj", "project");
        QDir().mkpath(root + "/" + name + "/03_Audio");
        return ProjectInfo{newUuid(), name, root, root + "/" + name + "/Premiere/" + name + ".prproj", now()};
    };
    const ProjectInfo promo = makeProject("Promo"), newJob = makeProject("New Job");
    Config config;
    config.projectRoots = {root};
    storeConfig(config);

    // The morning: filed into Promo, recorded.
    const QByteArray song = wavBytes(2000);
    const QString source = m_home.downloads() + "/night drive.wav";
    const QString morning = writeFile(root + "/Promo/03_Audio/night drive.wav", song);
    const QString outside = writeFile(m_home.path() + "/Music/night drive.wav", song);  // the user's own copy
    {
        ProcessingHistoryManager history(m_home.appSupport());
        history.record(approvedFor(source, promo, morning, ItemStatus::completed));
        ASSERT_TRUE(history.flush());
    }

    // Downloaded again, approved for New Job, cut off.
    writeFile(source, song);
    const DownloadItem again = approvedFor(source, newJob, root + "/New Job/03_Audio/night drive.wav");
    {
        UnfinishedFilings approved(m_home.appSupport());
        approved.approved({again});
        ASSERT_TRUE(approved.flush(QDeadlineTimer(10000)));
    }
    const pid_t child = ::fork();
    if (child == 0) fileUntilCutThenEnd(again, m_home.appSupport(), row.cut);
    const std::string ended = endOfChild(child);
    ASSERT_TRUE(ended.empty()) << "not cut where it should be: " << ended;
    if (!row.writtenAs.isEmpty()) {
        const QString entry = m_home.appSupport() + "/" + UnfinishedFilings::kDestinationsFolder + "/" + uuidToString(again.id) + ".json";
        QJsonObject json = QJsonDocument::fromJson(readFile(entry)).object();
        ASSERT_FALSE(json.isEmpty()) << "no entry of where it goes";
        json["destination"] = QString(row.writtenAs).replace("$ROOT", root).replace("$HOME", m_home.path());
        writeFile(entry, QJsonDocument(json).toJson());
    }

    startState();
    const auto rowsOf = [&] {
        const QList<DownloadItem>& rows = m_state->queuedItems();
        return std::count_if(rows.cbegin(), rows.cend(), [&](const DownloadItem& item) { return item.path == source; });
    };
    const qsizetype records = row.filed ? 2 : 1;
    EXPECT_TRUE(waitFor([&] { return m_history->records().size() >= records && (row.filed || rowsOf() > 0); }, 20000))
        << m_history->records().size() << " records";
    // Whatever else would come does so meanwhile: a second row, a record, a claim put back.
    EXPECT_FALSE(waitFor([&] { return m_history->records().size() > records || rowsOf() > 1; }, 2000));
    EXPECT_EQ(rowsOf(), row.filed ? 0 : 1);
    EXPECT_TRUE(hiddenIn(m_home.downloads()).isEmpty());
    EXPECT_TRUE(waitFor([&] { return hiddenIn(root + "/New Job/03_Audio").isEmpty(); })) << "its copy's temporary is left";
    const QString filedAt = *again.targetPath;
    QStringList expected{row.filed ? filedAt : source, morning};
    expected.sort();
    QStringList copies = copiesOf(song, {m_home.downloads(), root});
    copies.sort();
    EXPECT_EQ(copies, expected) << "not visible once more";
    EXPECT_EQ(readFile(outside), song);
    const QList<HistoryItem> history = m_history->records();
    ASSERT_EQ(history.size(), records);
    for (const HistoryItem& record : history) {
        SCOPED_TRACE(record.targetProject.value_or("none").toStdString());
        ASSERT_TRUE(record.destinationPath && record.targetProject);
        EXPECT_EQ(*record.destinationPath, *record.targetProject == "Promo" ? morning : filedAt);
        EXPECT_EQ(record.status, ItemStatus::completed);
    }
}

const SecondFiling kSecondFilings[] = {
    {"BeforeItsMove", FilingCut::beforeItsMove, false},
    {"QuitGivingUpInItsCopy", FilingCut::quitInItsCopy, false},
    {"OnceItsCopyTookItsName", FilingCut::copyNamed, true},
    {"OnceItsDownloadIsClaimed", FilingCut::claimed, true},
    {"OnceHandedOver", FilingCut::handedOver, true},
    {"EntryThroughDotDotToTheMorningsCopy", FilingCut::beforeItsMove, false, "$ROOT/New Job/../Promo/03_Audio/night drive.wav"},
    {"EntryNamingACopyOutsideEveryProject", FilingCut::beforeItsMove, false, "$HOME/Music/night drive.wav"},
};
INSTANTIATE_TEST_SUITE_P(Cuts, SameDownloadTwiceTest, ::testing::ValuesIn(kSecondFilings),
                         [](const ::testing::TestParamInfo<SecondFiling>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::test
