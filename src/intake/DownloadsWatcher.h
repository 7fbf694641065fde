#pragma once

#include "core/Config.h"
#include "core/SettingsSource.h"
#include "intake/CloudZipMerger.h"
#include "intake/StockMetadataCache.h"
#include "intake/UnwatchedFolder.h"
#include "platform/FileEventStream.h"
#include "platform/FileSystem.h"
#include "platform/ProgramThreads.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

namespace kestrune {

class UnfinishedFilings;

// Notices downloads in the Downloads folder (and a video downloader's output folder), waits until
// each one is complete, decides whether it belongs to us, extracts archives and merges split cloud
// archives, and hands each accepted item to onNewFile on the main thread.
//
// Events are filtered on the streams' threads; the completion checks are timers on a thread of
// their own whose work runs on a pool; archives are extracted on a second pool. The path sets are
// guarded by one lock.
class DownloadsWatcher : public QObject {
    Q_OBJECT
public:
    // Completion checks: first look after the event, re-check of the size, extra wait for
    // archives, and the wait before starting over while a download still grows.
    struct Intervals {
        int firstCheckMs = 500;
        int recheckMs = 1000;
        int archiveRecheckMs = 3000;
        int retryMs = 2000;
        // A handed-over item that left is given this long to turn up under another name before
        // it counts as gone (the two halves of a rename may come apart).
        int departureMs = 1000;
    };

    static constexpr int kEditorCheckMaxAgeMs = 1000;

    struct Options {
        Intervals intervals;
        QString downloadsFolder;                    // empty: the user's Downloads folder
        std::function<QString()> archiveFolder;     // where archives go; default: the user's Downloads folder
        std::shared_ptr<SettingsSource> settings;   // null: the default settings
        std::function<bool()> isEditorRunning;      // default: NLEChecker::shared()
        // An answer of isEditorRunning is reused this long: it reads the whole process list, and a
        // burst of downloads would otherwise read it once per file.
        int editorCheckMaxAgeMs = kEditorCheckMaxAgeMs;
        StockMetadataCache* stockCache = nullptr;   // default: the shared cache
        CloudZipMerger* merger = nullptr;           // default: the shared merger
        // A download from a stock site was accepted; gets the matched site as configured.
        // Default: the analytics event and the session's download counter.
        std::function<void(const QString& site)> onStockSiteDownload;
        // The watched folders are looked at this often: one that cannot be watched is tried again,
        // one whose path came to name another folder is watched anew there.
        int watchRetryMs = kWatchRetryMs;
        // Test hook: an errno to fail the watch of a watched folder with (an unreadable folder's
        // EACCES, for tests that run as root), or 0.
        std::function<int(const QString& folder)> watchFault;
    };
    static constexpr int kWatchRetryMs = 1000;

    // `handOver`: the item's entry in the list of hand-overs kept through a cut (null: none kept),
    // which the receiver lets go once the item is offered.
    using NewFileHandler =
        std::function<void(const QString& path, const std::optional<QString>& originURL, const QUuid& handOver)>;
    using ItemMovedHandler = std::function<void(const QString& oldPath, const std::optional<QString>& newPath)>;

    static DownloadsWatcher& shared();
    // The settings the shared watcher reads; set before its first use.
    static void setSharedSettingsSource(std::shared_ptr<SettingsSource> settings);
    // Test hook: the shared watcher's Options::watchFault; set before its first use.
    static void setSharedWatchFault(std::function<int(const QString& folder)> fault);

    explicit DownloadsWatcher(Options options);
    ~DownloadsWatcher() override;

    static const QSet<QString>& allowedExtensions();

    // Receives every handed-over item (file or folder) with its origin; always on the main thread.
    NewFileHandler onNewFile;
    // Where each download is kept from the moment it is seen until the receiver has offered it (or
    // it is turned away), so that a cut (a kill, or a quit that ended its checks or whose hand-over
    // the main thread never took) leaves it to the next start: checked again when its checks had
    // not passed; an archive as the archive until its folder is in place, then as the folder. Set
    // before start(); none: nothing is kept.
    void keepHandOversIn(UnfinishedFilings* filings) { m_handOvers = filings; }
    // A handed-over item (the same file or folder: device and inode) was renamed or moved within
    // the watched folder (newPath), or left it, was deleted or is no download any more (none).
    // Always on the main thread, in the order it happened.
    ItemMovedHandler onItemMoved;

