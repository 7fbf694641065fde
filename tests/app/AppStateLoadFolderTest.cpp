/*
 * Checks the presets that load a whole folder into the active project, from the stored preset to
 * the jobs filed for Premiere or Resolve. A load runs in the background and reports its end
 * through a callback tied to a context object; if that object is gone the callback is dropped, but
 * the load itself goes on. The tests let the first project refresh end before they choose a
 * project, and count jobs only after a load has ended.
 */
#include "AppStateFixture.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace kestrune::test {
namespace {

class AppStateLoadFolderTest : public AppStateFixture {
protected:
    // Saves are coalesced; the file as it stands once the pending write is done.
    std::optional<Config> flushedConfig() {
        m_state->flushConfigSave();
        return storedConfig();
    }
    // Starts the state and lets its first project refresh end: it sets the active project.
    void start() {
        // The spy must exist before the start, or a refresh that ends quickly would go unseen.
        // Without the wait, that refresh could replace the project a test sets with prefer().
        QSignalSpy refreshed(m_state.get(), &AppState::projectListsRefreshed);
        startState();
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    }
    void prefer(const QString& projectPath) {
        ProjectInfo project;
        project.id = newUuid();
        project.name = QStringLiteral("Promo");
        project.projectPath = projectPath;
        m_state->setActiveProject(project);
    }
    LoadFolderPreset addPreset(const QString& folder, const std::optional<QString>& bin = std::nullopt) {
        m_state->addLoadFolderPreset(folder, QStringLiteral("Shoot"), bin);
        // A new preset goes to the end of the list, so the last entry is the one just added, with
        // the id the state gave it.
        return m_state->config().loadFolderPresets.last();
    }
    // Loads and waits for the end; true when onDone ran.
    bool load(const LoadFolderPreset& preset) {
        bool done = false;
        // Declared after the flag and so destroyed before it: if the wait times out, the callback
        // is dropped and cannot write to a flag that no longer exists.
        QObject context;
        m_state->loadFolderIntoProject(preset, &context, [&] { done = true; });
        return waitFor([&] { return done; });
    }
    // Counts both queues, so a job filed for the wrong editor is noticed too.
    qsizetype jobCount() const { return m_jobServer->pendingJobs().size() + m_jobServer->resolvePendingJobs().size(); }
};

TEST_F(AppStateLoadFolderTest, NothingToLoadEndsSilently) {
    start();
    const QString folder = m_home.path() + "/Shoot";
    writeFile(folder + "/a.mov", "x");
    QDir().mkpath(m_home.path() + "/Empty");
    prefer("/work/Promo.prproj");
    // A missing folder, a path that is a file and an empty folder: each load must still call back,
    // or the caller would wait forever. The count of 0 at the end covers these three and the load
    // without a project.
    for (const QString& path : {m_home.path() + "/Missing", folder + "/a.mov", m_home.path() + "/Empty"}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(load(addPreset(path)));
    }
    m_state->setActiveProject(std::nullopt);
    EXPECT_TRUE(load(addPreset(folder))) << "no project known";
    EXPECT_EQ(jobCount(), 0);
}

TEST_F(AppStateLoadFolderTest, AResolveProjectGetsResolveJobsAndEachLoadFilesAFullSet) {
    start();
    const QString folder = m_home.path() + "/Shoot";
    writeFile(folder + "/a.mov", "x");
    writeFile(folder + "/Day 1/b.mov", "x");
    prefer("/resolve-project/Spring");
    const LoadFolderPreset preset = addPreset(folder);
    ASSERT_TRUE(load(preset));
    ASSERT_TRUE(load(preset));
    EXPECT_TRUE(m_jobServer->pendingJobs().isEmpty());
    const auto jobs = m_jobServer->resolvePendingJobs();
    // Each folder that holds files gives one job, here Shoot and Day 1. Two loads of two jobs make
    // 4, so the second load is not reduced by what the first one filed.
    EXPECT_EQ(jobs.size(), 4) << "two complete sets, each job under its own id";
}

TEST_F(AppStateLoadFolderTest, ALoadOutlivesItsViewAndLoadsRunInStartOrder) {
    start();
    const QString big = m_home.path() + "/Big";
    for (int folder = 0; folder < 20; ++folder) {
        const QString sub = big + QStringLiteral("/f%1").arg(folder, 2, 10, QChar('0'));
        QDir().mkpath(sub);
        // Opening for writing creates the empty file, and the temporary closes it at the end of
        // the statement. Twenty folders of 1000 files keep the first load busy while its view goes
        // away.
        for (int i = 0; i < 1000; ++i) QFile(sub + QStringLiteral("/c%1.mov").arg(i)).open(QIODevice::WriteOnly);
    }
    const QString small = m_home.path() + "/Small";
    writeFile(small + "/a.mov", "x");
    prefer("/work/Promo.prproj");

    QStringList ended;
    auto view = std::make_unique<QObject>();
    m_state->loadFolderIntoProject(addPreset(big), view.get(), [&] { ended << "big"; });
    QObject other;
    m_state->loadFolderIntoProject(addPreset(small), &other, [&] { ended << "small"; });
    view.reset();  // the tab was switched mid-load
    // The big load can no longer report its end. Since loads run in start order, the end of the
    // small one shows that the big one is done and its jobs can be counted.
    ASSERT_TRUE(waitFor([&] { return ended.contains("small"); }, 20000));
    EXPECT_EQ(ended, QStringList{"small"}) << "nothing reaches the view that is gone";
    const auto jobs = m_jobServer->pendingJobs();
    // One job for each of the 20 subfolders and one for Small make 21, with 20 * 1000 + 1 = 20001
    // files: the load whose view is gone still filed everything.
    EXPECT_EQ(jobs.size(), 21);
    qsizetype files = 0;
    for (const JobRequest& job : jobs) files += job.files.size();
    EXPECT_EQ(files, 20001);
}

TEST_F(AppStateLoadFolderTest, EditingAndRemovingPresetsSaveAtOnce) {
    start();
    const LoadFolderPreset first = addPreset("/media/editor/A", QStringLiteral("Footage/B-roll"));
    const LoadFolderPreset second = addPreset("/media/editor/B");
    addPreset("/media/editor/A");  // the same folder again is kept
    ASSERT_EQ(flushedConfig()->loadFolderPresets.size(), 3);

    QSignalSpy saves(m_state.get(), &AppState::configSaved);
    m_state->updateLoadFolderPreset(first.id, "Renamed", std::nullopt);
    EXPECT_EQ(saves.count(), 1);
    const QByteArray stored = (m_state->flushConfigSave(), readFile(m_configManager->configURL()));
    const Json json = Json::parse(stored.toStdString());
    // The raw JSON is read to see that the key itself is gone. Passing no bin clears the old one,
    // Footage/B-roll, instead of keeping it.
    EXPECT_FALSE(json["loadFolderPresets"][0].contains("premiereBinPath"));
    const LoadFolderPreset edited = flushedConfig()->loadFolderPresets[0];
    EXPECT_EQ(edited.id, first.id);
    EXPECT_EQ(edited.folderPath, first.folderPath);
    EXPECT_EQ(edited.createdAt, first.createdAt);
    EXPECT_EQ(edited.displayName, "Renamed");

    m_state->updateLoadFolderPreset(newUuid(), "x", std::nullopt);
    EXPECT_EQ(saves.count(), 1) << "an unknown id saves nothing";

    m_state->removeLoadFolderPreset(second.id);
    // One save for the rename and one for the removal; the update with an unknown id in between
    // added none.
    EXPECT_EQ(saves.count(), 2);
    ASSERT_EQ(flushedConfig()->loadFolderPresets.size(), 2);
    EXPECT_EQ(flushedConfig()->loadFolderPresets[0].id, first.id);
}

}  // namespace
}  // namespace kestrune::test
