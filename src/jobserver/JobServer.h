#pragma once

#include "core/JobRequest.h"
#include "core/JobResult.h"
#include "core/NLEType.h"
#include "jobserver/ConnectionLimits.h"
#include "platform/Result.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace kestrune {

class HttpServer;
class RouteHandlers;
class SettingsSource;
class Router;
class StockMetadataCache;

// The loopback job server: the import jobs waiting for, or handed to, each editor, and the
// active-project heartbeats that the Premiere Pro panel and the Resolve bridge script keep posting.
// Jobs are handed out only for the project of a fresh heartbeat. Tables and heartbeats are shared
// between the event-loop thread and the main thread under one lock; the published values live on
// the main thread.
class JobServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAddress = "127.0.0.1";
    static constexpr std::uint16_t kPort = 17890;
    static constexpr double kFreshnessSeconds = 10.0;

    // Seconds on any steady scale; only differences are used.
    using Clock = std::function<double()>;
    struct Dependencies {
        Clock clock;                                 // default: a monotonic clock
        StockMetadataCache* stockMetadata = nullptr;  // default: StockMetadataCache::shared()
        SettingsSource* settings = nullptr;           // see setSettingsSource()
        ConnectionLimits limits;
    };

    static JobServer& shared();

    explicit JobServer(QObject* parent = nullptr);
    explicit JobServer(Dependencies dependencies, QObject* parent = nullptr);
    ~JobServer() override;

    // Binds 127.0.0.1 and starts the event loop; the port is for tests (0 = any free port).
    // Gives the bound port. A second call after a successful one does nothing.
    Result<std::uint16_t, std::error_code> start(std::uint16_t port = kPort);
    bool isRunning() const;
    // Refuses every new connection from now on, at once (the quit's first step, so that the
    // editors and a new start of the program never take an ending program for a running one); the
    // connections open are served until stop().
    void stopListening();
    // Ends the event loop and its thread and closes every connection; main thread. The program
    // calls it before main returns: no request may be served while static objects are destroyed.
    void stop();

    // The settings that the deploy route reads and that confirmed folder-sync imports are written
    // to. Until one is set, deployments use the default template and confirmations are dropped.
    void setSettingsSource(SettingsSource* settings);

    void addJob(const JobRequest& job);
    std::optional<JobRequest> getNextJob();
    std::optional<JobRequest> getNextResolveJob();
    void completeJob(const JobResult& result);
    void completeResolveJob(const JobResult& result);

    void updateActiveProject(const std::optional<QString>& path);
    void updateResolveActiveProject(const std::optional<QString>& path, const std::optional<QString>& mediaRoot);
    bool isActiveProjectFresh() const;
    bool isResolveActiveProjectFresh() const;

    // The published values: the last heartbeat's values, assigned on the main thread.
    std::optional<QString> activeProjectPath() const { return m_activeProjectPath; }
    std::optional<QString> resolveActiveProjectPath() const { return m_resolveActiveProjectPath; }
    std::optional<QString> resolveMediaRoot() const { return m_resolveMediaRoot; }

    // Copies of the tables, keyed by job id.
    QHash<QUuid, JobRequest> pendingJobs() const;
    QHash<QUuid, JobRequest> sentJobs() const;
    QHash<QUuid, JobRequest> resolvePendingJobs() const;
    QHash<QUuid, JobRequest> resolveSentJobs() const;

    StockMetadataCache& stockMetadataCache() const { return *m_stockMetadata; }
    SettingsSource* settingsSource() const { return m_settings.load(); }

signals:
    // Emitted for the latest heartbeat, also when the value did not change; heartbeats that arrive
    // before the main thread has taken the last one replace it. A Resolve heartbeat emits the path
    // first, then the media root.
    void activeProjectPathChanged(const std::optional<QString>& path);
    void resolveActiveProjectPathChanged(const std::optional<QString>& path);
    void resolveMediaRootChanged(const std::optional<QString>& mediaRoot);

private:
    // One editor's tables and heartbeat; the two editors are twins. Pending jobs are also indexed
    // by their standardised project path, in arrival order, so a poll does not walk the table.
    struct Side {
        QHash<QUuid, JobRequest> pending;
        QHash<QUuid, QString> pendingProject;
        QHash<QString, QList<QUuid>> pendingByProject;
        QHash<QUuid, JobRequest> sent;
        std::optional<QString> heartbeatPath;
        std::optional<QString> heartbeatMediaRoot;
        std::optional<double> lastHeartbeat;
        bool publishPending = false;  // a publication of the latest heartbeat is queued
    };

    Side& side(NLEType type) { return type == NLEType::resolve ? m_resolve : m_premiere; }
    const Side& side(NLEType type) const { return type == NLEType::resolve ? m_resolve : m_premiere; }
    bool isFresh(NLEType type) const;
    std::optional<JobRequest> nextJob(NLEType type);
    void complete(NLEType type, const JobResult& result);
    void recordHeartbeat(NLEType type, const std::optional<QString>& path, const std::optional<QString>& mediaRoot);
    void publishHeartbeat(NLEType type);
    void confirmSyncedFiles(const QUuid& syncId, const QSet<QString>& hashes);

    Clock m_clock;
    StockMetadataCache* m_stockMetadata;
    ConnectionLimits m_limits;
    std::atomic<SettingsSource*> m_settings;

    mutable QMutex m_lock;  // guards m_premiere and m_resolve
    Side m_premiere;
    Side m_resolve;

    std::optional<QString> m_activeProjectPath;
    std::optional<QString> m_resolveActiveProjectPath;
    std::optional<QString> m_resolveMediaRoot;

    std::unique_ptr<RouteHandlers> m_handlers;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<HttpServer> m_server;  // set once a start has bound the socket
    std::uint16_t m_boundPort = 0;
};

// A path as an absolute file path (relative to the current folder) with "." dropped, ".." resolved
// and no trailing slash; links are not resolved. Composed and decomposed letters compare equal.
QString standardizedProjectPath(const QString& path);

}  // namespace kestrune
