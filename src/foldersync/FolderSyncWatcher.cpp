#include "foldersync/FolderSyncWatcher.h"

#include "core/JobRequest.h"
#include "core/JsonValues.h"
#include "core/NLEType.h"
#include "foldersync/FolderWalk.h"
#include "jobserver/JobServer.h"
#include "platform/FileEventStream.h"
#include "platform/MainThread.h"
#include "projects/FolderRoles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrune {

namespace {

QMutex g_sharedSettingsLock;
std::shared_ptr<SettingsSource> g_sharedSettings;

// The main thread gives a pass this long per turn of the event loop before it lets others run.
constexpr qint64 kSliceMs = 8;

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Below a folder the system or a network disk fills by itself (a NAS's "@eaDir" thumbnails).
bool insideSystemFolder(const QString& path) {
    const QList<QStringView> parts = QStringView(path).split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.cbegin(), parts.cend() - std::min<qsizetype>(1, parts.size()),
                       [](QStringView part) { return folder_roles::isSystemFolderName(part.toString()); });
}

bool hasAllowedExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    return FolderSyncWatcher::allowedExtensions().contains(name.mid(dot + 1).toLower());
}

// A file that exists and is not a folder (links followed): its stamp, from one stat.
std::optional<FileStamp> lookAtFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

// The second look at a file: whether it held still since the previous one, and who writes it.
struct FolderSyncWatcher::Look {
    enum class Outcome { stable, changed, dropped, undecodable };
    QString path;
    Outcome outcome = Outcome::dropped;
    FileStamp stamp;
    QString key;                                // stable and undecodable files
    FileWriters writers = FileWriters::unknown;  // stable files
};

// One full pass over a folder, carried across turns of the event loop.
struct FolderSyncWatcher::Pass {
    FolderSync sync;
    std::function<void()> done;
    QList<WalkedFile> files;
    QList<Look> looks;
    qsizetype index = 0;
    QStringList newFiles;
    QStringList newKeys;
};

namespace {

// Runs `work` on the thread pool, then `done` with its result on the main thread unless `receiver`
// is gone by then. (A continuation with a context object that dies first aborts in Qt 6.4.)
template <typename Work, typename Done>
void inBackground(QObject* receiver, Work work, Done done) {
    QtConcurrent::run([receiver = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)] {
        auto result = work();
        postToMainThread(receiver, [done, result = std::move(result)] { done(result); });
    });
}

FolderSyncWatcher::Look lookAgain(const QString& path, const std::optional<FileStamp>& previous, bool decodable,
                                  const FolderSyncWatcher::WritersCheck& writers) {
    using Look = FolderSyncWatcher::Look;
    Look look;
    look.path = path;
    if (!decodable || !pathTravelsUnchanged(path)) {
        look.outcome = Look::Outcome::undecodable;
        // By its lossy name: a walk and an event see it with different stamps, yet it is one file.
        look.key = path;
        return look;
    }
    const auto now = lookAtFile(path);
    // Empty or gone: nothing to import yet; writing it later brings it back by its own event.
    if (!now || now->size == 0) return look;
    look.stamp = *now;
    // Size alone misses a file reserved first and filled afterwards; its mtime moves with every write.
    if (previous && *previous == *now) {
        look.outcome = Look::Outcome::stable;
        look.key = fileKey(path, *now);
        look.writers = writers ? writers(path) : FileSystem::writers(path);
    } else {
        look.outcome = Look::Outcome::changed;
    }
    return look;
}

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

}  // namespace

const QSet<QString>& FolderSyncWatcher::allowedExtensions() {
    static const QSet<QString> extensions{
        "wav", "mp3",  "aiff",  "aif", "flac", "ogg", "m4a", "aac", "mp4",    "mov",   "m4v",  "mxf",
        "jpg", "jpeg", "png",   "webp", "tiff", "tif", "gif", "mogrt", "aep", "prproj", "drp", "fcpxml",
        "motion", "fbx", "obj", "glb", "gltf", "blend", "c4d", "cube", "3dl", "otf",    "ttf"};
    return extensions;
}

