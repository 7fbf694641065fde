/*
 * Checks the application state as a whole: how a download goes through classification into the
 * queue, how queue entries are claimed, edited and cleared, and what a start, a save and a quit
 * leave on disk. The queue works before startState(), so some tests use it alone; a test with
 * settings of its own stores them first, because the start reads them. Many effects arrive on a
 * later turn of the event loop, so the tests wait for a condition, or drain the loop before they
 * count signals.
 */
#include "AppStateFixture.h"

#include "core/CopiedSource.h"
#include "core/SharedConfigReader.h"
#include "intake/ItemMover.h"
#include "intake/ZipFixture.h"
#include "platform/UserDefaults.h"
#include "support/ForkedChild.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <thread>

#include <unistd.h>

namespace kestrune::test {
namespace {

using AppStateTest = AppStateFixture;

// Runs the event loop until everything queued so far has run.
void drainQueuedCalls() {
    bool ran = false;
    // Qt delivers posted events of equal priority in the order they were posted, so once this
    // marker runs, the calls posted to this thread before it have run. A failed assertion here
    // ends only this helper, not the test that called it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return ran; }));
}

// The path is made up and no file is created, so such items suit only tests that look at the queue
// and not at the disk.
DownloadItem itemWithStatus(ItemStatus status, const QString& name) {
    DownloadItem item;
    item.id = newUuid();
    item.path = "/downloads/" + name;
    item.status = status;
    return item;
}

TEST_F(AppStateTest, DownloadFromStockSiteIsQueuedForTheHeartbeatProject) {
    startState();
    const QString project = m_home.path() + "/Work/Film/Adobe/Film.prproj";
    ASSERT_EQ(premiereHeartbeat(project), 200);
    // The heartbeat's answer does not mean that the active project is set yet. Dropping the file
    // before that could queue it without a target project.
    ASSERT_TRUE(waitFor([&] { return m_state->activeProject() && m_state->activeProject()->projectPath == project; }));

    QList<ItemStatus> seen;
    QString watched;
    QObject::connect(m_state.get(), &AppState::queuedItemsChanged, m_state.get(), [&] {
        // The signal says only that something in the queue changed, so a status is noted just when
        // it differs from the last one. Two signals during classification still give one entry.
        // Until the path is set, no item is found and nothing is noted.
        if (const DownloadItem* i = item(watched); i && (seen.isEmpty() || seen.last() != i->status)) seen.append(i->status);
    });
    const QString origin = "https://artlist.io/song/4410/night-drive";
    // Set before the file is dropped, so that the handler already knows the path when the short
    // classifying step comes by.
    watched = m_home.downloads() + "/Night Drive.wav";
    ASSERT_EQ(dropDownload("Night Drive.wav", wavBytes(), origin), watched);

    ASSERT_TRUE(waitFor([&] { return item(watched) && item(watched)->status == ItemStatus::queued; }, 20000));
    drainQueuedCalls();  // the queue announces its changes on the next turn
    EXPECT_EQ(seen, (QList<ItemStatus>{ItemStatus::classifying, ItemStatus::queued}));
    const DownloadItem& queued = *item(watched);
    EXPECT_EQ(queued.predictedType, AssetType::music);
    EXPECT_EQ(queued.detectedSource, DetectedSource::artlist);
    EXPECT_EQ(queued.originUrl, origin);
    EXPECT_FALSE(queued.isCloudDownload);
    ASSERT_TRUE(queued.targetProject.has_value());
    EXPECT_EQ(queued.targetProject->projectPath, project);
    // The line is decided on a worker, after the row is queued.
    EXPECT_TRUE(waitFor([&] { return item(watched) && !item(watched)->previewPath.value_or("").isEmpty(); }));
    EXPECT_TRUE(m_state->shouldOpenWindow());
}

TEST_F(AppStateTest, FolderKeepsItsVisibleFilesAndNoProjectMeansNoPreview) {
    Config config = Config::defaultValue();
    config.showPopupAfterDownload = false;
    storeConfig(config);
    startState();
    const QString folder = m_home.path() + "/Song Stems";
    for (const QString& name : {"drums.wav", "bass.wav", ".DS_Store"}) writeFile(folder + "/" + name, wavBytes(50));

    // Handed over directly, without the watcher. With no heartbeat and no project chosen, the item
    // has no target, so there is nothing to make a preview line from.
    m_state->handleNewDownload(folder, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return item(folder) && item(folder)->status == ItemStatus::queued; }, 20000));
    const DownloadItem& queued = *item(folder);
    // The hidden file is left out, and the rest is in name order, not in the order in which the
    // files were written.
    EXPECT_EQ(queued.childFiles, (QStringList{"bass.wav", "drums.wav"}));
    EXPECT_GT(queued.size, 0);
    EXPECT_FALSE(queued.targetProject.has_value());
    EXPECT_FALSE(queued.previewPath.has_value());
    EXPECT_FALSE(m_state->shouldOpenWindow());
}

