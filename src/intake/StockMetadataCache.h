#pragma once

#include "core/JsonValues.h"
#include "intake/StockMetadata.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// Keeps the browser's stock records of the last ten minutes in memory and tells which one belongs
// to a downloaded file. A flood of posts is held to a number of records and of bytes: the oldest
// leave first, so adding one costs only the records it pushes out. Every operation runs under the
// cache's own lock.
class StockMetadataCache {
public:
    static constexpr double kExpirySeconds = 600.0;
    static constexpr double kRecentWindowSeconds = 60.0;
    // A user's downloads of ten minutes stay far below both: a record is a few KB.
    static constexpr int kMaxEntries = 1000;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    using Clock = std::function<TimeStamp()>;
    using Callback = std::function<void(const StockMetadata&)>;

    struct Stats {
        int urlCacheCount = 0;
        int filenameCacheCount = 0;
        int recentCount = 0;
        qint64 bytes = 0;  // what the records hold in memory, their keys included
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
        QStringList urlKeys;             // its keys in urlCache
        std::optional<QString> nameKey;  // its key in filenameCache
        qint64 bytes = 0;
    };
    using EntryPointer = std::shared_ptr<const CacheEntry>;

    std::optional<StockMetadata> findByFilenameLocked(const QString& name) const;
    void cleanupOldEntries();
    // The oldest entry leaves, and its keys with it unless a later entry holds them now.
    void removeOldest();

    Clock m_clock;
    mutable QMutex m_lock;
    QHash<QString, EntryPointer> m_urlCache;
    QHash<QString, EntryPointer> m_filenameCache;
    std::deque<EntryPointer> m_recentMetadata;  // in the order added, oldest first
    qint64 m_bytes = 0;
    QList<Callback> m_callbacks;
};

}  // namespace kestrune
