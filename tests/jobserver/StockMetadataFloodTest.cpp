#include "JobServerFixture.h"

#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kestrune::test {
namespace {

// The bytes the process's heap hands out now: what is allocated and not freed. Unlike resident
// memory, it counts neither the allocator's retained pages nor AddressSanitizer's quarantine.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class StockMetadataFloodTest : public JobServerFixture {};

// An extension that posts record after record of 512 KB, far past the bound: the cache behind the
// real route keeps only the newest that fit, and the process's heap grows by no more than that.
TEST_F(StockMetadataFloodTest, AFloodOfLargePostsLeavesTheCacheWithinItsBound) {
    constexpr int kPosts = 64;
    const auto address = [](int n) { return "https://stock.example/clip-" + std::to_string(n) + ".wav"; };
    const std::string filler(512 * 1024 - 100, 'x');
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    // Warm up what the route allocates once (the connection's buffers, the cache's tables).
    ASSERT_EQ(client.request(post("/stock-metadata", R"({"title":"warm-up"})"))->status, 200);
    ASSERT_TRUE(waitFor([&] { return cache.getStats().recentCount == 1; }));
    const std::size_t before = heapInUse();

    for (int n = 0; n < kPosts; ++n) {
        const std::string body = R"({"downloadUrl":")" + address(n) + R"(","album":")" + filler + R"("})";
        const auto answer = client.request(post("/stock-metadata", body));
        ASSERT_TRUE(answer.has_value()) << n;
        ASSERT_EQ(answer->status, 200) << n;
        QCoreApplication::processEvents();  // the cache is fed on this thread
    }
    ASSERT_TRUE(waitFor([&] { return cache.findByUrl(QString::fromStdString(address(kPosts - 1))).has_value(); }));
    const std::size_t after = heapInUse();
    const auto stats = cache.getStats();
    RecordProperty("heapBeforeBytes", std::to_string(before));
    RecordProperty("heapAfterBytes", std::to_string(after));
    RecordProperty("cacheBytes", std::to_string(stats.bytes));
    RecordProperty("cacheRecords", std::to_string(stats.recentCount));
    std::printf("heap in use: %zu KB before the flood, %zu KB after; the cache holds %d records, %lld KB\n",
                before >> 10, after >> 10, stats.recentCount, static_cast<long long>(stats.bytes >> 10));

    EXPECT_LE(stats.bytes, StockMetadataCache::kMaxBytes);
    EXPECT_FALSE(cache.findByUrl(QString::fromStdString(address(0)))) << "the oldest left first";
    const auto grown = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
    EXPECT_LT(grown, 2 * StockMetadataCache::kMaxBytes) << "the heap grew by " << grown / (1024 * 1024) << " MB";
}

}  // namespace
}  // namespace kestrune::test
