#pragma once

#include "core/DownloadMetadata.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// Reads the media facts classification decides from into a DownloadMetadata. The reader is chosen
// by the file's MIME type name: "audio" reads audio, "video" or "movie" video, "image" images;
// anything else, or no type, gives no metadata.
class MetadataExtractor {
public:
    using Completion = std::function<void(std::optional<DownloadMetadata>)>;

    // Reads on a worker thread; `completion` runs on the main thread unless `receiver` is gone.
    static void extractMetadata(const QString& path, const std::optional<QString>& mimeTypeName,
                                QObject* receiver, Completion completion);
    // The same, blocking; for worker threads.
    static std::optional<DownloadMetadata> extractMetadataNow(const QString& path,
                                                              const std::optional<QString>& mimeTypeName);

    // Nothing when none of title, artist, genre, BPM, bit rate, sample rate and duration is known
    // (a key and tags alone do not make metadata).
    static std::optional<DownloadMetadata> extractAudioMetadata(const QString& path);
    // Nothing when the file has neither a video track nor a duration.
    static std::optional<DownloadMetadata> extractVideoMetadata(const QString& path);
    // Nothing when neither size nor colour model can be read.
    static std::optional<DownloadMetadata> extractImageMetadata(const QString& path);
};

}  // namespace kestrune
