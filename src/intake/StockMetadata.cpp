#include "intake/StockMetadata.h"

namespace kestrune {

namespace {

// Reads one optional key; false when the key holds a value of the wrong type.
template <typename T, typename Reader>
bool readOptional(const Json& json, const char* key, std::optional<T>& field, Reader reader) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    auto value = reader(*it);
    if (!value) return false;
    field = std::move(*value);
    return true;
}

template <typename T>
void writeOptional(OrderedJson& json, const char* key, const std::optional<T>& field) {
    if (!field) return;
    if constexpr (std::is_same_v<T, QString>) {
        json[key] = field->toStdString();
    } else if constexpr (std::is_same_v<T, QStringList>) {
        OrderedJson array = OrderedJson::array();
        for (const auto& s : *field) array.push_back(s.toStdString());
        json[key] = std::move(array);
    } else {
        json[key] = *field;
    }
}

}  // namespace

OrderedJson toJson(const StockMetadata& m) {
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
    if (!json.is_object()) return std::nullopt;
    StockMetadata m;
    const bool ok = readOptional(json, "downloadId", m.downloadId, jsonInteger) &&
                    readOptional(json, "downloadUrl", m.downloadUrl, jsonString) &&
                    readOptional(json, "finalUrl", m.finalUrl, jsonString) &&
                    readOptional(json, "filename", m.filename, jsonString) &&
                    readOptional(json, "fileSize", m.fileSize, jsonInteger) &&
                    readOptional(json, "startTime", m.startTime, jsonString) &&
                    readOptional(json, "provider", m.provider, jsonString) &&
                    readOptional(json, "pageUrl", m.pageUrl, jsonString) &&
                    readOptional(json, "title", m.title, jsonString) &&
                    readOptional(json, "artists", m.artists, jsonStringArray) &&
                    readOptional(json, "genres", m.genres, jsonStringArray) &&
                    readOptional(json, "moods", m.moods, jsonStringArray) &&
                    readOptional(json, "instruments", m.instruments, jsonStringArray) &&
                    readOptional(json, "videoThemes", m.videoThemes, jsonStringArray) &&
                    readOptional(json, "tags", m.tags, jsonStringArray) &&
                    readOptional(json, "bpm", m.bpm, jsonInteger) &&
                    readOptional(json, "duration", m.duration, jsonInteger) &&
                    readOptional(json, "album", m.album, jsonString) &&
                    readOptional(json, "energy", m.energy, jsonString) &&
                    readOptional(json, "hasRichMetadata", m.hasRichMetadata, jsonBool) &&
                    readOptional(json, "scrapedAt", m.scrapedAt, jsonString) &&
                    readOptional(json, "sentAt", m.sentAt, jsonString);
    if (!ok) return std::nullopt;
    return m;
}

}  // namespace kestrune
