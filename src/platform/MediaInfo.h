#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrune {

// What a media file says about itself. Only what the file holds is set.
struct MediaFacts {
    std::optional<std::int64_t> duration;  // whole seconds, fraction dropped
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> genre;
    std::optional<std::int64_t> bpm;
    std::optional<QString> key;
    std::optional<std::int64_t> bitRate;     // bits per second
    std::optional<std::int64_t> sampleRate;  // hertz
    QStringList tags;                        // the other non-empty text tags, in file order
    bool hasVideoTrack = false;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> frameRate;
    std::optional<QString> codec;
    std::optional<QString> colorModel;  // "RGB" or "Gray"
};

// Reads media facts: audio and video through libavformat, images through Qt's image reader.
// Blocking file reads; call it off the main thread. Each read returns nothing when the file
// cannot be opened as that kind of media. Safe to call from several threads at once.
class MediaInfo {
public:
    // Duration, title, artist, genre, BPM, key, bit rate, sample rate and the other tags.
    static std::optional<MediaFacts> readAudio(const QString& path);
    // Duration, and size, frame rate and codec of the first video track.
    static std::optional<MediaFacts> readVideo(const QString& path);
    // Pixel size and colour model.
    static std::optional<MediaFacts> readImage(const QString& path);

    // A codec tag as libavformat holds it (first character in the lowest byte) as text in file
    // order, blanks trimmed ("avc1"); "0x" and eight hex digits when it is not printable text.
    static QString codecTagToString(std::uint32_t tag);

    // Container bookkeeping keys that never count as tags (compared without case).
    static bool isBookkeepingKey(const QString& key);
};

}  // namespace kestrune
