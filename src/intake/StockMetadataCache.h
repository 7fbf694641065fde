#pragma once

#include "core/JsonValues.h"
#include "intake/StockMetadata.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

// Keeps the browser's stock records of the last ten minutes in memory and tells which one belongs
// to a downloaded file. Every operation runs under the cache's own lock.
class StockMetadataCache {
public:
    static constexpr double kExpirySeconds = 600.0;
    static constexpr double kRecentWindowSeconds = 60.0;

    using Clock = std::function<TimeStamp()>;
    using Callback = std::function<void(const StockMetadata&)>;

    struct Stats {
        int urlCacheCount = 0;
        int filenameCacheCount = 0;
        int recentCount = 0;
    };

    static StockMetadataCache& shared();

    explicit StockMetadataCache(Clock clock = now);
    StockMetadataCache(const StockMetadataCache&) = delete;
    StockMetadataCache& operator=(const StockMetadataCache&) = delete;

    void add(const StockMetadata& metadata);
    std::optional<StockMetadata> findByUrl(const QString& address) const;
    std::optional<StockMetadata> findByFilename(const QString& name) const;
    // filePath is the downloaded file's path; originUrls its where-from addresses, in order.
    std::optional<StockMetadata> findForFile(const QString& filePath, const QStringList& originUrls) const;
    // Callbacks run inside add() while the cache is locked: they must not call the cache.
    void onMetadataReceived(Callback callback);
    Stats getStats() const;

    static QString normalizeFilename(const QString& name);
    static QString normalizeUrl(const QString& text);

private:
    struct CacheEntry {
        StockMetadata metadata;
        TimeStamp receivedAt = 0;
    };

    std::optional<StockMetadata> findByFilenameLocked(const QString& name) const;
    void cleanupOldEntries();

    Clock m_clock;
    mutable QMutex m_lock;
    QHash<QString, CacheEntry> m_urlCache;
    QHash<QString, CacheEntry> m_filenameCache;
    QList<CacheEntry> m_recentMetadata;
    QList<Callback> m_callbacks;
};

}  // namespace kestrune