    // start/stop/pause and the folder operations belong to the main thread. While another program
    // owns the user's folders (FolderOwnership) the streams only note the names of what arrives,
    // and nothing is looked at, until offerNoted().
    void start();
    // What arrived while another program owned the folders is looked at now, each once, as if it
    // had just arrived, except `offeredElsewhere` (the last program's list, which the start offers
    // again by itself); from here on the streams act as ever.
    void offerNoted(const QSet<QString>& offeredElsewhere);
    // Ends both streams. The video-downloader folder is remembered, so start() watches it again.
    void stop();
    // The quit: the streams and the timer thread end and no new check starts; the checks under
    // way are given until `deadline`. False when one was still running then (it is abandoned).
    bool endWork(QDeadlineTimer deadline);
    void updateDownloadsFolder(const QString& folder);
    void loadCustomFolderIfNeeded(const Config& config);
    // Watches folder when it is an existing folder; otherwise the video-downloader stream stays off.
    void startYoutube4KWatcher(const QString& folder);
    // Lets the merger hand idle groups to this watcher.
    void setupCloudZipMergerCallback();

    QString downloadsFolder() const { return m_downloadsFolder; }
    std::optional<QString> youtube4KFolder() const { return m_youtube4KFolder; }
    bool isWatching() const { return m_stream != nullptr; }
    bool isWatchingYoutube4K() const { return m_youtube4KStream != nullptr; }

    // ---- watch status (main thread) ----
    // The folders this watcher is to watch (while started) and cannot watch now, with why: each
    // is tried again until it can be (a disk connected, a folder made, access given), and a folder
    // lost while watched (deleted, its disk unplugged) is tried again so. A folder may be a link:
    // it is watched at what its path names now, and watched anew, under its lock, when the path
    // comes to name another folder (a link re-pointed or replaced, a mount over it or away), said
    // meanwhile as such. What the folder held when it was found is its baseline: what arrives
    // after is offered, whatever its times, and what lay there is not. Every watch is set and
    // listed off the main thread (a folder's first watch at start() too, unsaid until it is set).
    UnwatchedFolders unwatchedFolders() const;

    // Test hook: both streams behave as if the kernel's event queue overflowed.
    void simulateOverflow();

    // The hand-off of an accepted item: marked known and given to onNewFile on the main thread.
    // Any thread; the start also hands over again what a cut left unfiled.
    void processFile(const QString& path, const std::optional<QString>& originURL);
    // Where a download a cut left was: still in its checks (and vouched for then: taken whatever
    // its origin once complete), or on the video downloader's road.
    struct LeftBehind {
        bool inItsChecks = false;
        bool fromVideoDownloader = false;
        bool vouched = false;
    };
    // A download a cut left before it was offered, handed over again as it would have been: one
    // still in its checks is checked again from the start, an archive is extracted first. Any thread.
    void offerAgain(const QString& path, const std::optional<QString>& originURL, LeftBehind left);

    // The download at `path` was filed but stays where it lay (its disk would not let it go): that
    // item (device and inode) is never offered again, whatever its name comes and goes. Any thread.
    void leftFiled(const QString& path);

    // What this program is about to make inside a watched folder (the folders a filing makes in a
    // project kept there, and the item it files), told by path before each is made, and again for
    // each not made after all: what it makes there is never offered as a download. A later download
    // at such a path, once the program's own item has gone from it, is new. Any thread.
    Unzipper::FolderClaim ownWork();

    // Whether the path was handed over or set aside, and its entry is still there.
    bool isKnown(const QString& path) const;
    bool isProcessing(const QString& path) const;

    // The origin address in an attribute value. A plain value is the address itself (trimmed; a
    // "blob:" prefix dropped; only web addresses count). A quarantine-style value ("0081;time;
    // agent;address") gives its first field holding a web address, up to the first white space.
    static std::optional<QString> originFromAttribute(const QString& value);

signals:
    // unwatchedFolders() changed: a folder could not be watched, or is watched again.
    void watchStatusChanged();

private:
    enum class Road { downloads, youtube4K };

    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;  // 0: nothing
        bool operator==(const FileId&) const = default;
        friend size_t qHash(const FileId& id, size_t seed = 0) noexcept { return qHashMulti(seed, id.device, id.inode); }
    };
    static FileId idOf(const FileStatus& status) { return {status.device, status.inode}; }
    // What the watcher follows by identity: the items it handed over, and the cloud parts held
    // for a merge (with their group's base name).
    struct Followed {
        FileId id;
        QString cloudGroup;  // empty: a handed-over item
    };
    struct Departure {
        QString path;
        QString leftAs;  // the path whose leaving took it: its own, or a folder above it
        Followed followed;
        quint64 serial = 0;
    };

