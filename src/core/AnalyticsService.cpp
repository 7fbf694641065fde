#include "core/AnalyticsService.h"

#include "core/JsonFileStore.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace kestrune {

// The exit flush's handshake between the waiting caller and the worker.
struct AnalyticsService::ExitFlush {
    QSemaphore done;
    std::atomic<bool> abandoned{false};  // the caller stopped waiting: send nothing more
};

// Owns the queue, its file, the timer and the network; lives on the service's thread.
class AnalyticsService::Worker : public QObject {
public:
    Worker(AnalyticsService* owner, QString baseUrl, QString key, int flushIntervalMs)
        : m_owner(owner),
          m_store(owner->m_queuePath),
          m_baseUrl(std::move(baseUrl)),
          m_key(std::move(key)),
          m_flushIntervalMs(flushIntervalMs) {}

    void start() {
        m_network = new QNetworkAccessManager(this);
        m_client = std::make_unique<AnalyticsBackendClient>(m_network, m_baseUrl, m_key);
        load();
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] { flush(); });
        m_timer->start(m_flushIntervalMs);
    }

    void stop() {
        saveNow();
        delete m_timer;
        m_timer = nullptr;
        m_client.reset();
        delete m_network;  // aborts a request in flight; its events stay queued
        m_network = nullptr;
    }

    void append(const AnalyticsEvent& event) {
        m_events.append(event);
        const qsizetype excess = m_events.size() - kMaxQueuedEvents;
        if (excess > 0) m_events.remove(0, excess);
        save();
        if (m_events.size() >= kMaxBatchSize) flush();
    }

    void clear() {
        m_events.clear();
        save();
    }

    // Like clear(), but leaves an empty queue's file as it is.
    void dropAll() {
        if (!m_events.isEmpty()) clear();
    }

    // Sends the oldest events; one batch at a time. With the switch off nothing leaves the machine,
    // and events kept from a run with it on are dropped.
    void flush() {
        if (m_sending || !m_client) return;
        if (!m_owner->switchIsOn()) {
            dropAll();
            saveNow();
            finishExit();
            return;
        }
        const qsizetype count = std::min<qsizetype>(m_events.size(), kMaxEventsPerRequest);
        if (count == 0) {
            finishExit();
            return;
        }
        const std::vector<AnalyticsEvent> batch(m_events.cbegin(), m_events.cbegin() + count);
        QSet<QUuid> ids;
        for (const auto& event : batch) ids.insert(event.id);
        m_sending = true;
        const auto settings = m_owner->m_settings ? m_owner->m_settings->snapshot() : nullptr;
        const QString anonymousId = settings ? settings->anonymousId : QString();
        m_client->sendEvents(batch, anonymousId, [this, ids](AnalyticsSendResult result) { finished(ids, result); });
    }

    void flushBeforeExit(std::shared_ptr<ExitFlush> exit) {
        m_exit = std::move(exit);
        saveNow();
        // A batch already in flight is waited for; its completion goes on from there.
        if (!m_sending) flush();
    }

private:
    void finished(const QSet<QUuid>& ids, AnalyticsSendResult result) {
        m_sending = false;
        // Delivered, or refused for good (a wrong key would fail forever): off the queue. Events
        // dropped meanwhile (opt-out, the bound) are simply not found.
        if (result != AnalyticsSendResult::retryLater) {
            m_events.removeIf([&](const AnalyticsEvent& event) { return ids.contains(event.id); });
            m_dirty = true;
            saveNow();
        }
        emit m_owner->batchFinished(static_cast<int>(ids.size()), result);

        if (m_exit) {
            if (result == AnalyticsSendResult::retryLater || m_exit->abandoned) finishExit();
            else flush();
            return;
        }
        if (result == AnalyticsSendResult::delivered && m_events.size() >= kMaxBatchSize) flush();
    }

    void finishExit() {
        if (!m_exit) return;
        m_exit->done.release();
        m_exit.reset();
    }

    // A queue that cannot be read is kept aside at the next write rather than destroyed.
    void load() {
        auto events = m_store.readArray(analyticsEventFromJson);
        if (!events) return;
        if (events->size() > kMaxQueuedEvents) events->remove(0, events->size() - kMaxQueuedEvents);
        m_events = std::move(*events);
        publish();
    }

    // A burst of changes is written once, after the last of them (the write comes after the
    // calls already waiting); a flush or the exit writes first.
    void save() {
        if (m_dirty) return;
        m_dirty = true;
        QMetaObject::invokeMethod(this, [this] { saveNow(); }, Qt::QueuedConnection);
    }

    // Mirrors the queue into its file; failures are ignored, the queue in memory stays as it is.
    void saveNow() {
        if (!m_dirty) return;
        m_dirty = false;
        QDir().mkpath(QFileInfo(m_store.path()).absolutePath());
        m_store.write(toJsonArrayOf(m_events));
        publish();
    }

    void publish() {
        std::lock_guard lock(m_owner->m_queueMutex);
        m_owner->m_queue = m_events;
    }

    AnalyticsService* m_owner;
    JsonFileStore m_store;
    QString m_baseUrl;
    QString m_key;
    int m_flushIntervalMs;
    QNetworkAccessManager* m_network = nullptr;
    std::unique_ptr<AnalyticsBackendClient> m_client;
    QTimer* m_timer = nullptr;
    QList<AnalyticsEvent> m_events;  // oldest first, a batch in flight included
    bool m_sending = false;
    bool m_dirty = false;
    std::shared_ptr<ExitFlush> m_exit;
};