// A folder's row counts the files it holds at any depth, as its extraction gave them: an archive
// of a folder of two files says two.
TEST_F(AppStateTest, AnExtractedArchiveCountsTheFilesInItsFolders) {
    startState();
    dropDownload("Pack.zip",
                 makeZip({{"Pack/", ""}, {"Pack/a.wav", "a"}, {"Pack/Takes/b.wav", "b"}, {"Pack/.hidden", "h"}}),
                 "https://artlist.io/song/4410/night-drive");
    const QString folder = m_home.downloads() + "/Pack";
    ASSERT_TRUE(waitFor([&] { return item(folder) && item(folder)->status == ItemStatus::queued; }, 20000));
    // The archive has four entries, but the folder itself and the hidden file do not count.
    // Capitals sort before small letters, which puts Takes/b.wav ahead of a.wav.
    EXPECT_EQ(item(folder)->childFiles, (QStringList{"Pack/Takes/b.wav", "Pack/a.wav"}));
}

TEST_F(AppStateTest, ResultLeavesAnItemTheUserActedOnAlone) {
    startState();
    const QString path = writeFile(m_home.path() + "/incoming/ES_Door Creak 01.wav", wavBytes(200));
    // The user skips the item while it is still being classified.
    QObject::connect(m_state.get(), &AppState::queuedItemsChanged, m_state.get(), [&] {
        QList<DownloadItem> items = m_state->queuedItems();
        // Setting the items changes the queue again and so brings this handler back. By then the
        // status is skipped, the condition fails, and the exchange ends after one round.
        if (items.size() == 1 && items[0].status == ItemStatus::classifying) {
            items[0].status = ItemStatus::skipped;
            m_state->setQueuedItems(items);
        }
    });
    bool finished = false;
    // The item never reaches queued here, so the end of the classification is the only thing left
    // to wait for.
    QObject::connect(m_state.get(), &AppState::classificationFinished, m_state.get(), [&] { finished = true; });

    m_state->handleNewDownload(path, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return finished; }, 20000));
    ASSERT_NE(item(path), nullptr);
    EXPECT_EQ(item(path)->status, ItemStatus::skipped);
    // The next test shows that this file name is classified as a sound effect. The type staying
    // unknown means that the whole result was dropped, not just its status.
    EXPECT_EQ(item(path)->predictedType, AssetType::unknown);
}

TEST_F(AppStateTest, ResultKeepsTheDetectedSource) {
    startState();
    const QString path = writeFile(m_home.path() + "/incoming/ES_Door Creak 01.wav", wavBytes(200));
    m_state->handleNewDownload(path, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return item(path) && item(path)->status == ItemStatus::queued; }, 20000));
    // No origin is passed, so the source can only have been told from the file itself. The result
    // must add the type without wiping that source.
    EXPECT_EQ(item(path)->detectedSource, DetectedSource::epidemicSound);
    EXPECT_EQ(item(path)->predictedType, AssetType::sfx);
    EXPECT_EQ(item(path)->originalPrediction, AssetType::sfx);
}

