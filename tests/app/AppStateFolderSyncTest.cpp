/*
 * Drives folder syncs through the application state and checks that each change shows in the
 * places that must agree: the saved config, the status map and the jobs waiting on the job server.
 * Files found in a synced folder become jobs. The test then plays the editor with a heartbeat, a
 * fetch and a posted result, and only the files that result names are stored as synced. The work
 * runs asynchronously, so the tests wait for a condition before they read jobs, and flush the
 * pending save before they read the config file.
 */
#include "AppStateFixture.h"

#include "core/JobRequest.h"
#include "foldersync/FileKey.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>

namespace kestrune::test {
namespace {

class AppStateFolderSyncTest : public AppStateFixture {
protected:
    // Saves are coalesced; the file as it stands once the pending write is done.
    std::optional<Config> flushedConfig() {
        m_state->flushConfigSave();
        return storedConfig();
    }
    QString footage() {
        const QString folder = m_home.path() + "/Media/Footage";
        QDir().mkpath(folder);
        return folder;
    }
    QList<JobRequest> jobs(NLEType type = NLEType::premiere) const {
        QList<JobRequest> all =
            (type == NLEType::premiere ? m_jobServer->pendingJobs() : m_jobServer->resolvePendingJobs()).values();
        // The values come out of a keyed container, whose order need not follow the filing order.
        // Sorting by creation time is what lets a test read jobs()[1] as the second batch.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
        return all;
    }
    // An empty optional means the map has no entry at all, which is what a sync that is switched
    // off or removed must show; it is not the same as idle.
    std::optional<FolderSyncStatus> status(const QUuid& id) const {
        const auto& all = m_state->folderSyncStatuses();
        return all.contains(id) ? std::optional(all.value(id)) : std::nullopt;
    }
    bool completed(const QUuid& id) const {
        const auto s = status(id);
        return s && s->kind == FolderSyncStatus::Kind::completed;
    }
    // The condition never holds, so this runs the event loop for the full time. It gives a job
    // that should not come the chance to show itself.
    void quietPeriod(int ms = 500) { waitFor([] { return false; }, ms); }
    QByteArray storedBytes() { return (m_state->flushConfigSave(), readFile(m_configManager->configURL())); }

    // Builds the answer an editor posts. A file left out of the imported list is not named as
    // failed either, so it simply stays unconfirmed.
    static QByteArray resultBody(const JobRequest& job, const QStringList& imported) {
        Json files = Json::array();
        for (const QString& file : imported) files.push_back(file.toStdString());
        const Json body = {{"jobId", uuidToString(job.id).toStdString()}, {"success", true}, {"importedFiles", files},
                          {"failedFiles", Json::array()}};
        return QByteArray::fromStdString(body.dump());
    }
};

TEST_F(AppStateFolderSyncTest, OperationsKeepRecordStreamAndStatusInStep) {
    startState();
    const QString folder = footage();
    for (const char* name : {"a.mov", "b.wav", "c.mp4"}) writeFile(folder + "/" + name, "media");

    QSignalSpy saves(m_state.get(), &AppState::configSaved);
    const QUuid id = m_state->addFolderSync(folder, "/work/Promo.prproj", "");
    EXPECT_EQ(saves.count(), 1);
    ASSERT_TRUE(flushedConfig());
    ASSERT_EQ(flushedConfig()->folderSyncs.size(), 1);
    EXPECT_TRUE(flushedConfig()->folderSyncs[0].isEnabled);
    // A key is stored only after an editor reports the import. This test posts no result, so
    // queued files alone must not fill the set.
    EXPECT_TRUE(flushedConfig()->folderSyncs[0].syncedFileHashes.isEmpty());
    EXPECT_EQ(status(id), FolderSyncStatus::idle());
    ASSERT_TRUE(waitFor([&] { return completed(id); }));
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs()[0].files.size(), 3);

    m_state->toggleFolderSync(id);
    EXPECT_FALSE(m_folderSyncWatcher->isWatching(id));
    EXPECT_FALSE(status(id));
    EXPECT_FALSE(flushedConfig()->folderSyncs[0].isEnabled);
    writeFile(folder + "/d.mov", "new while off");
    m_state->toggleFolderSync(id);
    EXPECT_EQ(status(id), FolderSyncStatus::idle());
    EXPECT_TRUE(m_folderSyncWatcher->isWatching(id));
    ASSERT_TRUE(waitFor([&] { return completed(id); }));
    ASSERT_EQ(jobs().size(), 2);
    // No editor confirmed a, b and c, yet switching the sync off and on in one run does not queue
    // them again. Only d.mov, written while it was off, is new.
    EXPECT_EQ(jobs()[1].files, QStringList{folder + "/d.mov"}) << "known keys are skipped";