FolderSyncWatcher& FolderSyncWatcher::shared() {
    static FolderSyncWatcher* instance = [] {
        QMutexLocker lock(&g_sharedSettingsLock);
        Options options;
        options.settings = g_sharedSettings;
        return new FolderSyncWatcher(std::move(options));
    }();
    return *instance;
}

void FolderSyncWatcher::setSharedSettingsSource(std::shared_ptr<SettingsSource> settings) {
    QMutexLocker lock(&g_sharedSettingsLock);
    g_sharedSettings = std::move(settings);
}

FolderSyncWatcher::FolderSyncWatcher(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    if (!m_options.jobServer) m_options.jobServer = &JobServer::shared();
    m_volumes = new VolumeMonitor(m_options.mountTable, this);
    connect(m_volumes, &VolumeMonitor::mountTableChanged, this, &FolderSyncWatcher::recheckLost);
    // A folder deleted and made again, or mounted again, comes back without a change of mounts.
    m_lostTimer = new QTimer(this);
    m_lostTimer->setInterval(m_options.timings.lostRecheckMs);
    connect(m_lostTimer, &QTimer::timeout, this, &FolderSyncWatcher::recheckLost);
}

FolderSyncWatcher::~FolderSyncWatcher() { stopAll(); }

SettingsSource* FolderSyncWatcher::settings() const {
    if (m_options.settings) return m_options.settings.get();
    QMutexLocker lock(&g_sharedSettingsLock);
    return g_sharedSettings.get();
}

QString folderSyncBin(const FolderSync& sync) {
    if (!sync.premiereBinRoot.isEmpty()) return sync.premiereBinRoot;
    QString folder = sync.folderPath;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return lastComponent(folder);
}

// ---- streams ---------------------------------------------------------------------------------

void FolderSyncWatcher::startWatching(const FolderSync& sync) {
    if (!sync.isEnabled) return;
    // A stream already on the same folder goes on (a sync edited mid-copy): what it counted of the
    // files' handles still holds, and a new stream would not see the handles opened before it.
    const auto running = m_streams.constFind(sync.id);
    const bool keepStream = running != m_streams.constEnd() &&
                            running->stream->folder() == FileEventStream::watchedFolder(sync.folderPath);
    if (!keepStream) stopWatching(sync.id);
    if (!m_processedFiles.contains(sync.id)) m_processedFiles.insert(sync.id, sync.syncedFileHashes);
    if (!keepStream) startStream(sync);
    QMetaObject::invokeMethod(this, [this, sync] { performInitialSync(sync, {}); }, Qt::QueuedConnection);
}

void FolderSyncWatcher::stopWatching(const QUuid& syncId) {
    m_lostRoots.remove(syncId);
    if (const Watch watch = m_streams.take(syncId); watch.stream) watch.stream->stop();
    // Without a stream no close is seen: such files are judged by looks and writers again.
    m_heldFiles.remove(syncId);
    if (m_lostRoots.isEmpty()) {
        m_volumes->stop();
        m_lostTimer->stop();
    }
}

void FolderSyncWatcher::restartSync(const FolderSync& sync) {
    if (sync.isEnabled) startWatching(sync);
    else stopWatching(sync.id);
}

bool FolderSyncWatcher::isWatching(const QUuid& syncId) const { return m_streams.contains(syncId); }

void FolderSyncWatcher::simulateOverflow(const QUuid& syncId) {
    if (const auto it = m_streams.constFind(syncId); it != m_streams.cend()) it->stream->simulateOverflow();
}

void FolderSyncWatcher::stopAll() {
    for (const Watch& watch : std::as_const(m_streams)) watch.stream->stop();
    m_streams.clear();
    m_heldFiles.clear();
    m_lostRoots.clear();
    m_volumes->stop();
    m_lostTimer->stop();
}

