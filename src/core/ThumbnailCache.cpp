/*
 * Answers image requests from memory or from one pool task per path. A miss goes through start(),
 * whose task generates without the lock, then finish() swaps the flight for a cache entry and
 * posts the waiters' answers to the application's thread. One mutex guards the cache, the use
 * order, the byte total and the flights, and no callback runs under it.
 */
#include "core/ThumbnailCache.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace kestrune {

ThumbnailCache::ThumbnailCache(Generator generator, Limits limits)
    : m_generator(std::move(generator)), m_limits(limits) {}

// The tasks use the lock and the maps, which are declared after the pool and so would be destroyed
// before it.
ThumbnailCache::~ThumbnailCache() { m_pool.waitForDone(); }

void ThumbnailCache::drainWhenTheApplicationEnds() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QObject::connect(app, &QObject::destroyed, [this] {
        m_pool.clear();
        m_pool.waitForDone();
    });
}

std::int64_t ThumbnailCache::imageBytes(const QImage& image) {
    // Widened before multiplying, so a large image cannot overflow int; 200 x 100 gives 80,000.
    return std::int64_t(image.width()) * image.height() * 4;
}

std::optional<QImage> ThumbnailCache::lookup(const QString& path) {
    const auto it = m_cache.find(path);
    if (it == m_cache.end()) return std::nullopt;
    // Splicing moves the list node itself, so the iterator kept in the entry stays valid.
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return it->image;
}

// The returned reference holds only under the caller's lock: finish() needs that lock to take the
// flight out.
ThumbnailCache::Flight& ThumbnailCache::start(const QString& path, QSize pixels) {
    auto promise = std::make_shared<std::promise<Result>>();
    Flight& flight = m_inFlight[path];
    flight.future = promise->get_future().share();
    m_pool.start([this, path, pixels, promise] {
        Result result;
        try {
            result = m_generator(path, pixels);
            // A null image counts as a failure, so it is never stored.
            if (result && result->isNull()) result.reset();
        } catch (...) {
            result.reset();
        }
        finish(path, result);
        // Last: the destructor may run as soon as the cache's part is done.
        promise->set_value(result);
    });
    return flight;
}

void ThumbnailCache::finish(const QString& path, const Result& result) {
    QList<Waiter> waiters;
    {
        QMutexLocker locker(&m_lock);
        // Taken out and stored under one lock, so no caller finds the path in neither map and
        // generates it again.
        waiters = m_inFlight.take(path).waiters;
        if (result) store(path, *result);
    }
    QObject* mainThread = QCoreApplication::instance();
    if (!mainThread) return;
    for (Waiter& waiter : waiters) {
        QMetaObject::invokeMethod(
            mainThread,
            [waiter = std::move(waiter), result] {
                if (waiter.context) waiter.done(result);
            },
            Qt::QueuedConnection);
    }
}

void ThumbnailCache::store(const QString& path, const QImage& image) {
    // The old entry goes first, or its bytes would be counted twice and its path listed twice.
    if (const auto old = m_cache.find(path); old != m_cache.end()) {
        m_bytes -= imageBytes(old->image);
        m_uses.erase(old->use);
        m_cache.erase(old);
    }
    m_uses.push_front(path);
    m_cache.insert(path, Entry{image, m_uses.begin()});
    m_bytes += imageBytes(image);
    auto overBound = [this] {
        return (m_limits.maxCount > 0 && m_cache.size() > m_limits.maxCount) ||
               (m_limits.maxBytes > 0 && m_bytes > m_limits.maxBytes);
    };
    // The newest image stays even when it alone passes the bound.
    while (overBound() && m_cache.size() > 1) {
        const auto oldest = m_cache.find(m_uses.back());
        m_bytes -= imageBytes(oldest->image);
        m_cache.erase(oldest);
        m_uses.pop_back();
    }
}

std::shared_future<ThumbnailCache::Result> ThumbnailCache::future(const QString& path, QSize pixels) {
    QMutexLocker locker(&m_lock);
    if (auto hit = lookup(path)) {
        std::promise<Result> ready;
        ready.set_value(std::move(hit));
        return ready.get_future().share();
    }
    if (const auto it = m_inFlight.constFind(path); it != m_inFlight.cend()) return it->future;
    return start(path, pixels).future;
}

void ThumbnailCache::request(const QString& path, QSize pixels, QObject* context, Callback done) {
    std::optional<QImage> hit;
    {
        QMutexLocker locker(&m_lock);
        hit = lookup(path);
        if (!hit) {
            auto it = m_inFlight.find(path);
            Flight& flight = it != m_inFlight.end() ? *it : start(path, pixels);
            // Added under the same lock as the lookup, so the flight cannot finish in between and
            // miss this waiter.
            flight.waiters.append(Waiter{context, std::move(done)});
            return;
        }
    }
    // Called with the lock released, since the mutex is not recursive and the callback may use the
    // cache again.
    done(hit);
}

std::int64_t ThumbnailCache::cachedBytes() const {
    QMutexLocker locker(&m_lock);
    return m_bytes;
}

int ThumbnailCache::cachedCount() const {
    QMutexLocker locker(&m_lock);
    return int(m_cache.size());
}

bool ThumbnailCache::contains(const QString& path) const {
    QMutexLocker locker(&m_lock);
    return m_cache.contains(path);
}

}  // namespace kestrune
