/*
 * Turns the facts MediaInfo reads from a file into a DownloadMetadata, with the reader picked by
 * the MIME type name. The asynchronous entry point runs the blocking one on the global thread pool
 * and posts the result to the main thread. Each reader copies its facts field by field and gives
 * nothing when too few are known.
 */
#include "classify/MetadataExtractor.h"

#include "platform/MainThread.h"
#include "platform/MediaInfo.h"

#include <QThreadPool>

namespace kestrune {

void MetadataExtractor::extractMetadata(const QString& path, const std::optional<QString>& mimeTypeName,
                                        QObject* receiver, Completion completion) {
    // The guard turns null when the receiver is destroyed, so no dangling pointer is carried along
    // while the file is being read.
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([=, completion = std::move(completion)] {
        auto metadata = extractMetadataNow(path, mimeTypeName);
        postToMainThread(guard, [completion, metadata = std::move(metadata)] { completion(metadata); });
    });
}

std::optional<DownloadMetadata> MetadataExtractor::extractMetadataNow(
    const QString& path, const std::optional<QString>& mimeTypeName) {
    if (!mimeTypeName) return std::nullopt;
    // The tests are case-sensitive substring matches tried in order: "audio/mpeg" matches here,
    // "Audio/MPEG" matches nothing, and a name holding both "audio" and "video" is read as audio.
    if (mimeTypeName->contains(QLatin1String("audio"))) return extractAudioMetadata(path);
    if (mimeTypeName->contains(QLatin1String("video")) || mimeTypeName->contains(QLatin1String("movie")))
        return extractVideoMetadata(path);
    if (mimeTypeName->contains(QLatin1String("image"))) return extractImageMetadata(path);
    return std::nullopt;
}

std::optional<DownloadMetadata> MetadataExtractor::extractAudioMetadata(const QString& path) {
    const auto facts = MediaInfo::readAudio(path);
    if (!facts) return std::nullopt;
    DownloadMetadata metadata;
    metadata.title = facts->title;
    metadata.artist = facts->artist;
    metadata.genre = facts->genre;
    metadata.bpm = facts->bpm;
    metadata.key = facts->key;
    metadata.duration = facts->duration;
    // A rate of 320000 is stored as 320; an unknown rate leaves the field unset.
    if (facts->bitRate) metadata.bitrate = *facts->bitRate / 1000;
    metadata.sampleRate = facts->sampleRate;
    metadata.tags = facts->tags;
    if (!metadata.title && !metadata.artist && !metadata.genre && !metadata.bpm && !metadata.bitrate &&
        !metadata.sampleRate && !metadata.duration)
        return std::nullopt;
    return metadata;
}

std::optional<DownloadMetadata> MetadataExtractor::extractVideoMetadata(const QString& path) {
    const auto facts = MediaInfo::readVideo(path);
    if (!facts) return std::nullopt;
    // Either fact is enough, so a file with a known duration but no video track still gives
    // metadata.
    if (!facts->hasVideoTrack && !facts->duration) return std::nullopt;
    DownloadMetadata metadata;
    metadata.duration = facts->duration;
    metadata.width = facts->width;
    metadata.height = facts->height;
    metadata.frameRate = facts->frameRate;
    metadata.codec = facts->codec;
    return metadata;
}

std::optional<DownloadMetadata> MetadataExtractor::extractImageMetadata(const QString& path) {
    const auto facts = MediaInfo::readImage(path);
    if (!facts || (!facts->width && !facts->height && !facts->colorModel)) return std::nullopt;
    DownloadMetadata metadata;
    metadata.width = facts->width;
    metadata.height = facts->height;
    metadata.colorSpace = facts->colorModel;
    return metadata;
}

}  // namespace kestrune
