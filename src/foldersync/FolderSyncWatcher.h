#pragma once

#include "core/FolderSyncRecords.h"
#include "core/SettingsSource.h"
#include "foldersync/FileKey.h"
#include "platform/VolumeMonitor.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kestrune {

class FileEventStream;
class JobServer;
struct JobRequest;

// Turns media files that appear in the folders of enabled folder syncs into import jobs, each file
// once per key. One recursive inotify stream per watched sync, filtered on its own thread; the
// reports of a sync are collected on the main thread and taken as one batch once the sync has been
// quiet for a while. A file is queued only once its size holds still between two looks, so a copy
// still running is never sent half-written. Full passes walk the folder off the main thread.
// Statuses go to onStatusChange, always on the main thread. Main thread only.
class FolderSyncWatcher : public QObject {
    Q_OBJECT
public:
    using StatusHandler = std::function<void(const QUuid& syncId, const FolderSyncStatus& status)>;

    struct Timings {
        int batchDelayMs = 2000;      // quiet time after a sync's last report before its batch
        int stableLookMs = 1000;      // two looks at a file's size at least this far apart
        int changedRecheckMs = 2000;  // a file that changed between looks is looked at again then
    };
    struct Options {
        std::shared_ptr<SettingsSource> settings;  // read when a batch is due; null: the shared one
        JobServer* jobServer = nullptr;            // null: the shared job server
        Timings timings;
        VolumeMonitorOptions mountTable;           // where a lost folder's return is noticed
    };

    static constexpr char kOpenFolderError[] = "Kon map niet openen";

    // The lower-case extensions that are imported.
    static const QSet<QString>& allowedExtensions();

    static FolderSyncWatcher& shared();
    static void setSharedSettingsSource(std::shared_ptr<SettingsSource> settings);

    explicit FolderSyncWatcher(Options options, QObject* parent = nullptr);
    ~FolderSyncWatcher() override;  // stops every stream

    StatusHandler onStatusChange;

    // Nothing for a disabled sync; else a fresh stream (known keys kept) and a full pass.
    void startWatching(const FolderSync& sync);
    // The stream only: known keys, pending files and a due batch stay.
    void stopWatching(const QUuid& syncId);
    void restartSync(const FolderSync& sync);
    // Forgets the sync's known keys and queues its whole folder again; `done` when the pass ended.
    void forceFullSync(const FolderSync& sync, std::function<void()> done = {});
    bool isWatching(const QUuid& syncId) const;
    void stopAll();

    // The keys known for a sync in this process.
    QSet<QString> knownKeys(const QUuid& syncId) const { return m_processedFiles.value(syncId); }

    struct Look;

private:
    struct Pending {
        QString path;
        std::optional<FileStamp> lastLook;  // none: not readable by its path
    };
    struct Pass;
    struct Watch {
        std::shared_ptr<FileEventStream> stream;
        quint64 generation = 0;  // tells a late report of a replaced stream from the current one's
    };

    void startStream(const FolderSync& sync);
    void rootLost(const QUuid& syncId, quint64 generation);
    void markLost(const QUuid& syncId);
    void mountTableChanged();
    void queueFilesForBatch(const QUuid& syncId, const QList<Pending>& files, int delayMs);
    void processPendingBatch(const QUuid& syncId);
    void finishBatch(const QUuid& syncId, const FolderSync& sync, const QList<Look>& looks);
    void performInitialSync(const FolderSync& sync, std::function<void()> done);
    void secondLook(const std::shared_ptr<Pass>& pass);
    void continuePass(const std::shared_ptr<Pass>& pass);
    void finishPass(const std::shared_ptr<Pass>& pass);
    // Test and insert; true when the key was new. An undecodable path is kept out with a note.
    bool takeNew(const QUuid& syncId, const Look& look);
    void repend(const QUuid& syncId, const Look& look);
    void submitJob(const FolderSync& sync, const QStringList& files, const QStringList& keys);
    void report(const QUuid& syncId, const FolderSyncStatus& status);
    SettingsSource* settings() const;

    Options m_options;
    QHash<QUuid, Watch> m_streams;
    quint64 m_streamGeneration = 0;
    QHash<QUuid, QSet<QString>> m_processedFiles;
    QHash<QUuid, QList<Pending>> m_pendingFiles;
    QHash<QUuid, QTimer*> m_batchTimers;
    QSet<QUuid> m_lostRoots;
    VolumeMonitor* m_volumes = nullptr;
};

// The bin a sync's files go to: its bin root, or the folder's name when that is empty.
QString folderSyncBin(const FolderSync& sync);

}  // namespace kestrune