void FolderSyncWatcher::startStream(const FolderSync& sync) {
    const QUuid syncId = sync.id;
    const QString root = sync.folderPath;
    const quint64 generation = ++m_streamGeneration;
    const QPointer<QObject> self(this);
    FileEventStream::Options options;
    options.recursive = true;
    options.reportMovedIn = true;  // a card dump moved in is new files, not only a new folder
    options.reportWrites = true;   // a file written, by anyone, is not finished before its handles are let go
    options.onError = [self, syncId, root, generation](int error, const QString& path) {
        if (error == ENOENT && path == root) {
            postToMainThread(self, [self, syncId, generation] {
                static_cast<FolderSyncWatcher*>(self.data())->rootLost(syncId, generation);
            });
            return;
        }
        std::fprintf(stderr, "Kestrune: cannot watch %s (%s); files added there wait for the next full pass\n",
                     qPrintable(path), std::strerror(error));
    };
    auto handler = [self, syncId, root](const QList<FileEvent>& events) {
        // On the stream's thread: names and a stat only, nothing shared.
        QList<Pending> taken;
        QList<QPair<QString, Hold>> holds;  // in event order
        for (const FileEvent& event : events) {
            if (event.has(FileEvent::rescanned) && event.has(FileEvent::isDirectory) && event.path == root) {
                // What it said of writers is void: the files it held settle by the quiet period.
                holds.append({event.path, Hold::forgotten});
                continue;
            }
            const bool appeared = event.has(FileEvent::created) || event.has(FileEvent::renamed);
            const bool closed = event.has(FileEvent::modified) || event.has(FileEvent::writerClosed);
            const bool written = event.has(FileEvent::written);
            if (!appeared && !closed && !written && !event.has(FileEvent::removed)) continue;
            const QString name = lastComponent(event.path);
            if (name.startsWith(u'.') || !hasAllowedExtension(name) || insideSystemFolder(event.path)) continue;
            if (event.has(FileEvent::removed)) {
                holds.append({event.path, Hold::letGo});
                continue;
            }
            if (written) {
                holds.append({event.path, Hold::writing});
                continue;
            }
            if (!pathTravelsUnchanged(event.path)) {  // cannot be looked at by this name
                taken.append({event.path, std::nullopt});
                continue;
            }
            const auto stamp = lookAtFile(event.path);
            if (!stamp) {  // a folder, or the old name of a move
                holds.append({event.path, Hold::letGo});
                continue;
            }
            // A link or a file named once written (O_TMPFILE) appears whole, and a file created to
            // be written is written next. A listed or rescanned file may have been written unseen,
            // and a renamed one may have been opened unseen (before it came in, or together with a
            // handle the stream counted), so neither is whole.
            if (closed) holds.append({event.path, event.has(FileEvent::modified) ? Hold::letGo : Hold::handlesOpen});
            Pending entry{event.path, stamp, closed};
            entry.appearedWhole = event.has(FileEvent::created) && !event.has(FileEvent::listed) &&
                                  !event.has(FileEvent::rescanned);
            taken.append(entry);
        }
        if (taken.isEmpty() && holds.isEmpty()) return;
        postToMainThread(self, [self, syncId, holds, taken] {
            static_cast<FolderSyncWatcher*>(self.data())->streamReport(syncId, holds, taken);
        });
    };
    auto stream = std::make_shared<FileEventStream>(root, std::move(handler), std::move(options));
    const int error = stream->start();
    if (error != 0) {
        // Not there (an unmounted disk): watched once the mount table brings it back.
        if (error == ENOENT || error == ENOTDIR) markLost(syncId);
        return;
    }
    m_streams.insert(syncId, {stream, generation});
}

void FolderSyncWatcher::streamReport(const QUuid& syncId, const QList<QPair<QString, Hold>>& holds,
                                     const QList<Pending>& taken) {
    if (!m_streams.contains(syncId)) return;  // stopped meanwhile: its closes go unseen
    QHash<QString, Held>& held = m_heldFiles[syncId];
    for (const auto& [path, hold] : holds) {
        switch (hold) {
        case Hold::writing: held.insert(path, Held{}); break;
        case Hold::handlesOpen: held.insert(path, Held{monotonicMs()}); break;
        case Hold::letGo: held.remove(path); break;
        case Hold::forgotten: held.clear(); break;
        }
    }
    if (!taken.isEmpty()) queueFilesForBatch(syncId, taken, m_options.timings.batchDelayMs);
}

