#pragma once

#include "core/ThumbnailCache.h"

namespace kestrune {

// Thumbnails of 160 x 160 points for the card file browser. A card holds thousands of photos, so
// the least recently used images go once the cached images pass kMaxCacheBytes.
class CardkeepThumbnailCache {
public:
    static constexpr double kPoints = 160;
    static constexpr std::int64_t kMaxCacheBytes = 256LL * 1024 * 1024;

    // The program's instance with the real thumbnailer; made on first use, never destroyed.
    static CardkeepThumbnailCache& shared();

    // `generator` empty: the real thumbnailer.
    explicit CardkeepThumbnailCache(ThumbnailCache::Generator generator = {});

    // Main thread. See ThumbnailCache::request.
    void thumbnail(const QString& path, QObject* context, ThumbnailCache::Callback done);

    ThumbnailCache& cache() { return m_cache; }

private:
    ThumbnailCache m_cache;
};

}  // namespace kestrune
