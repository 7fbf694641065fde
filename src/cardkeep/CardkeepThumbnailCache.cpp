/*
 * Serves thumbnails of one fixed size by handing each request to a ThumbnailCache, whose images
 * come from the given generator or, without one, from Thumbnailer.
 */
#include "cardkeep/CardkeepThumbnailCache.h"

#include "platform/Thumbnailer.h"

namespace kestrune {

CardkeepThumbnailCache& CardkeepThumbnailCache::shared() {
    // A local static is initialised once, so the drain is set up before any caller gets the
    // instance.
    static auto* instance = [] {
        auto* made = new CardkeepThumbnailCache;
        made->m_cache.drainWhenTheApplicationEnds();
        return made;
    }();
    return *instance;
}

CardkeepThumbnailCache::CardkeepThumbnailCache(ThumbnailCache::Generator generator)
    : m_cache(generator ? std::move(generator) : ThumbnailCache::Generator(&Thumbnailer::thumbnail),
              ThumbnailCache::Limits{0, kMaxCacheBytes}) {}

void CardkeepThumbnailCache::thumbnail(const QString& path, QObject* context, ThumbnailCache::Callback done) {
    m_cache.request(path, Thumbnailer::pixelsFor(QSizeF(kPoints, kPoints)), context, std::move(done));
}

}  // namespace kestrune