TEST_F(AppStateTest, UnknownDownloadFromACloudDriveNeedsManualClassification) {
    startState();
    const QString path = writeFile(m_home.path() + "/incoming/notes.xyz", "plain text");
    // The host is written in mixed case because the match must not depend on case. The file's own
    // type says nothing, so the item needs the user's decision although its origin is known.
    m_state->handleNewDownload(path, QStringLiteral("https://DRIVE.Google.com/file/d/abc"));
    ASSERT_TRUE(waitFor([&] { return item(path) && item(path)->status == ItemStatus::queued; }, 20000));
    EXPECT_EQ(item(path)->predictedType, AssetType::unknown);
    EXPECT_TRUE(item(path)->isCloudDownload);
    EXPECT_TRUE(item(path)->needsManualClassification);
    EXPECT_FALSE(item(path)->previewPath.has_value());
}

TEST_F(AppStateTest, CloudStorageOriginsMatchByHostAndAnEmptyEntryMatchesNothing) {
    Config config = Config::defaultValue();
    config.cloudStorageWebsites.append("");         // an empty entry typed by the user
    config.cloudStorageWebsites.append("MyNAS.lan");  // typed entries keep matching anywhere
    storeConfig(config);
    startState();
    const struct {
        std::optional<QString> origin;
        bool isCloud;
    } cases[] = {
        {std::nullopt, false},
        {"https://www.DROPBOX.com/s/x", true},
        {"https://drive.google.com/file/d/abc", true},
        {"https://example.com/drive", false},
        {"https://www.pond5.com/item/1", false},
        {"https://notdropbox.com/s/x", false},
        {"https://dropbox.com.example.net/s/x", false},
        {"https://example.net/?next=https://www.dropbox.com/s/x", false},
        {"http://files.mynas.lan/share/a.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_state->isCloudStorageDownload(c.origin), c.isCloud) << c.origin.value_or("none").toStdString();
}

TEST_F(AppStateTest, ClearFinishedItemsKeepsWaitingAndFailedInOrder) {
    startState();
    m_state->setQueuedItems({itemWithStatus(ItemStatus::queued, "a"), itemWithStatus(ItemStatus::completed, "b"),
                             itemWithStatus(ItemStatus::failed, "c"), itemWithStatus(ItemStatus::skipped, "d"),
                             itemWithStatus(ItemStatus::processing, "e")});
    // Only completed and skipped entries go. The failed one stays, and so does the one in
    // processing, even though nobody has claimed it here.
    m_state->clearFinishedItems();
    QStringList left;
    for (const DownloadItem& i : m_state->queuedItems()) left.append(QFileInfo(i.path).fileName());
    EXPECT_EQ(left, (QStringList{"a", "c", "e"}));
}

TEST_F(AppStateTest, ClaimedItemsSurviveClearingUntilReleased) {
    const DownloadItem done = itemWithStatus(ItemStatus::completed, "done");
    const DownloadItem skipped = itemWithStatus(ItemStatus::skipped, "skipped");
    m_state->setQueuedItems({done, skipped});
    // A second claim of the same id is refused: another batch holds it.
    EXPECT_EQ(m_state->claimItems({skipped.id, skipped.id}), QList<QUuid>{skipped.id});
    EXPECT_TRUE(m_state->claimItems({skipped.id}).isEmpty());
    // Both items have a status that clearing removes. Only the claim makes the difference, so the
    // unclaimed one goes and the claimed one stays.
    m_state->clearFinishedItems();
    ASSERT_EQ(m_state->queuedItems().size(), 1);
    EXPECT_EQ(m_state->queuedItems()[0].id, skipped.id);
    // Releasing does not remove the entry by itself; it only lets the next clearing take it.
    m_state->releaseItem(skipped.id);
    m_state->clearFinishedItems();
    EXPECT_TRUE(m_state->queuedItems().isEmpty());
    // The entry has left the queue, yet its id can be claimed: a claim goes by id alone and is not
    // checked against the queue. It also shows that the release really ended the first claim.
    EXPECT_EQ(m_state->claimItems({skipped.id}), QList<QUuid>{skipped.id});
}

TEST_F(AppStateTest, QueueEditsFindTheEntryByIdAndAnnounceOnce) {
    const DownloadItem a = itemWithStatus(ItemStatus::queued, "a");
    const DownloadItem b = itemWithStatus(ItemStatus::queued, "b");
    const DownloadItem c = itemWithStatus(ItemStatus::queued, "c");
    m_state->setQueuedItems({a, b, c});
    // Setting the items causes an announcement of its own. It has to be delivered before the
    // counter is connected, or it would be counted as one of the edit's.
    drainQueuedCalls();
    int announced = 0;
    QObject::connect(m_state.get(), &AppState::queuedItemsChanged, m_state.get(), [&] { ++announced; });

    EXPECT_TRUE(m_state->updateQueuedItem(b.id, [](DownloadItem& item) {
        item.status = ItemStatus::failed;
        item.failureReason = QStringLiteral("why");
    }));
    ASSERT_TRUE(waitFor([&] { return announced > 0; }));
    // A second announcement would already be queued by now. Draining the loop lets it arrive
    // before the count is checked.
    drainQueuedCalls();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(m_state->queuedItems()[1].status, ItemStatus::failed);
    EXPECT_EQ(m_state->queuedItems()[1].failureReason, QStringLiteral("why"));
    // For an unknown id the edit must not run at all, so the callback itself reports a failure if
    // it is called.
    EXPECT_FALSE(m_state->updateQueuedItem(newUuid(), [](DownloadItem&) { ADD_FAILURE(); }));

    announced = 0;
    // The result counts the entries really removed: three ids are passed, one of them unknown,
    // which gives 2. Both removals share one announcement.
    EXPECT_EQ(m_state->removeQueuedItems({a.id, c.id, newUuid()}), 2);
    ASSERT_TRUE(waitFor([&] { return announced > 0; }));
    drainQueuedCalls();
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(m_state->queuedItems().size(), 1);
    EXPECT_EQ(m_state->queuedItems()[0].id, b.id);
}

TEST_F(AppStateTest, AChosenProjectStaysChosenThroughARefresh) {
    const QString root = m_home.path() + "/Projects";
    QDir().mkpath(root + "/Alpha");
    QDir().mkpath(root + "/Beta");
    Config config;
    config.projectRoots = {root};
    storeConfig(config);
    startState();
    auto refreshed = [&] {
        bool done = false;
        // The connection ends with this local object, so a refresh that ends after a timeout
        // cannot write to a flag that is gone, and a second call does not hear through the first
        // one's connection.
        QObject context;
        QObject::connect(m_state.get(), &AppState::projectListsRefreshed, &context, [&] { done = true; });
        m_state->refreshRecentProjects();
        return waitFor([&] { return done; });
    };
    ASSERT_TRUE(refreshed());
    const auto beta = std::find_if(m_state->allFolderProjects().cbegin(), m_state->allFolderProjects().cend(),
                                   [](const ProjectInfo& p) { return p.name == "Beta"; });
    ASSERT_NE(beta, m_state->allFolderProjects().cend());
    m_state->setActiveProject(*beta);

    ASSERT_TRUE(refreshed());  // every scan makes new records
    ASSERT_TRUE(m_state->activeProject());
    // The record is a new one after the scan, so the choice has to be carried over by something
    // that outlasts it. The path is what is compared.
    EXPECT_EQ(m_state->activeProject()->projectPath, root + "/Beta");
    EXPECT_EQ(m_state->preferredProject()->projectPath, root + "/Beta");
}

TEST_F(AppStateTest, PauseStopsAndResumesTheWatcher) {
    startState();
    ASSERT_TRUE(waitFor([&] { return m_watcher->isWatching(); }));
    m_state->togglePause();
    EXPECT_TRUE(m_state->isPaused());
    // Pausing takes effect within the call, so it is checked at once. Resuming is waited for,
    // because the watcher need not be running again when the call returns.
    EXPECT_FALSE(m_watcher->isWatching());
    m_state->togglePause();
    EXPECT_FALSE(m_state->isPaused());
    EXPECT_TRUE(waitFor([&] { return m_watcher->isWatching(); }));
}

TEST_F(AppStateTest, QuitClearsFinishedItemsAndEndsTheSessionWithinItsBound) {
    Config config = Config::defaultValue();
    config.analyticsEnabled = true;
    storeConfig(config);
    // Set before the start, so that the start can pass the bound on to the analytics.
    m_analyticsExitBoundMs = 700;
    QElapsedTimer starting;
    starting.start();
    startState();
    // What a start of the state takes here now: a busy machine stretches the quit's own work alike.
    const qint64 startMs = starting.elapsed();
    // A backend that never answers: the quit must still end within the bound.
    m_backend->setDefaultResponse(ScriptedResponse::stall());
    m_analytics->startSession();
    m_state->setQueuedItems({itemWithStatus(ItemStatus::completed, "done"), itemWithStatus(ItemStatus::queued, "wait"),
                             itemWithStatus(ItemStatus::skipped, "skip")});

    QElapsedTimer timer;
    timer.start();
    m_state->handleWillTerminate();
    // The limit is the bound, a fixed margin and the measured start time: a start of 300 ms allows
    // 700 + 1500 + 300 = 2500 ms. Waiting for the silent backend without a bound would go past it.
    EXPECT_LT(timer.elapsed(), m_analyticsExitBoundMs + 1500 + startMs);

    ASSERT_EQ(m_state->queuedItems().size(), 1);
    EXPECT_EQ(m_state->queuedItems()[0].status, ItemStatus::queued);
    ASSERT_TRUE(m_backend->waitForRequests(1));
    bool summarySent = false;
    // Other requests may have been sent as well, so all of them are searched instead of relying on
    // the summary being first or last.
    for (const RecordedRequest& request : m_backend->requests()) summarySent |= request.body.contains("session_summary");
    EXPECT_TRUE(summarySent);
    m_backend->releaseStalled(ScriptedResponse::drop());
}

TEST_F(AppStateTest, StartTurnsTheLocalModelOffInMemoryOnly) {
    Config config = Config::defaultValue();
    config.useMLXClassification = true;
    config.appLanguage = "nl";
    config.folderStructurePreset = FolderStructurePreset::flat;
    storeConfig(config);
    startState();
    EXPECT_FALSE(m_state->config().useMLXClassification);
    EXPECT_FALSE(m_state->snapshot()->useMLXClassification);
    // The file keeps the user's choice while the config in memory and the snapshot have it off.
    // Code that asks whether the model is in use must therefore ask the state and not the file.
    EXPECT_TRUE(storedConfig()->useMLXClassification);
    // The start also passes settings on outside the config file: the language goes to the user
    // defaults as a list of one, and the folder structure to the deploy config, which is read back
    // here from the support folder.
    EXPECT_EQ(UserDefaults::standard().stringList(AppState::kLanguagesKey), QStringList{"nl"});
    const auto deploy = SharedConfigReader::readDeployConfig(m_home.appSupport());
    ASSERT_TRUE(deploy.has_value());
    EXPECT_EQ(deploy->folderStructurePreset, FolderStructurePreset::flat);
}

TEST_F(AppStateTest, FirstStartResetsFolderSyncHashesOnce) {
    Config config = Config::defaultValue();
    for (int i = 0; i < 2; ++i) {
        FolderSync sync;
        sync.id = newUuid();
        sync.folderPath = m_home.path() + "/sync" + QString::number(i);
        sync.projectPath = "/p/P.prproj";
        sync.syncedFileHashes = {"k1", "k2"};
        config.folderSyncs.append(sync);
    }
    storeConfig(config);
    startState();
    for (const FolderSync& sync : m_state->config().folderSyncs) EXPECT_TRUE(sync.syncedFileHashes.isEmpty());
    const auto stored = storedConfig();
    ASSERT_TRUE(stored.has_value());
    // The two sync records themselves must survive; only their keys are emptied, in memory and in
    // the file alike. The flag checked below is what keeps a later start from doing it again.
    ASSERT_EQ(stored->folderSyncs.size(), 2);
    for (const FolderSync& sync : stored->folderSyncs) EXPECT_TRUE(sync.syncedFileHashes.isEmpty());
    EXPECT_TRUE(UserDefaults::standard().boolValue(AppState::kDidMigrateHashesKey));
}

TEST_F(AppStateTest, HashesStayOnceTheResetHasRun) {
    // Set before the start, as if the reset had run in an earlier one. Without the flag, the start
    // would empty the key stored below.
    UserDefaults::standard().set(AppState::kDidMigrateHashesKey, true);
    Config config = Config::defaultValue();
    FolderSync sync;
    sync.id = newUuid();
    sync.syncedFileHashes = {"k1"};
    config.folderSyncs.append(sync);
    storeConfig(config);
    startState();
    EXPECT_EQ(m_state->config().folderSyncs[0].syncedFileHashes, QSet<QString>{"k1"});
}

TEST_F(AppStateTest, EveryConfigChangeReplacesTheSnapshotAndUpdatesAreSaved) {
    startState();
    Config changed = m_state->config();
    changed.blacklistedWebsites = {"example.org"};
    m_state->setConfig(changed);
    // Readers on other threads see the change at once, before anything is saved.
    const QStringList seen = QtConcurrent::run([&] { return m_state->snapshot()->blacklistedWebsites; }).result();
    EXPECT_EQ(seen, QStringList{"example.org"});

    std::thread writer([&] { m_state->update([](Config& c) { c.customDownloadsFolder = QStringLiteral("/srv/in"); }); });
    writer.join();
    // The join shows only that update() has returned on the writer's thread. The change may still
    // have to be applied by this thread's event loop, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return m_state->config().customDownloadsFolder == QStringLiteral("/srv/in"); }));
    EXPECT_EQ(m_state->snapshot()->customDownloadsFolder, QStringLiteral("/srv/in"));
    const auto stored = storedConfig();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->customDownloadsFolder, QStringLiteral("/srv/in"));
    // This change was set earlier but never saved on its own. The update saves the whole config,
    // so it reaches the file together with the new folder.
    EXPECT_EQ(stored->blacklistedWebsites, QStringList{"example.org"});
}

TEST_F(AppStateTest, SaveRewritesTheDeployConfig) {
    startState();
    Config changed = m_state->config();
    changed.folderStructurePreset = FolderStructurePreset::flat;
    m_state->setConfig(changed);
    m_state->saveConfig();
    // Read with no wait or flush in between: the deploy config has to be rewritten by the time
    // saveConfig() returns.
    EXPECT_EQ(SharedConfigReader::readDeployConfig(m_home.appSupport())->folderStructurePreset,
              FolderStructurePreset::flat);
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::flat);
}

