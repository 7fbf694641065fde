/*
 * Converts a stock record to JSON and back, with absent fields left out on writing and accepted as
 * missing on reading. Both directions spell out the same keys by hand, so a new field of the
 * struct must be added to both functions or it is lost on the way.
 */
#include "intake/StockMetadata.h"

#include "core/JsonFields.h"

namespace kestrune {

namespace {

// The branch is chosen at compile time because the conversions exist only for their own type:
// toStdString() would not compile for a number. Numbers and booleans take the last branch and are
// assigned directly.
template <typename T>
void writeOptional(OrderedJson& json, const char* key, const std::optional<T>& field) {
    if (!field) return;
    if constexpr (std::is_same_v<T, QString>) {
        json[key] = field->toStdString();
    } else if constexpr (std::is_same_v<T, QStringList>) {
        // A list that is present but empty is still written, which keeps it distinct from an
        // absent one.
        json[key] = jsonfields::stringArrayJson(*field);
    } else {
        json[key] = *field;
    }
}

}  // namespace

OrderedJson toJson(const StockMetadata& m) {
    // Starts as an object, so a record without any field becomes {} and not null, which
    // stockMetadataFromJson() would refuse. The order of the calls below is the order of the keys.
    OrderedJson json = OrderedJson::object();
    writeOptional(json, "downloadId", m.downloadId);
    writeOptional(json, "downloadUrl", m.downloadUrl);
    writeOptional(json, "finalUrl", m.finalUrl);
    writeOptional(json, "filename", m.filename);
    writeOptional(json, "fileSize", m.fileSize);
    writeOptional(json, "startTime", m.startTime);
    writeOptional(json, "provider", m.provider);
    writeOptional(json, "pageUrl", m.pageUrl);
    writeOptional(json, "title", m.title);
    writeOptional(json, "artists", m.artists);
    writeOptional(json, "genres", m.genres);
    writeOptional(json, "moods", m.moods);
    writeOptional(json, "instruments", m.instruments);
    writeOptional(json, "videoThemes", m.videoThemes);
    writeOptional(json, "tags", m.tags);
    writeOptional(json, "bpm", m.bpm);
    writeOptional(json, "duration", m.duration);
    writeOptional(json, "album", m.album);
    writeOptional(json, "energy", m.energy);
    writeOptional(json, "hasRichMetadata", m.hasRichMetadata);
    writeOptional(json, "scrapedAt", m.scrapedAt);
    writeOptional(json, "sentAt", m.sentAt);
    return json;
}

std::optional<StockMetadata> stockMetadataFromJson(const Json& json) {
    using jsonfields::optionalField;
    if (!json.is_object()) return std::nullopt;
    StockMetadata m;
    // The chain stops at the first field that fails to decode: "bpm": 120 is read, while "bpm":
    // "120" ends it and the later fields are not looked at.
    const bool ok = optionalField(json, "downloadId", m.downloadId, jsonInteger) &&
                    optionalField(json, "downloadUrl", m.downloadUrl, jsonString) &&
                    optionalField(json, "finalUrl", m.finalUrl, jsonString) &&
                    optionalField(json, "filename", m.filename, jsonString) &&
                    optionalField(json, "fileSize", m.fileSize, jsonInteger) &&
                    optionalField(json, "startTime", m.startTime, jsonString) &&
                    optionalField(json, "provider", m.provider, jsonString) &&
                    optionalField(json, "pageUrl", m.pageUrl, jsonString) &&
                    optionalField(json, "title", m.title, jsonString) &&
                    optionalField(json, "artists", m.artists, jsonStringArray) &&
                    optionalField(json, "genres", m.genres, jsonStringArray) &&
                    optionalField(json, "moods", m.moods, jsonStringArray) &&
                    optionalField(json, "instruments", m.instruments, jsonStringArray) &&
                    optionalField(json, "videoThemes", m.videoThemes, jsonStringArray) &&
                    optionalField(json, "tags", m.tags, jsonStringArray) &&
                    optionalField(json, "bpm", m.bpm, jsonInteger) &&
                    optionalField(json, "duration", m.duration, jsonInteger) &&
                    optionalField(json, "album", m.album, jsonString) &&
                    optionalField(json, "energy", m.energy, jsonString) &&
                    optionalField(json, "hasRichMetadata", m.hasRichMetadata, jsonBool) &&
                    optionalField(json, "scrapedAt", m.scrapedAt, jsonString) &&
                    optionalField(json, "sentAt", m.sentAt, jsonString);
    // Fields read before the failure are discarded with the local record, so callers get a
    // complete decoding or nothing.
    if (!ok) return std::nullopt;
    return m;
}

}  // namespace kestrune
