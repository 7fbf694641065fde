/*
 * Edits the folder presets in the config and loads preset folders into a project, one load at a
 * time. A request is appended to m_loads; runNextLoad takes the oldest, has its jobs built on a
 * worker and passes them to the job server back on this object's thread. The end of each load
 * starts the next, with m_loadRunning keeping two from overlapping.
 */
#include "app/AppState.h"

#include "core/JsonValues.h"
#include "foldersync/LoadFolderJobs.h"
#include "jobserver/JobServer.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrune {

struct AppState::PendingLoad {
    LoadFolderPreset preset;
    QPointer<QObject> context;
    // A QPointer is null both when no context was given and when it has been destroyed; this flag
    // tells the two apart, so onDone is skipped only in the second case.
    bool hasContext = false;
    std::function<void()> onDone;
};

void AppState::addLoadFolderPreset(const QString& folderPath, const QString& displayName,
                                   const std::optional<QString>& premiereBinPath) {
    LoadFolderPreset preset;
    preset.id = newUuid();
    preset.folderPath = folderPath;
    preset.displayName = displayName;
    preset.premiereBinPath = premiereBinPath;
    preset.createdAt = now();
    editConfig([&preset](Config& config) { config.loadFolderPresets.append(preset); });
    saveConfig();
}

void AppState::updateLoadFolderPreset(const QUuid& presetId, const QString& displayName,
                                      const std::optional<QString>& premiereBinPath) {
    const auto& presets = m_config.loadFolderPresets;
    const auto it = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == presetId; });
    if (it == presets.end()) return;
    // The edit gets a position, not the iterator, which belongs to the read-only view of the list:
    // a match on the third preset gives 2.
    const qsizetype index = it - presets.begin();
    editConfig([index, displayName, premiereBinPath](Config& config) {
        config.loadFolderPresets[index].displayName = displayName;
        config.loadFolderPresets[index].premiereBinPath = premiereBinPath;
    });
    saveConfig();
}

void AppState::removeLoadFolderPreset(const QUuid& presetId) {
    editConfig([presetId](Config& config) {
        config.loadFolderPresets.removeIf([presetId](const LoadFolderPreset& p) { return p.id == presetId; });
    });
    saveConfig();
}

void AppState::loadFolderIntoProject(const LoadFolderPreset& preset, QObject* context, std::function<void()> onDone) {
    auto load = std::make_shared<PendingLoad>();
    load->preset = preset;
    load->context = context;
    load->hasContext = context != nullptr;
    load->onDone = std::move(onDone);
    m_loads.append(load);
    runNextLoad();
}

void AppState::runNextLoad() {
    if (m_loadRunning || m_loads.isEmpty()) return;
    const std::shared_ptr<PendingLoad> load = m_loads.takeFirst();
    m_loadRunning = true;
    // The flag is cleared before onDone, so a load requested inside the callback starts at once;
    // the runNextLoad after it then finds the flag set and returns. The captured shared pointer
    // keeps the load alive after it has left the queue.
    const auto finish = [this, load] {
        m_loadRunning = false;
        if (load->onDone && (!load->hasContext || load->context)) load->onDone();
        runNextLoad();
    };
    // Chosen when the load's turn comes, not when it was requested, so a queued load goes to the
    // project preferred by then.
    const std::optional<ProjectInfo> project = preferredProject();
    if (!project) {
        QTimer::singleShot(0, this, finish);  // the caller hears of the end later, always
        return;
    }
    // The walk runs on a worker; the jobs are filed here, in group order, on a later turn.
    auto* watcher = new QFutureWatcher<std::optional<QList<JobRequest>>>(this);
    // Connected before setFuture, so that even a walk that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, finish] {
        // Deleted later because this handler runs inside the watcher's own signal. A result
        // without jobs files nothing, yet finish still runs and the queue moves on.
        watcher->deleteLater();
        if (const auto& jobs = watcher->result())
            for (const JobRequest& job : *jobs) m_jobServer->addJob(job);
        finish();
    });
    watcher->setFuture(QtConcurrent::run(
        [preset = load->preset, path = project->projectPath] { return LoadFolderJobs::build(preset, path); }));
}

}  // namespace kestrune
