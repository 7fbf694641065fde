/*
 * Checks how codec tags become text, and that files which cannot be read give an empty result. The
 * pipe test reads on a second thread against a deadline, so that a blocked read is reported as a
 * failure and does not hang the run.
 */
#include "platform/MediaInfo.h"
#include "platform/MediaLibraries.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;

namespace {
// The first character goes into the lowest byte: avc1 gives 0x31637661. The cast to uint8_t comes
// first because a signed char such as 0xA5 would otherwise spread its sign into the higher bytes.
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
    // 0x1B is not printable, so the tag is shown as hex in file order: the bytes 1B 00 00 00.
    EXPECT_EQ(MediaInfo::codecTagToString(0x0000001B), "0x1B000000");
}

TEST(MediaInfo, UnreadableFilesGiveNothing) {
    EXPECT_FALSE(MediaInfo::readAudio("/nonexistent/a.wav"));
    EXPECT_FALSE(MediaInfo::readVideo("/nonexistent/a.mp4"));
    EXPECT_FALSE(MediaInfo::readImage("/nonexistent/a.png"));
}

TEST(MediaInfo, FifoIsRefusedWithoutBlocking) {
    // Opened on first use: their loading is not what the deadline below is for.
    ASSERT_NE(MediaLibraries::av(), nullptr);
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::optional<MediaFacts> (*read)(const QString&);
    } cases[] = {{"stream.mp3", MediaInfo::readAudio}, {"stream.mp4", MediaInfo::readVideo},
                 {"stream.png", MediaInfo::readImage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        // The async policy forces a thread; a deferred call would never become ready within
        // wait_for.
        auto reading = std::async(std::launch::async, c.read, path);
        const bool finished = reading.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        if (!finished) {
            // Let the stuck reader go: a writer appears and leaves at once.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        EXPECT_TRUE(finished) << "the read blocked on the FIFO";
        // get() waits for the read to end, so it has to come after a stuck reader is released.
        EXPECT_FALSE(reading.get());
    }
}
