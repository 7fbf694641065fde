/*
 * Keeps the import jobs of two editors in memory and hands a job out when its editor's latest
 * heartbeat names the job's project. A poll moves the job from the pending tables to the sent
 * table, and the reported result removes it from there. Files confirmed for a folder sync are then
 * written to the settings. Tables and heartbeats are read and changed under one lock, while
 * settings updates and published values are left to calls queued to this object's thread. A
 * heartbeat has to come before a poll, since without a recent one no job is given.
 */
#include "jobserver/JobServer.h"

#include "core/SettingsSource.h"
#include "intake/StockMetadataCache.h"
#include "jobserver/HttpServer.h"
#include "jobserver/RouteHandlers.h"
#include "jobserver/Router.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace kestrune {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Works on the text alone, so the path need not exist. With /home/u as the current folder,
// "a/./b/../c/" becomes "/home/u/a/c". A ".." at the root is dropped, and an empty path gives the
// current folder.
QString standardizedProjectPath(const QString& path) {
    const QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    QStringList parts;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // The job's project and the heartbeat's path both pass through here, so an accented letter
    // written as one character or as two leads to the same bucket.
    return (u'/' + parts.join(u'/')).normalized(QString::NormalizationForm_C);
}

JobServer& JobServer::shared() {
    // Never released (handlers may still refer to it); its loop ends with stop() before main returns.
    static JobServer* instance = [] {
        // The first caller may be on another thread. Queued calls run on the thread the object
        // belongs to, so it is moved to the application's thread; only the creating thread may do
        // that, which is why it happens right here.
        auto* server = new JobServer();
        if (QCoreApplication* app = QCoreApplication::instance(); app && server->thread() != app->thread())
            server->moveToThread(app->thread());
        return server;
    }();
    return *instance;
}

JobServer::JobServer(QObject* parent) : JobServer(Dependencies{}, parent) {}

// Members are built in the order the header declares them, so m_handlers must stay declared before
// m_router, which is built from it.
JobServer::JobServer(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(monotonicSeconds)),
      m_stockMetadata(dependencies.stockMetadata ? dependencies.stockMetadata : &StockMetadataCache::shared()),
      m_limits(dependencies.limits),
      m_settings(dependencies.settings),
      m_handlers(std::make_unique<RouteHandlers>(*this)),
      m_router(std::make_unique<Router>(*m_handlers)) {}

JobServer::~JobServer() {
    // Stop the event loop before the tables and handlers it uses go away.
    m_server.reset();
}

Result<std::uint16_t, std::error_code> JobServer::start(std::uint16_t port) {
    if (m_server) return m_boundPort;
    // Held in a local until the bind succeeds: after a failure m_server is still null and start()
    // can be tried again.
    auto server = std::make_unique<HttpServer>(*m_router, m_limits);
    auto bound = server->start(kAddress, port);
    if (!bound) return bound;  // the failed attempt's loop is discarded with it
    m_boundPort = *bound;
    m_server = std::move(server);
    return bound;
}

bool JobServer::isRunning() const { return m_server != nullptr; }

void JobServer::stopListening() {
    if (m_server) m_server->stopListening();
}

// The job tables are left as they are, and a later start() builds a new server.
void JobServer::stop() { m_server.reset(); }

void JobServer::setSettingsSource(SettingsSource* settings) { m_settings = settings; }

void JobServer::addJob(const JobRequest& job) {
    const QString project = standardizedProjectPath(job.projectPath);
    QMutexLocker locker(&m_lock);
    // The three pending tables must change together: every pending id has a project and stands
    // once in that project's bucket, and an emptied bucket is erased. nextJob() relies on this
    // when it takes a bucket's first id without checking for one.
    Side& tables = side(job.nleType);
    // The old project is looked up because the new request may name a different one. The replaced
    // job loses its turn and goes to the back of the queue.
    if (const auto old = tables.pendingProject.constFind(job.id); old != tables.pendingProject.constEnd()) {
        // The same id again replaces the job, and its place in the index.
        auto bucket = tables.pendingByProject.find(*old);
        bucket->removeOne(job.id);
        if (bucket->isEmpty()) tables.pendingByProject.erase(bucket);
    }
    tables.pending.insert(job.id, job);
    tables.pendingProject.insert(job.id, project);
    tables.pendingByProject[project].append(job.id);
}