    void handleEvents(const QList<FileEvent>& events, Road road);
    // While the folders are another program's: keeps the names of what arrived, once each; false
    // when the events are to be acted on.
    bool noteWhileNotOwner(const QList<FileEvent>& events, Road road);
    // The name and kind tests of the road's first filter, which need no state.
    bool passesFirstFilter(const QString& path, const FileStatus& status, Road road) const;
    // What was followed at or below `path` has left it: moved away, it counts as gone unless it
    // turns up again; deleted, it is gone (returned, the items among it).
    QStringList departLocked(const QString& path, bool deleted);
    // Follows what arrived at `path` when it is (or holds) a followed entry that left; true when
    // the arrival itself was one. `listed`: found by listing a folder, not seen arriving.
    bool followArrival(const QString& path, Road road, bool listed);
    void settleDepartures(quint64 upTo);
    void announceMove(const QString& oldPath, const std::optional<QString>& newPath);
    void setAsidePlaceholder(const QString& path, Road road);
    void checkWrittenPlaceholder(const QString& path, Road road);
    // A path is known only while its entry is there: it and the paths below it are forgotten when it
    // leaves, and when another file (another inode) has taken the name.
    void rememberLocked(const QString& path);
    void forgetLocked(const QString& path);
    void releaseCloudPartLocked(const QString& path);
    bool isKnownLocked(const QString& path, std::uint64_t inode);
    void checkFile(const QString& path);
    void checkYoutube4KFile(const QString& path);
    void prepareMediaLibraries();
    bool isExtractingZipFolder(const QString& path) const;
    void setAsideFolderLocked(const QString& folder);
    // Below a folder that was handed over or set aside (or, asked so, whose check is under way).
    bool isInsideTakenFolderLocked(const QString& path, bool orBeingChecked) const;

    void verifySize(const QString& path, Road road);
    void recheckSize(const QString& path, Road road, qint64 firstSize);
    void recheckArchive(const QString& path, qint64 size);
    void sizeIsStable(const QString& path, Road road, qint64 size, bool isRegularFile);
    void continueAfterStabilityCheck(const QString& path);
    void checkQuarantineAndProcess(const QString& path);
    bool takeAsStemsFolder(const QString& folder);
    // Whether anything below the folder is new: not an item handed over (or held for a merge).
    bool holdsNewContent(const QString& folder) const;
    // The download's own address, then the page it came from; the first is handed over with it.
    QStringList getOriginURLs(const QString& path) const;
    bool shouldProcessFile(const QString& path, const QStringList& originURLs);
    bool isEditorRunning();
    void release(const QString& path);
    // `recorded`: the item's entry, when it was kept before (null: kept now).
    void handOver(const QString& path, const std::optional<QString>& originURL, QUuid recorded = {});
    // Keeps an accepted item in the hand-over list; its entry (null when none is kept).
    QUuid keepHandOver(const QString& path, const std::optional<QString>& originURL);
    // A download's checks begin (kept in the list from now on), end without a hand-over (let go),
    // or pass: the entry kept since it was seen, now accepted, or a new one.
    void beginCheckLocked(const QString& path);
    void endCheckLocked(const QString& path);
    QUuid acceptLocked(const QString& path, const std::optional<QString>& originURL);
    // Notes on the download's entry that an editor runs or the browser told of it.
    void noteVouched(const QString& path);
    void letGoHandOver(const QUuid& entry);

    void extractZipAndProcess(const QString& archive, const std::optional<QString>& originURL);
    void extractArchive(const QString& archive, const std::optional<QString>& originURL, const QUuid& entry);
    void mergeAndProcessGoogleDriveGroup(const QString& baseName, const std::optional<QString>& originURL);
    Unzipper::FolderClaim knownFolderClaim(std::shared_ptr<QSet<QString>> addedByClaim);

