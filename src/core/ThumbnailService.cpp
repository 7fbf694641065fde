/*
 * Puts one thumbnail cache, bounded by count and not by bytes, behind requests sized in points,
 * which are turned into pixels on the way in.
 */
#include "core/ThumbnailService.h"

#include "platform/Thumbnailer.h"

namespace kestrune {

ThumbnailService& ThumbnailService::shared() {
    static auto* instance = [] {
        auto* made = new ThumbnailService;
        // Needs the application object to exist at first use: without it nothing is connected, and
        // this runs only once.
        made->m_cache.drainWhenTheApplicationEnds();
        return made;
    }();
    return *instance;
}

ThumbnailService::ThumbnailService(ThumbnailCache::Generator generator)
    : m_cache(generator ? std::move(generator) : ThumbnailCache::Generator(&Thumbnailer::thumbnail),
              ThumbnailCache::Limits{kCountLimit, 0}) {}

void ThumbnailService::thumbnail(const QString& path, QSizeF points, QObject* context,
                                 ThumbnailCache::Callback done) {
    m_cache.request(path, Thumbnailer::pixelsFor(points), context, std::move(done));
}

}  // namespace kestrune