std::optional<JobRequest> JobServer::getNextJob() { return nextJob(NLEType::premiere); }
std::optional<JobRequest> JobServer::getNextResolveJob() { return nextJob(NLEType::resolve); }
void JobServer::completeJob(const JobResult& result) { complete(NLEType::premiere, result); }
void JobServer::completeResolveJob(const JobResult& result) { complete(NLEType::resolve, result); }
bool JobServer::isActiveProjectFresh() const { return isFresh(NLEType::premiere); }
bool JobServer::isResolveActiveProjectFresh() const { return isFresh(NLEType::resolve); }

bool JobServer::isFresh(NLEType type) const {
    QMutexLocker locker(&m_lock);
    const std::optional<double> last = side(type).lastHeartbeat;
    // No heartbeat yet counts as stale. The limit is exclusive: after a heartbeat at 100.0, 109.9
    // is fresh and 110.0 is not. The clock runs with the lock held, so an injected one must not
    // call back into methods that take it.
    return last && m_clock() - *last < kFreshnessSeconds;
}

std::optional<JobRequest> JobServer::nextJob(NLEType type) {
    std::optional<QString> path;
    {
        // The lock is released again before isFresh(), which takes it itself; QMutex is not
        // recursive by default, so holding it here would deadlock.
        QMutexLocker locker(&m_lock);
        path = side(type).heartbeatPath;
    }
    if (!path || !isFresh(type)) return std::nullopt;
    const QString active = standardizedProjectPath(*path);

    QMutexLocker locker(&m_lock);
    Side& tables = side(type);
    const auto bucket = tables.pendingByProject.find(active);
    if (bucket == tables.pendingByProject.end()) return std::nullopt;
    const QUuid id = bucket->takeFirst();
    if (bucket->isEmpty()) tables.pendingByProject.erase(bucket);
    tables.pendingProject.remove(id);
    JobRequest job = tables.pending.take(id);
    // Kept so that complete() can match the reported file names with the job's hashes.
    tables.sent.insert(job.id, job);
    return job;
}

void JobServer::complete(NLEType type, const JobResult& result) {
    JobRequest job;
    {
        QMutexLocker locker(&m_lock);
        auto& sent = side(type).sent;
        const auto it = sent.find(result.jobId);
        if (it == sent.end()) return;  // unknown, not handed out, or reported already
        // Taking the job out under the lock makes a second report of the same id find nothing, and
        // lets the matching below run without the lock.
        job = std::move(it.value());
        sent.erase(it);
    }
    if (!job.syncId || job.pendingHashes.isEmpty()) return;

    QHash<QString, QString> hashOfFile;
    // The two lists are paired by index, as far as the shorter one goes: with three files and two
    // hashes, the third file gets no hash.
    const qsizetype paired = std::min(job.files.size(), job.pendingHashes.size());
    for (qsizetype i = 0; i < paired; ++i) hashOfFile.insert(job.files[i], job.pendingHashes[i]);

    QSet<QString> confirmed;
    // Names that the job did not contain are ignored, and a file reported in both lists counts
    // once because confirmed is a set.
    auto collect = [&](const QStringList& files) {
        for (const QString& file : files) {
            if (const auto it = hashOfFile.constFind(file); it != hashOfFile.constEnd()) confirmed.insert(*it);
        }
    };
    collect(result.importedFiles);
    if (result.alreadyImported) collect(*result.alreadyImported);
    if (confirmed.isEmpty()) return;

    // The lambda owns copies, since job and result are gone when it runs. Qt drops the queued call
    // if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, syncId = *job.syncId, confirmed] { confirmSyncedFiles(syncId, confirmed); }, Qt::QueuedConnection);
}