    void after(int ms, std::function<void()> work);
    // A stream on the road's folder, watched and listed but not delivering yet (deliver() once it
    // is the road's), or none with the road's error. On the looks' thread: it waits on the disk.
    struct Made {
        std::shared_ptr<FileEventStream> stream;
        int error = 0;
    };
    Made makeStream(const QString& folder, Road road, quint64 generation, std::optional<QSet<QString>> baseline);
    // Ends a stream that was the road's without waiting for its thread on the main thread.
    void retire(std::shared_ptr<FileEventStream>& stream);
    void watchLost(Road road, quint64 generation);
    // A look at what the folders' paths name now (taking their locks), on a worker, one at a time;
    // a road whose folder is not watched where its path leads is watched anew there by the look.
    struct Looked {
        Road road = Road::downloads;
        QString folder;
        quint64 generation = 0;  // of the road's stream when the look began
        std::optional<FolderIdentity> watched;  // what the road's stream watched then
        bool hadStream = false;
        std::optional<FolderIdentity> identity;  // what the path names now
        Made made;                               // the new stream, when one was made
        quint64 madeGeneration = 0;
        bool anew = false;  // the road's stream was found on another folder than the path names
    };
    void lookAt(Looked& folder);
    void lookAtFolders();
    void lookedAt(QList<Looked> looked);
    // Both roads' streams end (their status unsaid until updateWatchStatus()).
    void endStreams();
    void updateWatchStatus();

    Options m_options;
    QString m_downloadsFolder;
    std::optional<QString> m_youtube4KFolder;  // remembered across stop() and start()
    std::shared_ptr<FileEventStream> m_stream;
    std::shared_ptr<FileEventStream> m_youtube4KStream;
    // Watch status: whether start() was called (and no stop() since), each road's last failure
    // (0: none; ESTALE: its folder's lock is not held yet, or it is being watched anew; -1: its
    // first watch is being set), and each road's stream generation, so that a loss reported late
    // by an earlier stream, or a look begun before a change, is not taken for the present one's.
    bool m_started = false;
    int m_watchError[2] = {0, 0};
    quint64 m_streamGeneration[2] = {0, 0};
    std::atomic<quint64> m_lastGeneration{0};
    // What a folder held when a look found it and could not watch it (the looks' thread only):
    // its watch, once set, offers what is not in it.
    struct Found {
        QString folder;
        FolderIdentity identity;
        QSet<QString> entries;
    };
    std::optional<Found> m_found[2];
    bool m_lookAgain = false;
    UnwatchedFolders m_unwatched;
    QTimer* m_folderLook = nullptr;
    bool m_looking = false;

    mutable QMutex m_lock;
    QHash<QString, std::uint64_t> m_knownFiles;  // path -> inode; 0 until an entry claimed ahead exists
    QSet<QString> m_processingFiles;
    QHash<QString, QUuid> m_seenEntries;  // the list entries of those in processing, by path
    QSet<QString> m_vouched;              // offered again in their checks, vouched for by the last run
    QSet<FileId> m_shownBefore;           // handed over, then moved out of the watched folder
    QSet<FileId> m_leftFiled;             // filed, but left where they lay (leftFiled())
    QSet<QString> m_extractingZips;
    // Parts of split cloud archives held for a merge, by group base name: held in processing until
    // their group's merge ends or their file leaves.
    QHash<QString, QSet<QString>> m_cloudParts;
    QHash<QString, QUuid> m_cloudPartEntries;  // their hand-over entries, by path
    QHash<QString, Followed> m_followed;  // by their present path
    QList<Departure> m_departures;        // waiting to turn up again, oldest first
    quint64 m_lastDeparture = 0;
    // Empty files let go as placeholders: one that is written and closed later is checked again.
    QSet<QString> m_emptyFiles;
    // Arrivals noted while another program owned the folders, in order, once each.
    bool m_noting = false;
    QList<std::pair<QString, Road>> m_noted;
    QSet<QString> m_notedPaths;

    QMutex m_editorCheckLock;  // one process-list read at a time; the others take its answer
    QElapsedTimer m_editorCheckedAt;
    bool m_editorWasRunning = false;

    UnfinishedFilings* m_handOvers = nullptr;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_mediaLibrariesRequested{false};
    QThread* m_timerThread = nullptr;
    QObject* m_timers = nullptr;  // lives on m_timerThread
    ProgramThreadPool m_checkPool;
    ProgramThreadPool m_archivePool;
    ProgramThreadPool m_lookPool;  // the looks at the watched folders: one thread, made at once and kept
};

}  // namespace kestrune
