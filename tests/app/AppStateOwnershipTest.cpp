#include "AppStateFixture.h"

#include "core/FolderOwnership.h"
#include "core/JsonValues.h"
#include "intake/UnfinishedFilings.h"
#include "intake/ProcessingHistoryManager.h"
#include "platform/ExtendedAttributes.h"
#include "support/HeldFolder.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

using AppStateOwnershipTest = AppStateFixture;

DownloadItem download(const QString& path) {
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.originUrl = QStringLiteral("https://artlist.io/song/4410/night-drive");
    item.targetPath = path;  // a record's destination; the filing itself is not under test here
    item.status = ItemStatus::completed;
    return item;
}

// A start beside a program that is still ending (it holds the folders' lock, and goes on writing
// its records after this one has read them) serves the editors at once, but sweeps, re-offers and
// files nothing, notes only the names of what arrives, and says that it waits. Once that program
// is gone it takes over: it reads the records as that program left them, removes what a cut left,
// and offers once each download the other one left unfiled or unoffered, and each that arrived
// while it waited (once, also when the ending program listed it too).
TEST_F(AppStateOwnershipTest, AStartBesideAnEndingProgramServesAtOnceAndTakesOverOnceItIsGone) {
    const QString folder = m_home.appSupport();
    QDir().mkpath(folder);
    const int held = ::open(QFile::encodeName(folder + "/" + FolderOwnership::kFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const QString temporary = writeFile(folder + "/.config.json.tmp-Ab12Cd", "cut off");
    const QString approved = writeFile(m_home.downloads() + "/approved.wav", wavBytes(100));
    const QString extracted = writeFile(m_home.downloads() + "/Pack/a.wav", wavBytes(100));
    UnfinishedFilings ending(folder);
    ending.approved({download(approved)});
    ASSERT_TRUE(ending.flush(QDeadlineTimer(10000)));

    startState();
    EXPECT_TRUE(m_state->isWaitingForOwnership());
    EXPECT_TRUE(QFileInfo::exists(temporary)) << "swept under a program still writing";
    EXPECT_TRUE(m_state->queuedItems().isEmpty());

    // Downloads that finish meanwhile: one only this start saw, one the ending program listed too.
    const QString origin = QStringLiteral("https://artlist.io/song/4410/night-drive");
    const QString duringWait = dropDownload("during-wait.wav", wavBytes(100), origin);
    const QString listedDuringWait = dropDownload("listed-during-wait.wav", wavBytes(100), origin);
    // The ending program's last writes: the folder its quit's extraction handed over, a filing's record.
    ending.approved({download(m_home.downloads() + "/Pack"), download(listedDuringWait)});
    ASSERT_TRUE(ending.flush(QDeadlineTimer(10000)));
    ProcessingHistoryManager endingHistory(folder);
    endingHistory.record(download(m_home.downloads() + "/filed.wav"));
    ASSERT_TRUE(endingHistory.flush());
    bool ownershipAnnounced = false;
    QObject::connect(m_state.get(), &AppState::ownershipChanged, m_state.get(), [&] { ownershipAnnounced = true; });
    EXPECT_FALSE(waitFor([&] { return !m_state->isWaitingForOwnership(); }, 3 * FolderOwnership::kPollMs));
    EXPECT_TRUE(m_state->queuedItems().isEmpty()) << "offered while another program owns the folders";

    ::close(held);  // the ending program is gone
    ASSERT_TRUE(waitFor([&] { return !m_state->isWaitingForOwnership(); })) << "never took over";
    EXPECT_TRUE(ownershipAnnounced);
    EXPECT_TRUE(waitFor([&] { return m_watcher->isWatching(); }));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    ASSERT_EQ(m_history->records().size(), 1) << "the ending program's last record was not read";
    EXPECT_EQ(m_history->records().first().filename, "filed.wav");
    const auto offered = [&](const QString& path) { return item(path) && item(path)->status == ItemStatus::queued; };
    ASSERT_TRUE(waitFor([&] {
        return offered(approved) && offered(m_home.downloads() + "/Pack") && offered(duringWait) && offered(listedDuringWait);
    }, 20000));
    EXPECT_FALSE(waitFor([&] { return m_state->queuedItems().size() > 4; }, 10 * FolderOwnership::kPollMs))
        << "offered twice";
    EXPECT_EQ(m_state->queuedItems().size(), 4);
    EXPECT_FALSE(m_state->quitLeftWorkUndone()) << "all are offered: nothing is left to the next start";
    EXPECT_EQ(readFile(extracted), wavBytes(100));

    // From now on it watches as ever.
    const QString later = dropDownload("later.wav", wavBytes(100), "https://artlist.io/song/4410/night-drive");
    EXPECT_TRUE(waitFor([&] { return offered(later); }, 20000));
}

// A custom Downloads folder chosen while another program (with settings of its own) watches it:
// this one stops acting on the user's folders and says which folder it waits for; a download that
// lands there meanwhile is not looked at. Once that program has ended, it owns its folders again,
// the download is offered once, and it watches as ever.
TEST_F(AppStateOwnershipTest, ADownloadsFolderChosenWhileAnotherProgramWatchesItIsWaitedFor) {
    const QString custom = m_home.path() + "/Media/Incoming";
    QDir().mkpath(custom);
    startState();
    ASSERT_FALSE(m_state->isWaitingForOwnership());
    auto other = std::make_unique<HeldFolder>(custom);
    ASSERT_TRUE(other->holds());

    Config config = m_state->config();
    config.customDownloadsFolder = custom;
    m_state->setConfig(config);
    m_state->saveConfig();
    m_watcher->updateDownloadsFolder(custom);
    ASSERT_TRUE(waitFor([&] { return m_state->isWaitingForOwnership(); })) << "two programs act on " << custom.toStdString();
    EXPECT_EQ(m_state->folderHeldElsewhere(), custom);
    EXPECT_FALSE(m_state->cannotLockFolders());

    const auto drop = [&](const QString& name) {
        const QString staged = writeFile(m_home.path() + "/staging/" + name, wavBytes(100));
        EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, "https://artlist.io/song/4410/night-drive"), 0);
        EXPECT_TRUE(QFile::rename(staged, custom + "/" + name));
        return custom + "/" + name;
    };
    const QString meanwhile = drop("meanwhile.wav");
    EXPECT_FALSE(waitFor([&] { return item(meanwhile) != nullptr; }, 3000)) << "looked at while another program owns it";

    other.reset();  // that program is gone
    ASSERT_TRUE(waitFor([&] { return !m_state->isWaitingForOwnership(); })) << "never owned its folders again";
    EXPECT_TRUE(m_state->folderHeldElsewhere().isEmpty());
    const auto offered = [&](const QString& path) { return item(path) && item(path)->status == ItemStatus::queued; };
    ASSERT_TRUE(waitFor([&] { return offered(meanwhile); }, 20000)) << "what came meanwhile was never offered";
    EXPECT_FALSE(waitFor([&] { return m_state->queuedItems().size() > 1; }, 10 * FolderOwnership::kPollMs)) << "offered twice";
    const QString later = drop("later.wav");
    EXPECT_TRUE(waitFor([&] { return offered(later); }, 20000));
}

