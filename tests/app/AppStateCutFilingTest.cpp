#include "AppStateFixture.h"

#include "core/CopiedSource.h"
#include "core/StagedWriteJournal.h"
#include "intake/FileProcessor.h"
#include "intake/UnfinishedFilings.h"
#include "support/FilingCutAtClaim.h"
#include "support/MemorySettings.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

struct JournalRow {
    const char* name;
    std::function<QByteArray(const QByteArray& journal)> damage;
    bool movesReadable;  // the filing cut off can still be read from it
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
// name). The next start leaves nothing hidden and nothing twice: where the journal still tells the
// filing, it is finished (the download gone from Downloads, one record where the copy stands now);
// where it does not, the copy in the project, of the download's bytes, says it was filed, and the
// claim in Downloads goes, never put back beside it nor offered again (nothing is left to tell its
// record). The user's take comes back in its folder, wherever that went.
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
    DownloadItem filing;
    filing.id = newUuid();
    filing.path = source;
    filing.originUrl = QStringLiteral("https://artlist.io/song/4410/night-drive");
    filing.predictedType = AssetType::music;
    filing.status = ItemStatus::processing;
    filing.targetProject = ProjectInfo{newUuid(), "Promo", root, project + "/Premiere/Promo.prproj", now()};
    filing.targetPath = destination;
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
        fileUntilClaimedThenEnd(filing, m_home.appSupport());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the filing was not cut where it should be";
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
    if (GetParam().movesReadable) {
        ASSERT_TRUE(waitFor([&] { return m_history->records().size() == 1; }, 20000)) << "the filing has no record";
        EXPECT_EQ(m_history->records().first().destinationPath, happyNow + "/" + name);
        EXPECT_EQ(readFile(happyNow + "/" + name), take);
        EXPECT_TRUE(waitFor([&] { return hiddenIn(m_home.downloads()).isEmpty(); }));
        EXPECT_FALSE(QFileInfo::exists(source)) << "put back beside its filed copy";
        EXPECT_FALSE(waitFor([&] { return item(source) != nullptr; }, 2000)) << "offered though it is filed";
    } else {
        // Only its copy tells that it was filed: the claim of it goes.
        EXPECT_TRUE(waitFor([&] { return hiddenIn(m_home.downloads()).isEmpty(); }, 20000));
        EXPECT_EQ(readFile(happyNow + "/" + name), take);
        EXPECT_FALSE(waitFor([&] { return item(source) != nullptr; }, 3000)) << "offered though it is filed";
        EXPECT_TRUE(m_history->records().isEmpty());
    }
    EXPECT_EQ(copiesOf(take, {m_home.downloads(), root}), QStringList{happyNow + "/" + name}) << "not visible once";
    EXPECT_TRUE(hiddenIn(happyNow).isEmpty());
    if (GetParam().renamedAside) EXPECT_EQ(readFile(happy + "/first.wav"), wavBytes(100));
}

const auto kWhole = [](const QByteArray& j) { return j; };
const auto kGarbage = [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); };
const JournalRow kJournals[] = {
    {"Whole", kWhole, true},
    {"CutShortInItsFolders", [](const QByteArray& j) { return j.left(j.indexOf("\"path\"")); }, true},
    {"CutShortAfterAClaim", [](const QByteArray& j) { return j.left(j.indexOf('\n', j.indexOf(".kestrune-claim-"))); }, true},
    {"CutShortInItsMoves", [](const QByteArray& j) { return j.left(j.indexOf("\"read\"")); }, false},
    {"Garbage", kGarbage, false},
    {"AnotherProgramsList", [](const QByteArray&) { return QByteArray(R"(["a", "journal", 3])"); }, false},
    {"WholeWithTheTakesFolderRenamedAside", kWhole, true, true},
    {"GarbageWithTheTakesFolderRenamedAside", kGarbage, false, true},
};
INSTANTIATE_TEST_SUITE_P(Journals, AppStateCutFilingTest, ::testing::ValuesIn(kJournals),
                         [](const ::testing::TestParamInfo<JournalRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::test