// Main thread: the confirmed keys seed the watcher's known files at the next start.
void JobServer::confirmSyncedFiles(const QUuid& syncId, const QSet<QString>& hashes) {
    SettingsSource* settings = m_settings.load();
    if (!settings) return;
    const auto& syncs = settings->snapshot()->folderSyncs;
    const bool exists = std::any_of(syncs.begin(), syncs.end(), [&](const FolderSync& s) { return s.id == syncId; });
    if (!exists) return;  // removed meanwhile: nothing to save
    settings->update([syncId, hashes](Config& config) {
        for (FolderSync& sync : config.folderSyncs) {
            if (sync.id != syncId) continue;
            // Adds to the hashes of earlier jobs instead of replacing them, so confirming a file
            // twice changes only the date.
            sync.syncedFileHashes.unite(hashes);
            sync.lastSyncDate = now();
            return;
        }
    });
}

// The latest heartbeat of an editor replaces one not yet published, so a flood of heartbeats
// costs one queued publication, not one per request.
void JobServer::recordHeartbeat(NLEType type, const std::optional<QString>& path,
                                const std::optional<QString>& mediaRoot) {
    bool schedule = false;
    {
        QMutexLocker locker(&m_lock);
        Side& s = side(type);
        s.heartbeatPath = path;
        s.heartbeatMediaRoot = mediaRoot;
        s.lastHeartbeat = m_clock();
        // Only a heartbeat that finds the flag clear queues a call. Three heartbeats before the
        // main thread gets to it give one publication, with the values of the third.
        schedule = !s.publishPending;
        s.publishPending = true;
    }
    if (schedule) QMetaObject::invokeMethod(this, [this, type] { publishHeartbeat(type); }, Qt::QueuedConnection);
}

void JobServer::publishHeartbeat(NLEType type) {
    std::optional<QString> path;
    std::optional<QString> mediaRoot;
    {
        QMutexLocker locker(&m_lock);
        Side& s = side(type);
        // Cleared in the same locked section that copies the values: a heartbeat arriving later
        // queues a new publication, so the latest values are not lost.
        s.publishPending = false;
        path = s.heartbeatPath;
        mediaRoot = s.heartbeatMediaRoot;
    }
    // From here on the lock is released, so a slot connected to these signals may call back into
    // the server.
    if (type == NLEType::premiere) {
        m_activeProjectPath = path;
        emit activeProjectPathChanged(path);
        return;
    }
    m_resolveActiveProjectPath = path;
    emit resolveActiveProjectPathChanged(path);
    m_resolveMediaRoot = mediaRoot;
    emit resolveMediaRootChanged(mediaRoot);
}

void JobServer::updateActiveProject(const std::optional<QString>& path) {
    recordHeartbeat(NLEType::premiere, path, std::nullopt);
}

void JobServer::updateResolveActiveProject(const std::optional<QString>& path,
                                           const std::optional<QString>& mediaRoot) {
    recordHeartbeat(NLEType::resolve, path, mediaRoot);
}

QHash<QUuid, JobRequest> JobServer::pendingJobs() const {
    QMutexLocker locker(&m_lock);
    // Qt containers share their data until one side is written to, so the copy is cheap and later
    // changes to the table do not show in it.
    return m_premiere.pending;
}

QHash<QUuid, JobRequest> JobServer::sentJobs() const {
    QMutexLocker locker(&m_lock);
    return m_premiere.sent;
}

QHash<QUuid, JobRequest> JobServer::resolvePendingJobs() const {
    QMutexLocker locker(&m_lock);
    return m_resolve.pending;
}

QHash<QUuid, JobRequest> JobServer::resolveSentJobs() const {
    QMutexLocker locker(&m_lock);
    return m_resolve.sent;
}

}  // namespace kestrune
