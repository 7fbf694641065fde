#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kestrune::test {

// Media files made by the tests, for the thumbnailer and the views that show thumbnails. Each
// returns the path it wrote, or an empty text when it could not.

// A JPEG of `size` with a colour gradient; `exifOrientation` (1-8) adds an EXIF APP1 segment.
QString writeJpeg(const QString& path, QSize size, int exifOrientation = 0);
// A PNG of `size` (a coloured pattern).
QString writePng(const QString& path, QSize size);
// A two-second MP4 of a moving test pattern, made with the ffmpeg tool.
QString writeMp4(const QString& path);
// A minimal DNG: a 32 x 32 uncompressed CFA raw image and a 64 x 48 JPEG preview without EXIF;
// `orientation` is the TIFF orientation tag (1: none, 6: turned clockwise).
QString writeDng(const QString& path, int orientation = 1);
// A 64 x 48 HEIC encoded with libheif.
QString writeHeic(const QString& path);

// The picture the fixtures draw, so tests can tell a real decode from a flat placeholder.
QImage testPattern(QSize size);
// True when the image holds more than one colour.
bool hasSeveralColours(const QImage& image);

}  // namespace kestrune::test