TEST_F(AppStateTest, ExistingLoginEntryTurnsTheSettingOn) {
    // The entry is there before the start and no setting is stored, so the entry decides. In the
    // next test the setting is on and the entry is missing. Either one is enough for both to end
    // up on.
    writeFile(autostartFolder() + "/kestrune.desktop", LoginItem::desktopEntry("/usr/bin/kestrune"));
    startState();
    EXPECT_TRUE(m_state->config().startAtLogin);
    EXPECT_TRUE(storedConfig()->startAtLogin);
}

TEST_F(AppStateTest, SettingOnWritesTheMissingLoginEntry) {
    Config config = Config::defaultValue();
    config.startAtLogin = true;
    storeConfig(config);
    startState();
    EXPECT_TRUE(QFileInfo::exists(autostartFolder() + "/kestrune.desktop"));
    EXPECT_TRUE(m_loginItem->isStartAtLoginEnabled());
}

TEST_F(AppStateTest, TakenPortIsTriedAgainUntilItIsFreeAndReportedOnce) {
    auto occupant = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port. The occupant then holds it, so the job server is
    // sure to find it taken on its first try.
    ASSERT_TRUE(occupant->listen(QHostAddress::LocalHost, 0));
    AppState::Services services;
    services.jobServerPort = occupant->serverPort();
    services.jobServerRetryMs = 200;
    testing::internal::CaptureStderr();
    startState(services);
    drainQueuedCalls();
    EXPECT_FALSE(m_jobServer->isRunning());
    EXPECT_TRUE(m_state->isJobServerUnavailable());
    // The program runs on meanwhile.
    m_state->togglePause();
    EXPECT_TRUE(m_state->isPaused());
    // At one try every 200 ms, 700 ms hold about three more failures. The single message counted
    // at the end shows that these are not reported again.
    waitFor([] { return false; }, 700);  // a few retries

    // Destroying the occupant closes its socket and frees the port. Nothing else prompts the
    // server, so it can only come up through the next retry.
    occupant.reset();
    ASSERT_TRUE(waitFor([&] { return m_jobServer->isRunning(); }, 2000));
    EXPECT_FALSE(m_state->isJobServerUnavailable());
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());
    // This counts the words in all that was captured, so a message about the later success that
    // contains them would fail the test too.
    EXPECT_EQ(errors.count("job server"), 1) << errors.toStdString();
}

