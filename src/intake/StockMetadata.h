#pragma once

#include "core/JsonValues.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrune {

// What the browser extension tells about one stock download. Every field is optional; the
// field names are the JSON keys.
struct StockMetadata {
    std::optional<std::int64_t> downloadId;
    std::optional<QString> downloadUrl;
    std::optional<QString> finalUrl;
    std::optional<QString> filename;
    std::optional<std::int64_t> fileSize;
    std::optional<QString> startTime;
    std::optional<QString> provider;
    std::optional<QString> pageUrl;
    std::optional<QString> title;
    std::optional<QStringList> artists;
    std::optional<QStringList> genres;
    std::optional<QStringList> moods;
    std::optional<QStringList> instruments;
    std::optional<QStringList> videoThemes;
    std::optional<QStringList> tags;
    std::optional<std::int64_t> bpm;
    std::optional<std::int64_t> duration;
    std::optional<QString> album;
    std::optional<QString> energy;
    std::optional<bool> hasRichMetadata;
    std::optional<QString> scrapedAt;
    std::optional<QString> sentAt;

    bool operator==(const StockMetadata&) const = default;
};

// Writes only the fields that are present, in declaration order.
OrderedJson toJson(const StockMetadata& metadata);
// Missing or null keys leave a field absent; a present key of the wrong JSON type (or a body that
// is not an object) makes the whole record undecodable. Unknown keys are ignored.
std::optional<StockMetadata> stockMetadataFromJson(const Json& json);

}  // namespace kestrune
