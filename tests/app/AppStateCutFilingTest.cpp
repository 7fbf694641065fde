#include "AppStateFixture.h"

#include "core/CopiedSource.h"
#include "core/StagedWriteJournal.h"
#include "intake/FileProcessor.h"
#include "intake/UnfinishedFilings.h"
#include "support/MemorySettings.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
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
};

void PrintTo(const JournalRow& row, std::ostream* out) { *out << row.name; }

class AppStateCutFilingTest : public AppStateFixture, public ::testing::WithParamInterface<JournalRow> {};

QStringList hiddenIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
}

// A download with a 240-byte name is filed into a project on another disk and the program is cut
// off once the download is claimed in Downloads, a user's take it was replacing claimed aside in
// the project; before the next start the journal is damaged (or not) and two folders on the way to
// the project's claim are renamed. The next start leaves nothing hidden: where the journal still
// tells the filing, it is finished (the download gone from Downloads, one record where the copy
// stands now); where it does not, the download comes back under its whole name and is offered
// once. The user's take comes back in its folder, wherever that went.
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
        CopiedSource::setAfterClaimForTesting([](const QByteArray&) { ::_exit(0); });
        Logger log(m_home.appSupport() + "/actions.log");
        ProcessingHistoryManager history(m_home.appSupport());
        FileProcessor::Dependencies dependencies;
        dependencies.settings = std::make_shared<MemorySettings>();
        dependencies.moveLog = &log;
        dependencies.history = &history;
        FileProcessor(std::move(dependencies)).place(filing, false);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the filing was not cut where it should be";
    ASSERT_FALSE(QFileInfo::exists(source));
    ASSERT_EQ(hiddenIn(m_home.downloads()).size(), 1) << "the download is not claimed";

    const QString journal = m_home.appSupport() + "/" + StagedWriteJournal::kFileName;
    writeFile(journal, GetParam().damage(readFile(journal)));
    ASSERT_TRUE(QDir().rename(project + "/03_Audio/Music", project + "/03_Audio/Musik"));
    ASSERT_TRUE(QDir().rename(project, root + "/Promo 2024"));
    const QString happyNow = root + "/Promo 2024/03_Audio/Musik/Happy";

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
        // Nothing tells that it was filed: it comes back whole under its name and is offered once.
        ASSERT_TRUE(waitFor([&] { return item(source) && item(source)->status == ItemStatus::queued; }, 20000))
            << "not offered again: " << QDir(m_home.downloads()).entryList(QDir::AllEntries | QDir::Hidden).join(", ").toStdString();
        EXPECT_EQ(readFile(source), take);
        EXPECT_TRUE(hiddenIn(m_home.downloads()).isEmpty());
        EXPECT_FALSE(waitFor([&] { return m_state->queuedItems().size() > 1; }, 3000)) << "offered twice";
        EXPECT_TRUE(m_history->records().isEmpty());
    }
    EXPECT_TRUE(hiddenIn(happyNow).isEmpty());
}

const JournalRow kJournals[] = {
    {"Whole", [](const QByteArray& j) { return j; }, true},
    {"CutShortInItsFolders", [](const QByteArray& j) { return j.left(j.indexOf("\"path\"")); }, true},
    {"Garbage", [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); }, false},
    {"AnotherProgramsList", [](const QByteArray&) { return QByteArray(R"(["a", "journal", 3])"); }, false},
};
INSTANTIATE_TEST_SUITE_P(Journals, AppStateCutFilingTest, ::testing::ValuesIn(kJournals),
                         [](const ::testing::TestParamInfo<JournalRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::test