TEST_F(AppStateTest, BurstOfSavesIsWrittenOncePerIntervalAndAtQuit) {
    startState();
    // Makes a real change with each call. A save that finds nothing changed leaves the file alone,
    // so repeating one value would not test the interval.
    const auto block = [&](const QString& site) {
        Config changed = m_state->config();
        changed.blacklistedWebsites = {site};
        m_state->setConfig(changed);
        m_state->saveConfig();
    };
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 50; ++i) block(QString::number(i));
    // A machine that stalled the burst for a whole interval rightly writes a later change at once.
    const bool quick = burst.elapsed() < AppState::kConfigSaveIntervalMs;
    // The first change is written at once; the rest wait for the interval and go out together.
    if (quick) EXPECT_EQ(storedConfig()->blacklistedWebsites, QStringList{"0"});
    QElapsedTimer clock;
    clock.start();
    // Of the values 0 to 49, only the first and the last need to reach the file: 0 is written at
    // once, and the save after the interval takes the config as it then is, which holds 49.
    ASSERT_TRUE(waitFor([&] { return storedConfig()->blacklistedWebsites == QStringList{"49"}; }, 2000));
    if (quick) EXPECT_GE(clock.elapsed() + burst.elapsed(), AppState::kConfigSaveIntervalMs - 100);

    // A save without a change leaves the file alone.
    const QString file = m_configManager->configURL();
    const QDateTime written = QFileInfo(file).lastModified();
    // Writing or replacing the file moves its metadata change time, even where the modification
    // time is set back. Checking both leaves no room for an unnoticed rewrite.
    const auto changeTime = [&] { return QFileInfo(file).fileTime(QFileDevice::FileMetadataChangeTime); };
    const QDateTime changedAt = changeTime();
    // Lets the interval after the last write run out first. The save below is then not held back,
    // so an unneeded write would happen and show.
    waitFor([] { return false; }, AppState::kConfigSaveIntervalMs + 50);
    m_state->saveConfig();
    waitFor([] { return false; }, AppState::kConfigSaveIntervalMs + 50);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    EXPECT_EQ(changeTime(), changedAt);

    // A change still waiting for its interval is written at quit.
    block("a");
    // The interval has run out again, so "a" is written at once. "b" follows within the new
    // interval and is still pending when the quit comes, which must write it without waiting.
    block("b");
    EXPECT_EQ(storedConfig()->blacklistedWebsites, QStringList{"a"});
    m_state->handleWillTerminate();
    EXPECT_EQ(storedConfig()->blacklistedWebsites, QStringList{"b"});
}