void FolderSyncWatcher::rootLost(const QUuid& syncId, quint64 generation) {
    const auto it = m_streams.constFind(syncId);
    if (it == m_streams.constEnd() || it->generation != generation) return;  // already replaced
    const auto stream = it->stream;
    m_streams.remove(syncId);
    m_heldFiles.remove(syncId);
    stream->stop();
    markLost(syncId);
    // The row says so while nothing can be imported.
    report(syncId, FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable));
}

void FolderSyncWatcher::markLost(const QUuid& syncId) {
    m_lostRoots.insert(syncId);
    if (!m_volumes->isStarted()) m_volumes->start();
    if (!m_lostTimer->isActive()) m_lostTimer->start();
}

void FolderSyncWatcher::recheckLost() {
    SettingsSource* source = settings();
    const auto config = source ? source->snapshot() : nullptr;
    const QSet<QUuid> lost = m_lostRoots;
    for (const QUuid& syncId : lost) {
        const FolderSync* record = nullptr;
        if (config) {
            for (const FolderSync& sync : config->folderSyncs)
                if (sync.id == syncId) record = &sync;
        }
        if (!record || !record->isEnabled) {
            m_lostRoots.remove(syncId);
            continue;
        }
        if (QFileInfo(record->folderPath).isDir()) restartSync(*record);
    }
    if (m_lostRoots.isEmpty()) {
        m_volumes->stop();
        m_lostTimer->stop();
    }
}

// ---- batches ---------------------------------------------------------------------------------

void FolderSyncWatcher::queueFilesForBatch(const QUuid& syncId, const QList<Pending>& files, int delayMs) {
    m_pendingFiles[syncId].append(files);
    QTimer*& timer = m_batchTimers[syncId];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, syncId] { processPendingBatch(syncId); });
    }
    timer->start(delayMs);
}

void FolderSyncWatcher::processPendingBatch(const QUuid& syncId) {
    const QList<Pending> pending = m_pendingFiles.take(syncId);
    if (pending.isEmpty()) return;
    SettingsSource* source = settings();
    const auto config = source ? source->snapshot() : nullptr;
    std::optional<FolderSync> record;
    if (config) {
        for (const FolderSync& sync : config->folderSyncs)
            if (sync.id == syncId) {
                record = sync;
                break;
            }
    }
    if (!record) return;  // deleted meanwhile: the files go with it

    // One entry per path, in the order of first report, with the latest look and all that was seen.
    QList<Pending> files;
    QHash<QString, qsizetype> position;
    for (const Pending& entry : pending) {
        const auto it = position.constFind(entry.path);
        if (it == position.constEnd()) {
            position.insert(entry.path, files.size());
            files.append(entry);
        } else {
            Pending& merged = files[*it];
            const bool closeSeen = merged.closeSeen || entry.closeSeen;
            const bool appearedWhole = merged.appearedWhole || entry.appearedWhole;
            merged = entry;
            merged.closeSeen = closeSeen;
            merged.appearedWhole = appearedWhole;
        }
    }
    inBackground(
        this,
        [files, writers = m_options.writers] {
            QList<Look> looks;
            looks.reserve(files.size());
            for (const Pending& entry : files) looks.append(lookAgain(entry.path, entry.lastLook, true, writers));
            return looks;
        },
        [this, syncId, sync = *record, files](const QList<Look>& looks) {
            QStringList taken;
            QStringList keys;
            for (qsizetype i = 0; i < looks.size(); ++i) {
                if (!takeFinished(syncId, looks[i], files[i])) continue;
                taken.append(looks[i].path);
                keys.append(looks[i].key);
            }
            finishBatch(syncId, sync, taken, keys);
            reportWaiting(syncId);
        });
}

void FolderSyncWatcher::finishBatch(const QUuid& syncId, const FolderSync& sync, const QStringList& files,
                                    const QStringList& keys) {
    if (files.isEmpty()) return;
    report(syncId, FolderSyncStatus::importing(0.5, files.size()));
    submitJob(sync, files, keys);
    report(syncId, FolderSyncStatus::completed(files.size()));
}

