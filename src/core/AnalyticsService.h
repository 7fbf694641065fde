#pragma once

#include "core/AnalyticsBackendClient.h"
#include "core/AnalyticsEvent.h"
#include "core/ServiceSettings.h"
#include "core/SettingsSource.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace kestrune {

// Where the queue lives and its timers; tests shorten them.
struct AnalyticsServiceOptions {
    static constexpr int kFlushIntervalMs = 300 * 1000;
    // Within the program's whole bound for quitting.
    static constexpr int kExitFlushBoundMs = 3 * 1000;

    QString queueFolder;  // empty: the application folder
    int flushIntervalMs = kFlushIntervalMs;
    int exitFlushBoundMs = kExitFlushBoundMs;
};

// The process-wide collector of anonymous usage events. While the user's analytics switch is on
// and the backend is configured (services.json), events wait in a bounded queue mirrored to
// analytics_queue.json and go to the backend in batches: when 20 have gathered, on a timer, and
// once more, bounded, when the program ends. Events stay queued until the backend takes them, so
// they survive failures and restarts. Without a configured backend nothing is queued or sent.
//
// The queue, its file and the network belong to the service's own worker thread: every call here
// returns at once, from any thread, except endSession(), which waits at most the exit bound.
class AnalyticsService : public QObject {
    Q_OBJECT
public:
    static constexpr char kQueueFileName[] = "analytics_queue.json";
    static constexpr int kMaxBatchSize = 20;           // queue length at which tracking flushes
    static constexpr int kMaxEventsPerRequest = 100;
    static constexpr int kMaxQueuedEvents = 1000;      // beyond it the oldest events are dropped

    // `settings` gives the switch, the anonymous id and the reported values, and takes opt-in and
    // opt-out; `services` the backend's URL and key.
    AnalyticsService(std::shared_ptr<SettingsSource> settings, const ServiceSettings& services,
                     AnalyticsServiceOptions options = {});
    ~AnalyticsService() override;

    // The instance of the program, made on first use from services.json and the settings source
    // given before that (none given: the switch reads as off).
    static AnalyticsService& shared();
    static void setSharedSettingsSource(std::shared_ptr<SettingsSource> settings);

    // Whether a backend is configured; without one the service only counts.
    bool isConfigured() const { return m_worker != nullptr; }

    void track(const AnalyticsEvent& event);
    void flush();
    // Resets the counters and tracks "app_launched" and "settings_snapshot".
    void startSession();
    // Tracks "session_summary" (when a session was started) and sends what is queued, waiting at
    // most the exit bound; what is not sent by then stays in the queue file for the next launch.
    void endSession();
    void optIn();
    void optOut();
    // Ends the worker and its thread; what is queued stays in the queue file and later events are
    // dropped. The quit calls it after endSession(), so that no thread of this service outlives
    // main; the destructor does it otherwise.
    void endWork();

    void incrementDownloads() { ++m_sessionDownloads; }
    void incrementImports() { ++m_sessionImports; }
    void incrementErrors() { ++m_sessionErrors; }
    int sessionDownloadsCount() const { return m_sessionDownloads; }
    int sessionImportsCount() const { return m_sessionImports; }
    int sessionErrorsCount() const { return m_sessionErrors; }

    // The events waiting to be sent as last written to the queue file, oldest first (those of a
    // batch in flight included).
    QList<AnalyticsEvent> queuedEvents() const;
    QString queueFilePath() const { return m_queuePath; }

signals:
    // A batch has ended; emitted on the worker thread.
    void batchFinished(int eventCount, kestrune::AnalyticsSendResult result);

private:
    class Worker;
    friend class Worker;
    struct ExitFlush;

    bool switchIsOn() const;
    void enqueue(const AnalyticsEvent& event);
    void startSession(bool switchKnownOn);
    void flushBeforeExit();

    std::shared_ptr<SettingsSource> m_settings;
    QString m_queuePath;
    int m_exitFlushBoundMs;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;

    mutable std::mutex m_queueMutex;
    QList<AnalyticsEvent> m_queue;  // the worker's queue as last written to the file

    std::mutex m_sessionMutex;
    std::optional<TimeStamp> m_sessionStart;
    std::atomic<int> m_sessionDownloads{0};
    std::atomic<int> m_sessionImports{0};
    std::atomic<int> m_sessionErrors{0};
};

}  // namespace kestrune

Q_DECLARE_METATYPE(kestrune::AnalyticsSendResult)