// The quit's one rule: it leaves work undone while an approved download is not filed (its batch
// never got to it) or a download handed over is not offered yet; not once each has its outcome.
TEST_F(AppStateOwnershipTest, AQuitLeavesWorkUndoneExactlyWhileAnApprovedDownloadIsNotFiled) {
    startState();
    EXPECT_FALSE(m_state->quitLeftWorkUndone());
    const QString path = dropDownload("take.wav", wavBytes(100), "https://artlist.io/song/4410/night-drive");
    ASSERT_TRUE(waitFor([&] { return item(path) && item(path)->status == ItemStatus::queued; }, 20000));
    EXPECT_FALSE(m_state->quitLeftWorkUndone()) << "offered: the queue has it";
    const QUuid id = item(path)->id;
    ASSERT_EQ(m_state->claimItems({id}), QList<QUuid>{id});
    EXPECT_TRUE(m_state->quitLeftWorkUndone()) << "approved and not filed";
    m_state->releaseItem(id);
    EXPECT_FALSE(m_state->quitLeftWorkUndone());
}

// The list the last run left is outside input too: a start offers again only what lies in a folder
// the program watches (Downloads, the custom Downloads folder, the video downloader's folder),
// reached without a link, a download that was still in its checks only once it passes them again;
// nothing outside is touched, and nothing of the list is left once each had its turn.
TEST_F(AppStateOwnershipTest, AStartOffersAgainOnlyWhatLiesInAWatchedFolder) {
    const QString custom = m_home.path() + "/Media/Incoming";
    const QString video = m_home.path() + "/Videos/4K Downloader";
    const QString documents = m_home.path() + "/Documents";
    Config config = Config::defaultValue();
    config.customDownloadsFolder = custom;
    config.youtube4KDownloaderFolder = video;
    storeConfig(config);
    const QString origin = QStringLiteral("https://artlist.io/song/4410/night-drive");
    const QString take = writeFile(m_home.downloads() + "/take.wav", wavBytes(100));
    const QString song = writeFile(custom + "/song.wav", wavBytes(100));
    const QString clip = writeFile(video + "/interview.wav", wavBytes(100));
    const QString late = writeFile(m_home.downloads() + "/late.wav", wavBytes(100));
    ASSERT_EQ(ExtendedAttributes::write(late, ExtendedAttributes::kOriginUrl, origin.toUtf8()), 0);
    const QString scan = writeFile(m_home.downloads() + "/scan.png", "a scan, from nowhere we know");
    const QString contract = writeFile(documents + "/contract.wav", wavBytes(100));
    ASSERT_EQ(::symlink(QFile::encodeName(documents).constData(), QFile::encodeName(m_home.downloads() + "/Docs").constData()), 0);

    const struct {
        QString source;
        bool checking;  // the last run was still checking it
    } entries[] = {{take, false}, {song, false}, {clip, false}, {late, true}, {scan, true}, {contract, false},
                   {m_home.downloads() + "/Docs/contract.wav", false}, {m_home.downloads() + "/../Documents/contract.wav", false}};
    OrderedJson stored = OrderedJson::array();
    for (const auto& entry : entries) {
        OrderedJson json{{"id", toStd(uuidToString(newUuid()))}, {"source", toStd(entry.source)}, {"device", "0"}, {"inode", "0"}};
        if (entry.checking) json["checking"] = true;
        else json["origin"] = toStd(origin);
        stored.push_back(json);
    }
    writeFile(m_home.appSupport() + "/" + UnfinishedFilings::kFileName, QByteArray::fromStdString(stored.dump(2)));

    startState();
    const auto offered = [&](const QString& path) { return item(path) && item(path)->status == ItemStatus::queued; };
    ASSERT_TRUE(waitFor([&] { return offered(take) && offered(song) && offered(clip) && offered(late); }, 20000));
    EXPECT_TRUE(waitFor([&] { return !m_state->quitLeftWorkUndone(); }, 10000)) << "the list kept an entry";
    QStringList rows;
    for (const DownloadItem& row : m_state->queuedItems()) rows << row.path;
    rows.sort();
    EXPECT_EQ(rows.join('\n').toStdString(), QStringList({late, take, song, clip}).join('\n').toStdString());
    EXPECT_EQ(readFile(contract), wavBytes(100));
}