FolderSyncWatcher::Verdict FolderSyncWatcher::judge(const QUuid& syncId, const Look& look, Pending& entry) {
    entry.lastLook = look.stamp;
    switch (look.outcome) {
    case Look::Outcome::undecodable: return Verdict::take;
    case Look::Outcome::dropped:
        if (const auto held = m_heldFiles.find(syncId); held != m_heldFiles.end()) held->remove(look.path);
        return Verdict::drop;
    case Look::Outcome::changed:
        entry.stableSinceMs.reset();
        return Verdict::wait;
    case Look::Outcome::stable: break;
    }
    if (look.writers == FileWriters::writing) return Verdict::wait;
    if (look.writers == FileWriters::none) return Verdict::take;
    // No one can say who writes it. Written and not closed for writing since: a writer holds it,
    // whoever it is. Closed for writing while handles the stream saw opened stay open: they may
    // write yet, unless their closes were folded into one and the count never comes down.
    const qint64 now = monotonicMs();
    if (const auto files = m_heldFiles.constFind(syncId); files != m_heldFiles.cend()) {
        const auto held = files->constFind(look.path);
        if (held != files->cend() && (!held->closedAtMs || now - *held->closedAtMs < m_options.timings.openHandlesMs))
            return Verdict::wait;
    }
    // A link or a file named once written, no writer ever seen, is judged by its looks.
    if (entry.appearedWhole && !entry.closeSeen) return Verdict::take;
    // Any other may have a writer the stream could not see: opened before the watch or before it
    // was renamed in, or in the same instant as a handle the stream counted (the kernel folds the
    // two opens into one). It is done once it held still for the quiet period.
    if (!entry.stableSinceMs) entry.stableSinceMs = now;
    return now - *entry.stableSinceMs >= m_options.timings.quietMs ? Verdict::take : Verdict::wait;
}

bool FolderSyncWatcher::takeFinished(const QUuid& syncId, const Look& look, Pending entry) {
    const Verdict verdict = judge(syncId, look, entry);
    if (verdict == Verdict::wait) m_waitingFiles[syncId].insert(look.path);
    else if (const auto waiting = m_waitingFiles.find(syncId); waiting != m_waitingFiles.end()) waiting->remove(look.path);
    switch (verdict) {
    case Verdict::wait: repend(syncId, entry); return false;
    case Verdict::drop: return false;
    case Verdict::take: return takeNew(syncId, look) && look.outcome == Look::Outcome::stable;
    }
    return false;
}

bool FolderSyncWatcher::takeNew(const QUuid& syncId, const Look& look) {
    const auto known = m_processedFiles.find(syncId);
    if (known != m_processedFiles.end() && known->contains(look.key)) return false;
    if (known != m_processedFiles.end()) known->insert(look.key);
    if (look.outcome == Look::Outcome::undecodable) {
        // Its name was not UTF-8: sent as text it would name another file.
        std::fprintf(stderr, "Kestrune: %s is not a valid UTF-8 path and stays out of the import\n",
                     qPrintable(look.path));
    }
    return true;
}

void FolderSyncWatcher::repend(const QUuid& syncId, const Pending& entry) {
    // A newer report of the same file is already waiting with its own look.
    for (const Pending& waiting : std::as_const(m_pendingFiles[syncId]))
        if (waiting.path == entry.path) return;
    QTimer* timer = m_batchTimers.value(syncId);
    const bool running = timer && timer->isActive();
    m_pendingFiles[syncId].append(entry);
    if (!running) queueFilesForBatch(syncId, {}, m_options.timings.changedRecheckMs);
}

void FolderSyncWatcher::submitJob(const FolderSync& sync, const QStringList& files, const QStringList& keys) {
    JobRequest job;
    job.id = newUuid();
    job.projectPath = sync.projectPath;
    job.finderTargetDir = sync.folderPath;
    job.premiereBinPath = folderSyncBin(sync);
    job.files = files;
    job.createdAt = now();
    job.syncId = sync.id;
    job.pendingHashes = keys;
    job.nleType = jobNLEType(sync.projectPath);
    m_options.jobServer->addJob(job);
}

void FolderSyncWatcher::report(const QUuid& syncId, const FolderSyncStatus& status) {
    if (status.kind != FolderSyncStatus::Kind::waiting) m_waitingShown.remove(syncId);
    if (onStatusChange) onStatusChange(syncId, status);
}

