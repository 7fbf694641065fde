#include "cardkeep/CardkeepThumbnailCache.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kestrune;

// A card of 5,000 photos at 320 px: the cache stays under its byte bound by dropping the oldest.
TEST(CardkeepThumbnailCache, StaysWithinItsByteBoundDroppingTheOldest) {
    std::atomic<int> runs{0};
    CardkeepThumbnailCache card([&](const QString&, QSize pixels) -> std::optional<QImage> {
        ++runs;
        return QImage(pixels, QImage::Format_RGB32);  // contents do not matter, the size does
    });
    ThumbnailCache& cache = card.cache();
    constexpr int kPhotos = 5000;
    std::int64_t most = 0;
    auto path = [](int i) { return QStringLiteral("/media/card/DCIM/IMG_%1.JPG").arg(i, 4, 10, QChar('0')); };
    for (int i = 0; i < kPhotos; ++i) {
        ASSERT_TRUE(cache.future(path(i), QSize(320, 320)).get());
        most = std::max(most, cache.cachedBytes());
    }
    EXPECT_LE(most, CardkeepThumbnailCache::kMaxCacheBytes);
    EXPECT_EQ(runs, kPhotos);

    // 256 MiB holds 655 images of 320 x 320: the newest are hits, the oldest are made again.
    const int held = int(CardkeepThumbnailCache::kMaxCacheBytes / (320 * 320 * 4));
    EXPECT_EQ(cache.cachedCount(), held);
    for (int i = kPhotos - held; i < kPhotos; ++i) cache.future(path(i), QSize(320, 320)).get();
    EXPECT_EQ(runs, kPhotos);
    cache.future(path(0), QSize(320, 320)).get();
    EXPECT_EQ(runs, kPhotos + 1);
}