// The quit's rule for what the last run left listed: an entry whose download is gone is no work.
// A quit while the start still clears ten thousand such entries (at once, or once the clearing has
// begun) leaves nothing undone, and lets them go; one download still lying in Downloads behind
// them, not offered yet, is work left.
struct StaleRow {
    bool oneDownloadLeft;
    bool quitOnceClearing;
};

class AppStateStaleFilingsTest : public AppStateFixture, public ::testing::WithParamInterface<StaleRow> {};

TEST_P(AppStateStaleFilingsTest, AQuitDuringTheClearingLeavesWorkUndoneOnlyWhereADownloadIsLeft) {
    constexpr int kStale = 10000;
    const QString folder = m_home.appSupport();
    const QString list = folder + "/" + UnfinishedFilings::kFileName;
    {
        UnfinishedFilings ending(folder);
        QList<DownloadItem> stale;
        for (int i = 0; i < kStale; ++i) stale.append(download(m_home.downloads() + QStringLiteral("/gone-%1.wav").arg(i)));
        if (GetParam().oneDownloadLeft) stale.append(download(writeFile(m_home.downloads() + "/left.wav", wavBytes(100))));
        ending.approved(stale);
        ASSERT_TRUE(ending.flush(QDeadlineTimer(60000)));
    }
    const auto stored = [&] { return readFile(list).count("\"id\""); };
    ASSERT_GE(stored(), kStale);

    startState();
    if (GetParam().quitOnceClearing) waitFor([&] { return stored() < kStale; }, 20000);
    m_state->handleWillTerminate();
    ASSERT_TRUE(m_state->endWorkers(QDeadlineTimer(60000)));
    EXPECT_EQ(m_state->quitLeftWorkUndone(), GetParam().oneDownloadLeft);
    EXPECT_EQ(stored(), GetParam().oneDownloadLeft ? 1 : 0) << "the stale entries stay for the next start";
}

INSTANTIATE_TEST_SUITE_P(Quits, AppStateStaleFilingsTest,
                         ::testing::Values(StaleRow{false, false}, StaleRow{false, true}, StaleRow{true, false}),
                         [](const ::testing::TestParamInfo<StaleRow>& info) {
                             return std::string(info.param.oneDownloadLeft ? "OneLeft" : "AllGone") +
                                    (info.param.quitOnceClearing ? "_QuitWhileClearing" : "_QuitAtOnce");
                         });

}  // namespace
}  // namespace kestrune::test
