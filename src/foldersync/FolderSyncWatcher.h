#pragma once

#include "core/FolderSyncRecords.h"
#include "core/SettingsSource.h"
#include "foldersync/FileKey.h"
#include "platform/FileSystem.h"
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
// quiet for a while. A file is queued only once it is finished, so a copy still running is never
// sent half-written: its size and modification time hold still between two looks, and no process
// has it open for writing. Where no one can say whether it has a writer (another user's file: the
// kernel gives its lease to the owner only), what the stream counted of its handles decides: a file
// written and not closed since, or closed while other handles it saw opened stay open, waits; a
// link or a file named once written, no writer seen, is judged by its looks; any other (found
// already there, renamed in, let go after writes) may still have a writer the stream could not see
// and is done once it held still for a quiet period. While files wait the status says so. Full
// passes walk the folder off the main thread. A watched folder that goes away is reported as
// missing and watched again once it is back.
// Statuses go to onStatusChange, always on the main thread. Main thread only.
class FolderSyncWatcher : public QObject {
    Q_OBJECT
public:
    using StatusHandler = std::function<void(const QUuid& syncId, const FolderSyncStatus& status)>;
    using WritersCheck = std::function<FileWriters(const QString& path)>;

    struct Timings {
        int batchDelayMs = 2000;      // quiet time after a sync's last report before its batch
        int stableLookMs = 1000;      // two looks at a file's size at least this far apart
        int changedRecheckMs = 2000;  // a file that changed between looks is looked at again then
        int quietMs = 30000;          // unchanged this long, a file whose writers are unknown is done
        int lostRecheckMs = 2000;     // how often a missing folder is looked for
        // A file closed for writing while other handles the stream saw opened stay open waits this
        // long for them: the kernel folds closes made in the same instant, so a count can stay up.
        int openHandlesMs = 600000;
    };
    struct Options {
        std::shared_ptr<SettingsSource> settings;  // read when a batch is due; null: the shared one
        JobServer* jobServer = nullptr;            // null: the shared job server
        Timings timings;
        VolumeMonitorOptions mountTable;           // where a lost folder's return is noticed
        WritersCheck writers;  // whether a file is open for writing; null: asked of the kernel
    };

    // The lower-case extensions that are imported.
    static const QSet<QString>& allowedExtensions();

    static FolderSyncWatcher& shared();
    static void setSharedSettingsSource(std::shared_ptr<SettingsSource> settings);

    explicit FolderSyncWatcher(Options options, QObject* parent = nullptr);
    ~FolderSyncWatcher() override;  // stops every stream

    StatusHandler onStatusChange;

    // Nothing for a disabled sync; else a stream (known keys kept) and a full pass. A stream
    // already running on the same folder goes on, so what it saw of the files' writers holds.
    void startWatching(const FolderSync& sync);
    // The stream only: known keys, pending files and a due batch stay.
    void stopWatching(const QUuid& syncId);
    void restartSync(const FolderSync& sync);
    // Forgets the sync's known keys and queues its whole folder again as it is on disk; a file seen
    // written and not closed still waits for its close. `done` when the pass ended.
    void forceFullSync(const FolderSync& sync, std::function<void()> done = {});
    bool isWatching(const QUuid& syncId) const;
    // Test hook: the sync's stream behaves as if the kernel's event queue overflowed now.
    void simulateOverflow(const QUuid& syncId);
    void stopAll();

    // The keys known for a sync in this process.
    QSet<QString> knownKeys(const QUuid& syncId) const { return m_processedFiles.value(syncId); }

    struct Look;

private:
    struct Pending {
        QString path;
        std::optional<FileStamp> lastLook;  // none: not readable by its path
        bool closeSeen = false;             // reported closed for writing: a writer was seen
        bool appearedWhole = false;         // linked or created while watched, not listed
        std::optional<qint64> stableSinceMs = std::nullopt;  // since when its stamp held still, writers unknown
    };
    enum class Verdict { take, wait, drop };
    // What a report of the stream says of a file's writers.
    // `forgotten`: the stream lost count (its queue overflowed); no writer it saw is known any more.
    enum class Hold { writing, handlesOpen, letGo, forgotten };
    // A file the stream saw written and not let go: a writer holds it, or since `closedAtMs` it
    // was closed for writing while other handles stayed open.
    struct Held {
        std::optional<qint64> closedAtMs;
    };
    struct Pass;
    struct Watch {
        std::shared_ptr<FileEventStream> stream;
        quint64 generation = 0;  // tells a late report of a replaced stream from the current one's
    };

    void startStream(const FolderSync& sync);
    void streamReport(const QUuid& syncId, const QList<QPair<QString, Hold>>& holds, const QList<Pending>& taken);
    void rootLost(const QUuid& syncId, quint64 generation);
    void markLost(const QUuid& syncId);
    void recheckLost();
    void queueFilesForBatch(const QUuid& syncId, const QList<Pending>& files, int delayMs);
    void processPendingBatch(const QUuid& syncId);
    void finishBatch(const QUuid& syncId, const FolderSync& sync, const QStringList& files, const QStringList& keys);
    void performInitialSync(const FolderSync& sync, std::function<void()> done);
    void secondLook(const std::shared_ptr<Pass>& pass);
    void continuePass(const std::shared_ptr<Pass>& pass);
    void finishPass(const std::shared_ptr<Pass>& pass);
    // Whether a look shows a finished file; `entry` is what was known of it before.
    Verdict judge(const QUuid& syncId, const Look& look, Pending& entry);
    // Judges, then tests and inserts; true when a new finished file is to be sent.
    bool takeFinished(const QUuid& syncId, const Look& look, Pending entry);
    // Test and insert; true when the key was new. An undecodable path is kept out with a note.
    bool takeNew(const QUuid& syncId, const Look& look);
    void repend(const QUuid& syncId, const Pending& entry);
    void submitJob(const FolderSync& sync, const QStringList& files, const QStringList& keys);
    void report(const QUuid& syncId, const FolderSyncStatus& status);
    // Says which files wait for their writer, or that none waits any more.
    void reportWaiting(const QUuid& syncId);
    SettingsSource* settings() const;

    Options m_options;
    QHash<QUuid, Watch> m_streams;
    quint64 m_streamGeneration = 0;
    QHash<QUuid, QSet<QString>> m_processedFiles;
    QHash<QUuid, QList<Pending>> m_pendingFiles;
    QHash<QUuid, QTimer*> m_batchTimers;
    // Per sync, files the stream saw written and not yet let go.
    QHash<QUuid, QHash<QString, Held>> m_heldFiles;
    // Per sync, files judged not finished yet, and the waiting status last shown for them.
    QHash<QUuid, QSet<QString>> m_waitingFiles;
    QHash<QUuid, FolderSyncStatus> m_waitingShown;
    QSet<QUuid> m_lostRoots;
    VolumeMonitor* m_volumes = nullptr;
    QTimer* m_lostTimer = nullptr;
};

// The bin a sync's files go to: its bin root, or the folder's name when that is empty.
QString folderSyncBin(const FolderSync& sync);

}  // namespace kestrune
