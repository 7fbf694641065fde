#pragma once

#include "core/ThumbnailCache.h"

#include <QSizeF>

namespace kestrune {

// Thumbnails at the size the caller names, for the rows of the download queue. At most 100 are
// kept; the size is not part of the key, so the first image made for a path answers every later
// size until it is evicted.
class ThumbnailService {
public:
    static constexpr int kCountLimit = 100;

    // The program's instance with the real thumbnailer; made on first use, never destroyed (a slow
    // generation must not hold up the quit longer than it runs).
    static ThumbnailService& shared();

    // `generator` empty: the real thumbnailer.
    explicit ThumbnailService(ThumbnailCache::Generator generator = {});

    // Main thread; the size in points, made at the screen's scale. See ThumbnailCache::request.
    void thumbnail(const QString& path, QSizeF points, QObject* context, ThumbnailCache::Callback done);

    ThumbnailCache& cache() { return m_cache; }

private:
    ThumbnailCache m_cache;
};

}  // namespace kestrune