void FolderSyncWatcher::reportWaiting(const QUuid& syncId) {
    const QSet<QString> waiting = m_waitingFiles.value(syncId);
    if (waiting.isEmpty()) {
        // The row said files wait: none does any more, and none was sent.
        if (m_waitingShown.contains(syncId)) report(syncId, FolderSyncStatus::idle());
        return;
    }
    const QString first = *std::min_element(waiting.cbegin(), waiting.cend());
    const FolderSyncStatus status = FolderSyncStatus::waiting(lastComponent(first), waiting.size());
    if (const auto shown = m_waitingShown.constFind(syncId); shown != m_waitingShown.cend() && *shown == status) return;
    report(syncId, status);
    m_waitingShown.insert(syncId, status);
}

// ---- full passes -----------------------------------------------------------------------------

void FolderSyncWatcher::forceFullSync(const FolderSync& sync, std::function<void()> done) {
    m_processedFiles.insert(sync.id, {});
    // What the stream saw written stays: a copy paused with its file open is not finished because
    // the pass finds it holding still, and another user's copy cannot be asked.
    performInitialSync(sync, std::move(done));
}

void FolderSyncWatcher::performInitialSync(const FolderSync& sync, std::function<void()> done) {
    auto pass = std::make_shared<Pass>();
    pass->sync = sync;
    pass->done = std::move(done);
    inBackground(
        this,
        [root = sync.folderPath] {
            return FolderWalk::walk(root, [](const QString& name) { return hasAllowedExtension(name); });
        },
        [this, pass](const std::optional<QList<WalkedFile>>& files) {
            if (!files) {
                report(pass->sync.id, FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable));
                if (pass->done) pass->done();
                return;
            }
            if (files->isEmpty()) {
                report(pass->sync.id, FolderSyncStatus::completed(0));
                if (pass->done) pass->done();
                return;
            }
            pass->files = *files;
            // The walk was the first look; the second comes once a copy in progress would have moved on.
            QTimer::singleShot(m_options.timings.stableLookMs, this, [this, pass] { secondLook(pass); });
        });
}

void FolderSyncWatcher::secondLook(const std::shared_ptr<Pass>& pass) {
    // Spread over the pool (a stat and a hash per file), gathered in the walk's order off this thread.
    inBackground(
        this,
        [files = pass->files, writers = m_options.writers] {
            return QtConcurrent::blockingMapped<QList<Look>>(files, [&writers](const WalkedFile& file) {
                return lookAgain(file.path, file.stamp, file.decodable, writers);
            });
        },
        [this, pass](const QList<Look>& looks) {
            pass->looks = looks;
            continuePass(pass);
        });
}

void FolderSyncWatcher::continuePass(const std::shared_ptr<Pass>& pass) {
    QElapsedTimer slice;
    slice.start();
    const qsizetype count = pass->looks.size();
    const QUuid syncId = pass->sync.id;
    while (pass->index < count) {
        const Look& look = pass->looks[pass->index];
        report(syncId, FolderSyncStatus::syncing(double(pass->index + 1) / double(count) * 0.8,
                                                 lastComponent(look.path)));
        // Found by the walk: its close, if it came, was not seen.
        const WalkedFile& walked = pass->files[pass->index];
        if (takeFinished(syncId, look, {walked.path, walked.stamp})) {
            pass->newFiles.append(look.path);
            pass->newKeys.append(look.key);
        }
        ++pass->index;
        if (pass->index < count && slice.elapsed() >= kSliceMs) {
            QTimer::singleShot(0, this, [this, pass] { continuePass(pass); });
            return;
        }
    }
    finishPass(pass);
}

void FolderSyncWatcher::finishPass(const std::shared_ptr<Pass>& pass) {
    const QUuid syncId = pass->sync.id;
    const qsizetype added = pass->newFiles.size();
    if (added > 0) {
        report(syncId, FolderSyncStatus::importingInto(0.9, folderSyncBin(pass->sync), added));
        submitJob(pass->sync, pass->newFiles, pass->newKeys);
    }
    report(syncId, FolderSyncStatus::completed(added));
    reportWaiting(syncId);
    if (pass->done) pass->done();
}

}  // namespace kestrune