TEST_F(AppStateTest, FolderSyncStatusesArriveOnTheMainThread) {
    startState();
    ASSERT_TRUE(m_folderSyncWatcher->onStatusChange);
    const QUuid id = newUuid();
    // Called on the main thread itself, and still applied only on a later turn. A status reported
    // from a worker takes the same way, so the map is changed by the main thread alone.
    m_folderSyncWatcher->onStatusChange(id, FolderSyncStatus::completed(3));
    EXPECT_FALSE(m_state->folderSyncStatuses().contains(id)) << "applied one turn later, not inside the call";
    ASSERT_TRUE(waitFor([&] { return m_state->folderSyncStatuses().contains(id); }));
    EXPECT_EQ(m_state->folderSyncStatuses().value(id), FolderSyncStatus::completed(3));
}

// A download filed from another disk, the program killed once the copy stood under its name but
// before the download left Downloads: the next start finishes the move, and its history has it.
TEST_F(AppStateTest, AMoveCutOffBeforeItsSourceWentIsFinishedAtTheNextStartWithItsRecord) {
    // /dev/shm is usually a file system in memory. A rename cannot cross file systems, so the move
    // has to copy the file and then remove the source, which opens the gap this test cuts into.
    // Without a second file system there is no such gap, and the test is skipped.
    QTemporaryDir downloads("/dev/shm/kestrune-downloads-XXXXXX");
    const QString project = m_home.path() + "/Projects/Promo/03_Audio";
    ASSERT_TRUE(QDir().mkpath(project));
    if (!downloads.isValid() || deviceOf(downloads.path()) == deviceOf(project))
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the home's file system";
    DownloadItem item;
    item.id = newUuid();
    item.path = writeFile(downloads.path() + "/score.wav", wavBytes());
    item.predictedType = AssetType::music;
    item.targetPath = project + "/score.wav";
    const pid_t filing = ::fork();
    if (filing == 0) {
        // Ends the child with code 0 after the copy stands and before the source goes. _exit runs
        // no destructors or exit handlers, so the child ends as abruptly as a killed program and
        // leaves alone what it shares with the parent.
        CopiedSource::setBeforeRemovalForTesting([](const QString&) { ::_exit(0); });
        ::_exit(ItemMover::move(item.path, *item.targetPath, ProcessingHistoryManager::placementNote(item, now())) ? 2 : 1);
    }
    // Codes 1 and 2 mean that the move returned, with or without success, and the hook never
    // fired. Only an empty text stands for the cut at the right place.
    const std::string ended = endOfChild(filing);
    ASSERT_TRUE(ended.empty()) << "not cut where it should be: " << ended;
    ASSERT_TRUE(QFileInfo::exists(item.path) && QFileInfo::exists(*item.targetPath));

    // Nothing in this process has told the history about the move. The record expected below can
    // only come from what the child left on disk, for which the placement note was passed along
    // with the move.
    startState();
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(item.path); })) << "the download stayed in Downloads";
    EXPECT_EQ(readFile(*item.targetPath), wavBytes());
    // Waited for on its own, because the source can be gone before the record is in the history.
    // Exactly one record means that the move was finished and not filed a second time.
    ASSERT_TRUE(waitFor([&] { return m_history->records().size() == 1; }));
    EXPECT_EQ(m_history->records().first().destinationPath, item.targetPath);
    EXPECT_EQ(m_history->records().first().status, ItemStatus::completed);
}

}  // namespace
}  // namespace kestrune::test
