#pragma once

#include "platform/ProgramThreads.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <optional>

namespace kestrune {

// Thumbnails in memory, keyed by the path string exactly as given, with one shared generation per
// path while it runs. Generations run on a thread pool; only images are kept, so a failure leaves
// no trace and the next request tries again. Least recently used entries go once a bound is passed.
// Safe to call from any thread.
class ThumbnailCache {
public:
    using Result = std::optional<QImage>;
    using Generator = std::function<Result(const QString& path, QSize pixels)>;
    using Callback = std::function<void(const Result&)>;

    struct Limits {
        int maxCount = 0;           // 0: no count bound
        std::int64_t maxBytes = 0;  // 0: no byte bound; an image counts width x height x 4
    };

    ThumbnailCache(Generator generator, Limits limits);
    // Waits for the generations still running.
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // For a cache that is never destroyed: once the application object goes, the generations not
    // started are dropped and those running waited for, so that none runs on into the process's
    // last moments (a generation uses process-wide state torn down then).
    void drainWhenTheApplicationEnds();

    // A hit is a ready future; a path in flight gives that generation's future.
    std::shared_future<Result> future(const QString& path, QSize pixels);

    // Call on the main thread. A hit answers before this returns; otherwise `done` runs later on the
    // main thread, unless `context` is gone by then. The generation runs on either way.
    void request(const QString& path, QSize pixels, QObject* context, Callback done);

    std::int64_t cachedBytes() const;
    int cachedCount() const;
    bool contains(const QString& path) const;

    static std::int64_t imageBytes(const QImage& image);

private:
    struct Waiter {
        QPointer<QObject> context;
        Callback done;
    };
    struct Flight {
        std::shared_future<Result> future;
        QList<Waiter> waiters;
    };
    struct Entry {
        QImage image;
        std::list<QString>::iterator use;
    };

    // With the lock held.
    std::optional<QImage> lookup(const QString& path);
    Flight& start(const QString& path, QSize pixels);
    void store(const QString& path, const QImage& image);
    void finish(const QString& path, const Result& result);

    Generator m_generator;
    const Limits m_limits;
    ProgramThreadPool m_pool;

    mutable QMutex m_lock;
    QHash<QString, Entry> m_cache;
    std::list<QString> m_uses;  // most recent first
    std::int64_t m_bytes = 0;
    QHash<QString, Flight> m_inFlight;
};

}  // namespace kestrune
