/*
 * A file name alone decides the MIME name: the paths are not created here, and upper case counts
 * as lower.
 */
#include "platform/MimeTypes.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(MimeTypes, NameFromExtension) {
    // The last extension decides, so archive.tar.gz is gzip, while the leading dot of .wav begins
    // a name and not an extension.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"/home/u/Downloads/song.mp3", "audio/mpeg"},
        {"TAKE.WAV", "audio/x-wav"},
        {"clip.mov", "video/quicktime"},
        {"clip.webm", "video/webm"},
        {"cover.png", "image/png"},
        {"pack.zip", "application/zip"},
        {"/folder.with.dots/README", std::nullopt},
        {"archive.tar.gz", "application/gzip"},
        {".wav", std::nullopt},
        {"clip.prores", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(MimeTypes::nameForFile(name), expected);
    }
}
