#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kestrune {

// A thumbnail of a file's content, never an icon: photos through Qt's image readers (EXIF
// orientation applied), video as one frame near the start, camera RAW as the preview it embeds,
// HEIC through libheif. Folders, other types and files that cannot be decoded give nothing.
// Blocking reads: call it off the main thread; safe on several threads at once.
class Thumbnailer {
public:
    // Scaled to fit inside `pixels`, aspect ratio kept, never enlarged.
    static std::optional<QImage> thumbnail(const QString& path, QSize pixels);

    // Device pixels per point: the primary screen's ratio, 2.0 without a GUI application or a
    // screen. Read it on the main thread.
    static double screenScale();
    // `points` in device pixels at screenScale(); main thread.
    static QSize pixelsFor(QSizeF points);

    // Camera RAW extensions read through their embedded preview (lower case).
    static bool isRawExtension(const QString& suffix);
};

}  // namespace kestrune
