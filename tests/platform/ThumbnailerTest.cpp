/*
 * Writes media files of several kinds into a temporary folder and checks their thumbnails by size,
 * some also by colour. The sizes show the rules: an image is scaled down to fit the box with its
 * shape kept, a smaller one keeps its size, and the box applies to the image after its turn. Input
 * that yields no image gives an empty result.
 */
#include "platform/Thumbnailer.h"

#include "support/MediaFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libraw/libraw.h>

#include <sys/stat.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

class ThumbnailerTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// A 160-point box at scale 2.
const QSize kBox(320, 320);

}  // namespace

TEST_F(ThumbnailerTest, PhotosAreReadScaledAndTurnedByTheirOrientation) {
    // The width decides: 320 / 4000 = 0.08, and 3000 * 0.08 = 240.
    auto large = Thumbnailer::thumbnail(writeJpeg(file("large.jpg"), QSize(4000, 3000)), kBox);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(320, 240));
    EXPECT_TRUE(hasSeveralColours(*large));

    // Orientation 6 asks for a quarter turn clockwise, so 400 x 300 becomes 300 x 400, and 320 /
    // 400 = 0.8 gives 240 x 320.
    auto turned = Thumbnailer::thumbnail(writeJpeg(file("turned.jpg"), QSize(400, 300), 6), kBox);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(240, 320));  // portrait

    // Not enlarged.
    auto small = Thumbnailer::thumbnail(writePng(file("small.png"), QSize(100, 50)), kBox);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(100, 50));

    // A wide box for a turned photo: the turned image fits the box, not the stored one.
    auto wide = Thumbnailer::thumbnail(file("turned.jpg"), QSize(200, 100));
    ASSERT_TRUE(wide);
    // 300 x 400 after the turn fits a height of 100 at 0.25, which gives 75 x 100. Fitting the
    // stored 400 x 300 first would end at about 100 x 133, too high for the box.
    EXPECT_EQ(wide->size(), QSize(75, 100));
}

TEST_F(ThumbnailerTest, AVideoGivesAFrameNearItsStart) {
    const QString clip = writeMp4(file("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    auto image = Thumbnailer::thumbnail(clip, kBox);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(320, 240));
    EXPECT_TRUE(hasSeveralColours(*image));
}

TEST_F(ThumbnailerTest, CameraRawGivesItsPreviewTurnedByTheCamerasOrientation) {
    const QString dng = writeDng(file("shot.dng"));
    {
        // The fixture is a DNG that LibRaw reads, with a preview it finds.
        LibRaw raw;
        // Reading the file with LibRaw directly makes a bad fixture fail here, not as a fault of
        // the thumbnailer.
        ASSERT_EQ(raw.open_file(QFile::encodeName(dng).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack_thumb(), LIBRAW_SUCCESS);
        EXPECT_EQ(raw.imgdata.thumbnail.tformat, LIBRAW_THUMBNAIL_JPEG);
    }
    auto landscape = Thumbnailer::thumbnail(dng, kBox);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(landscape->size(), QSize(64, 48));
    EXPECT_TRUE(hasSeveralColours(*landscape));

    auto portrait = Thumbnailer::thumbnail(writeDng(file("portrait.dng"), 6), kBox);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->size(), QSize(48, 64));
    // Turned clockwise: the pattern's yellow top-left corner is now at the top right.
    const QColor corner = portrait->pixelColor(portrait->width() - 3, 2);
    // For a width of 48 the sample lies at x = 45, y = 2, just inside the corner. High red with
    // high green is yellow; JPEG is lossy, so the checks are bounds and not exact values.
    EXPECT_GT(corner.red(), 200);
    EXPECT_GT(corner.green(), 180);
}

TEST_F(ThumbnailerTest, HeicIsDecoded) {
    const QString heic = writeHeic(file("photo.heic"));
    ASSERT_FALSE(heic.isEmpty());
    auto image = Thumbnailer::thumbnail(heic, kBox);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 48));
    EXPECT_TRUE(hasSeveralColours(*image));
}

TEST_F(ThumbnailerTest, WhatHasNoThumbnailGivesNothing) {
    QByteArray noise(4096, 0);
    for (char& c : noise) c = char(QRandomGenerator::global()->bounded(256));
    // The folder and the pipe carry a photo's extension, so the name alone must not be enough to
    // have them read.
    QDir().mkpath(file("folder.jpg"));
    ::mkfifo(QFile::encodeName(file("pipe.jpg")).constData(), 0600);
    const QStringList nothing = {
        writeFile(file("notes.txt"), "just text\n"),
        m_dir.path(),
        file("folder.jpg"),
        writeFile(file("noise.jpg"), noise),
        writeFile(file("noise.mp4"), noise),
        writeFile(file("noise.dng"), noise),
        writeFile(file("noise.heic"), noise),
        file("pipe.jpg"),  // never opened for reading: it would block
        file("missing.png"),
    };
    for (const QString& path : nothing) EXPECT_FALSE(Thumbnailer::thumbnail(path, kBox)) << path.toStdString();
}
