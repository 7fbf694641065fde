#pragma once

#include "foldersync/FolderSyncWatcher.h"

#include "core/JsonValues.h"
#include "jobserver/JobServer.h"

#include "support/MemorySettings.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kestrune::test {

// A watcher over folders in a temporary folder, handing its jobs to a job server of its own.
class FolderSyncWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        JobServer::Dependencies dependencies;
        dependencies.clock = [] { return 0.0; };
        server = std::make_unique<JobServer>(dependencies);
    }

    void makeWatcher(FolderSyncWatcher::Timings timings = {150, 100, 150},
                     std::function<FileWriters(const QString&)> writers = {}) {
        FolderSyncWatcher::Options options;
        options.settings = settings;
        options.jobServer = server.get();
        options.timings = timings;
        options.writers = std::move(writers);
        options.mountTable = mountTable;
        watcher = std::make_unique<FolderSyncWatcher>(options);
        watcher->onStatusChange = [this](const QUuid& id, const FolderSyncStatus& status) {
            statuses.append({id, status});
        };
    }

    FolderSync addSync(const QString& folder, const QString& binRoot = {},
                       const QString& project = QStringLiteral("/work/Promo.prproj")) {
        FolderSync sync;
        sync.id = newUuid();
        sync.folderPath = folder;
        sync.projectPath = project;
        sync.premiereBinRoot = binRoot;
        settings->update([sync](Config& config) { config.folderSyncs.append(sync); });
        return sync;
    }

    // Starts watching and waits until the first full pass has ended.
    void start(const FolderSync& sync) {
        const qsizetype before = completedCount(sync.id);
        watcher->startWatching(sync);
        ASSERT_TRUE(waitFor([&] { return completedCount(sync.id) > before; }));
    }

    // dir/Footage, watched, its first full pass over.
    FolderSync watchFootage() {
        const QString root = dir.path() + "/Footage";
        QDir().mkpath(root);
        const FolderSync sync = addSync(root);
        start(sync);
        return sync;
    }

    // Passes and batches that came to an end, with or without new files, or failed.
    qsizetype completedCount(const QUuid& id) const {
        return std::count_if(statuses.begin(), statuses.end(), [&](const auto& entry) {
            return entry.first == id && (entry.second.kind == FolderSyncStatus::Kind::completed ||
                                         entry.second.kind == FolderSyncStatus::Kind::error);
        });
    }

    QList<JobRequest> jobs() const {
        QList<JobRequest> all = server->pendingJobs().values();
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
        return all;
    }

    // The jobs that carry `path`.
    QList<JobRequest> jobsWith(const QString& path) const {
        QList<JobRequest> out;
        for (const JobRequest& job : jobs())
            if (job.files.contains(path)) out.append(job);
        return out;
    }

    // Lets the watcher's timers run out: what has not happened by then does not happen.
    void quietPeriod(int ms = 600) { waitFor([] { return false; }, ms); }

    static QStringList names(const QStringList& paths) {
        QStringList out;
        for (const QString& path : paths) out << path.mid(path.lastIndexOf('/') + 1);
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::unique_ptr<JobServer> server;
    VolumeMonitorOptions mountTable;
    std::unique_ptr<FolderSyncWatcher> watcher;
    QList<QPair<QUuid, FolderSyncStatus>> statuses;
};

}  // namespace kestrune::test