namespace {
std::shared_ptr<SettingsSource>& sharedSettingsSource() {
    static std::shared_ptr<SettingsSource> source;
    return source;
}
}  // namespace

AnalyticsService::AnalyticsService(std::shared_ptr<SettingsSource> settings, const ServiceSettings& services,
                                   AnalyticsServiceOptions options)
    : m_settings(std::move(settings)), m_exitFlushBoundMs(options.exitFlushBoundMs) {
    qRegisterMetaType<AnalyticsSendResult>();
    const QString folder = options.queueFolder.isEmpty() ? Paths::applicationSupport() : options.queueFolder;
    m_queuePath = QDir(folder).filePath(QLatin1String(kQueueFileName));

    const QString url = services.analyticsURL.value_or(QString());
    const QString key = services.analyticsKey.value_or(QString());
    if (!services.analyticsConfigured() || !AnalyticsBackendClient::endpointFor(url) || key.isEmpty()) return;

    m_thread = new QThread;
    m_thread->setObjectName("AnalyticsService");
    m_worker = new Worker(this, url, key, options.flushIntervalMs);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->start(); }, Qt::QueuedConnection);
}

AnalyticsService::~AnalyticsService() { endWork(); }

void AnalyticsService::endWork() {
    if (!m_worker) return;
    // The worker's timers and network objects belong to its thread: stop and delete it there.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] {
            worker->stop();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

AnalyticsService& AnalyticsService::shared() {
    static AnalyticsService service(sharedSettingsSource(), ServiceSettings::shared());
    return service;
}

void AnalyticsService::setSharedSettingsSource(std::shared_ptr<SettingsSource> settings) {
    sharedSettingsSource() = std::move(settings);
}

bool AnalyticsService::switchIsOn() const {
    return m_settings && m_settings->snapshot()->analyticsEnabled;
}

void AnalyticsService::track(const AnalyticsEvent& event) {
    if (switchIsOn()) enqueue(event);
}

void AnalyticsService::enqueue(const AnalyticsEvent& event) {
    if (!m_worker) return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, event] { worker->append(event); }, Qt::QueuedConnection);
}

void AnalyticsService::flush() {
    if (!m_worker) return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->flush(); }, Qt::QueuedConnection);
}

void AnalyticsService::startSession() {
    startSession(false);
}

void AnalyticsService::startSession(bool switchKnownOn) {
    {
        std::lock_guard lock(m_sessionMutex);
        m_sessionStart = now();
    }
    m_sessionDownloads = 0;
    m_sessionImports = 0;
    m_sessionErrors = 0;
    if (!switchKnownOn && !switchIsOn()) {
        // Switched off since an earlier run: what that run left queued is dropped, not sent.
        if (m_worker) QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->dropAll(); }, Qt::QueuedConnection);
        return;
    }
    enqueue(AnalyticsEvent::appLaunched());
    const auto settings = m_settings ? m_settings->snapshot() : std::make_shared<const Config>(Config::defaultValue());
    enqueue(AnalyticsEvent::settingsSnapshot(*settings));
}

void AnalyticsService::endSession() {
    std::optional<TimeStamp> start;
    {
        std::lock_guard lock(m_sessionMutex);
        start = m_sessionStart;
    }
    if (!start) return;
    track(AnalyticsEvent::sessionSummary(now() - *start, m_sessionDownloads, m_sessionImports, m_sessionErrors));
    flushBeforeExit();
}

void AnalyticsService::flushBeforeExit() {
    if (!m_worker) return;
    auto exit = std::make_shared<ExitFlush>();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, exit] { worker->flushBeforeExit(exit); },
                              Qt::QueuedConnection);
    if (!exit->done.tryAcquire(1, m_exitFlushBoundMs)) exit->abandoned = true;
}

void AnalyticsService::optIn() {
    if (m_settings) m_settings->update([](Config& config) { config.analyticsEnabled = true; });
    // The change may reach the settings later (from another thread): the new session is tracked
    // either way.
    startSession(true);
}

void AnalyticsService::optOut() {
    if (m_settings) m_settings->update([](Config& config) { config.analyticsEnabled = false; });
    if (!m_worker) return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->clear(); }, Qt::QueuedConnection);
}

QList<AnalyticsEvent> AnalyticsService::queuedEvents() const {
    std::lock_guard lock(m_queueMutex);
    return m_queue;
}

}  // namespace kestrune