    m_state->updateFolderSyncBinRoot(id, "Selects");
    EXPECT_EQ(flushedConfig()->folderSyncs[0].premiereBinRoot, "Selects");
    writeFile(folder + "/e.mov", "after the bin change");
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 3; }));
    EXPECT_EQ(jobs()[2].premiereBinPath, "Selects") << "the next batch reads the current record";

    m_state->toggleFolderSync(id);  // off again: a forced pass still runs
    m_state->forceFolderSync(id);
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 4; }));
    // A forced pass takes the whole folder, a to e, although each of the five files was in an
    // earlier job.
    EXPECT_EQ(jobs()[3].files.size(), 5);
    EXPECT_FALSE(m_folderSyncWatcher->isWatching(id));

    // Reading the bytes flushes first. A write still pending from the calls above would otherwise
    // land later and look like a change made for the unknown id.
    const QByteArray before = storedBytes();
    saves.clear();
    const QUuid unknown = newUuid();
    m_state->toggleFolderSync(unknown);
    m_state->updateFolderSyncBinRoot(unknown, "x");
    m_state->forceFolderSync(unknown);
    m_state->updateFolderSyncProject(unknown, "/x.prproj");
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(storedBytes(), before);
}

TEST_F(AppStateFolderSyncTest, OnlyUnconfirmedFilesAreQueuedAgainAfterARestart) {
    startState();
    const QString folder = footage();
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) writeFile(folder + "/" + name, "media");
    const QString project = m_home.path() + "/Promo.prproj";
    const QUuid id = m_state->addFolderSync(folder, project, "");
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 1; }));

    ASSERT_EQ(premiereHeartbeat(project), 200);
    const auto handed = jobRequestFromJsonBytes(get("/jobs/next"));
    ASSERT_TRUE(handed.ok());
    QStringList imported = handed.value().files;
    // The order of files inside a job is not relied on. Once sorted, c.mov is last, and dropping
    // it leaves the two confirmed files awaited below.
    imported.sort();
    imported.removeLast();  // c.mov never confirmed
    ASSERT_EQ(post("/jobs/" + uuidToString(handed.value().id) + "/result", resultBody(handed.value(), imported)), 200);
    ASSERT_TRUE(waitFor([&] { return flushedConfig() && flushedConfig()->folderSyncs[0].syncedFileHashes.size() == 2; }));
    EXPECT_TRUE(flushedConfig()->folderSyncs[0].lastSyncDate);

    // Ends the first run by hand and builds a second one over the same home folder, so the new
    // state knows only what the first one saved. The framework's own TearDown then ends the second
    // run.
    TearDown();
    SetUp();
    startState();
    ASSERT_TRUE(waitFor([&] { return completed(id); }));
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs()[0].files, QStringList{folder + "/c.mov"});
}

TEST_F(AppStateFolderSyncTest, AResolveSyncFilesItsJobsForResolve) {
    startState();
    const QString folder = footage();
    writeFile(folder + "/a.mov", "media");
    // No editor type is passed. The project path alone decides that the job goes to the Resolve
    // queue, and the Premiere queue must stay empty.
    const QUuid id = m_state->addFolderSync(folder, "/resolve-project/Spring", "");
    ASSERT_TRUE(waitFor([&] { return completed(id); }));
    EXPECT_TRUE(jobs(NLEType::premiere).isEmpty());
    ASSERT_EQ(jobs(NLEType::resolve).size(), 1);

    ASSERT_EQ(resolveHeartbeat("/resolve-project/Spring", m_home.path()), 200);
    const auto handed = jobRequestFromJsonBytes(get("/resolve/jobs/next"));
    ASSERT_TRUE(handed.ok());
    EXPECT_EQ(handed.value().nleType, NLEType::resolve);
    ASSERT_EQ(post("/resolve/jobs/" + uuidToString(handed.value().id) + "/result",
                   resultBody(handed.value(), handed.value().files)),
              200);
    ASSERT_TRUE(waitFor([&] { return flushedConfig() && !flushedConfig()->folderSyncs[0].syncedFileHashes.isEmpty(); }));
    EXPECT_EQ(flushedConfig()->folderSyncs[0].syncedFileHashes, QSet<QString>{fileKey(folder + "/a.mov")});
}

TEST_F(AppStateFolderSyncTest, RemovingASyncStopsItAndSavesOnce) {
    startState();
    const QString folder = footage();
    // Both syncs watch the same folder, which is still empty, so their first passes complete
    // without filing a job and late.mov is the only file that can cause one.
    const QUuid keep = m_state->addFolderSync(folder, "/work/Other.prproj", "");
    const QUuid id = m_state->addFolderSync(folder, "/work/Promo.prproj", "");
    ASSERT_TRUE(waitFor([&] { return completed(id) && completed(keep); }));
    writeFile(folder + "/late.mov", "due in a batch");
    QSignalSpy saves(m_state.get(), &AppState::configSaved);
    m_state->removeFolderSync(id);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(m_folderSyncWatcher->isWatching(id));
    EXPECT_FALSE(status(id));
    ASSERT_EQ(flushedConfig()->folderSyncs.size(), 1);
    EXPECT_EQ(flushedConfig()->folderSyncs[0].id, keep);
    // The job of the sync that was kept shows that the batch for late.mov has come due. The quiet
    // period then leaves room for a second job, so a count of 1 means the removal took effect.
    ASSERT_TRUE(waitFor([&] { return jobs().size() == 1; }));
    quietPeriod();
    ASSERT_EQ(jobs().size(), 1) << "the removed sync's due batch imports nothing";
    EXPECT_EQ(jobs()[0].syncId, keep);
}

}  // namespace
}  // namespace kestrune::test
