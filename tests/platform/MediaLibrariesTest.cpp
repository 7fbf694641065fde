#include "platform/MediaLibraries.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

using namespace kestrune;

namespace {

// A card of RAW, HEIC and video files thumbnailed on several threads opens the three families at
// the same moment, each on the first thread that needs it. Every test case runs in a process of its
// own, so this is the first opening of each. The ThreadSanitizer build (KESTRUNE_TSAN) reports any
// unguarded state they share.
TEST(MediaLibraries, FamiliesOpenedOnSeveralThreadsAtOnceEachOpenOnce) {
    constexpr int kThreadsPerFamily = 4;
    constexpr int kFamilies = 3;
    std::latch start(kThreadsPerFamily * kFamilies);
    std::array<std::array<const void*, kThreadsPerFamily>, kFamilies> seen{};
    std::vector<std::thread> threads;
    for (int family = 0; family < kFamilies; ++family) {
        for (int i = 0; i < kThreadsPerFamily; ++i) {
            threads.emplace_back([&, family, i] {
                start.arrive_and_wait();
                switch (family) {
                case 0: seen[family][i] = MediaLibraries::av(); break;
                case 1: seen[family][i] = MediaLibraries::heif(); break;
                default: seen[family][i] = MediaLibraries::raw(); break;
                }
            });
        }
    }
    for (std::thread& thread : threads) thread.join();

    for (int family = 0; family < kFamilies; ++family) {
        SCOPED_TRACE("family " + std::to_string(family));
        ASSERT_NE(seen[family][0], nullptr) << "the family did not open";
        for (const void* table : seen[family]) EXPECT_EQ(table, seen[family][0]) << "opened more than once";
    }
    // What was opened on those threads works on this one.
    EXPECT_STREQ(MediaLibraries::av()->avcodec_get_name(AV_CODEC_ID_H264), "h264");
    libraw_data_t* raw = MediaLibraries::raw()->libraw_init(0);
    EXPECT_NE(raw, nullptr);
    if (raw) MediaLibraries::raw()->libraw_close(raw);
}

}  // namespace
