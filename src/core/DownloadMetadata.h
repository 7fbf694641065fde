/*
 * A plain value record whose empty optionals mark facts that are absent, as distinct from zero or
 * empty text.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrune {

// Media facts read from a download (and from browser-supplied stock metadata); memory only.
struct DownloadMetadata {
    std::optional<QString> artist;
    std::optional<QString> title;
    std::optional<std::int64_t> duration;  // whole seconds
    std::optional<std::int64_t> bpm;
    std::optional<QString> key;
    // Not optional, so absent tags and an empty list look the same here, unlike in scrapedGenres.
    QStringList tags;
    std::optional<QString> genre;
    std::optional<std::int64_t> bitrate;  // kbit/s
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> frameRate;
    std::optional<QString> codec;
    std::optional<QString> colorSpace;
    std::optional<QString> scrapedProvider;
    std::optional<QStringList> scrapedGenres;
    std::optional<QStringList> scrapedMoods;
    std::optional<QString> originUrl;

    // DownloadItem's own defaulted comparison relies on this one. Frame rates compare exactly:
    // 29.97 differs from 30000.0/1001.
    friend bool operator==(const DownloadMetadata&, const DownloadMetadata&) = default;
};

}  // namespace kestrune
