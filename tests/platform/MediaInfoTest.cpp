#include "platform/MediaInfo.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {
constexpr std::uint32_t tag(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
}  // namespace

TEST(MediaInfo, CodecTagInFileOrder) {
    EXPECT_EQ(MediaInfo::codecTagToString(tag('a', 'v', 'c', '1')), "avc1");
    EXPECT_EQ(MediaInfo::codecTagToString(tag('a', 'p', 'c', 'n')), "apcn");
    EXPECT_EQ(MediaInfo::codecTagToString(tag('r', 'a', 'w', ' ')), "raw");
    EXPECT_EQ(MediaInfo::codecTagToString(tag('\xA5', 'x', 'y', 'z')), QString::fromUtf8("\u2022xyz"));  // Mac Roman
    EXPECT_EQ(MediaInfo::codecTagToString(0x0000001B), "0x1B000000");
}

TEST(MediaInfo, UnreadableFilesGiveNothing) {
    EXPECT_FALSE(MediaInfo::readAudio("/nonexistent/a.wav"));
    EXPECT_FALSE(MediaInfo::readVideo("/nonexistent/a.mp4"));
    EXPECT_FALSE(MediaInfo::readImage("/nonexistent/a.png"));
}
