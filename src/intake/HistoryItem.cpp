/*
 * Turns a history record into JSON and back, with the instant carried as UTC text. Reading is all
 * or nothing: a required value that is missing or unusable gives no record instead of a
 * half-filled one. ProcessingHistoryManager reads both its stored array and the placement notes of
 * moves through this code, so a changed key or a stricter check affects both.
 */
#include "intake/HistoryItem.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace kestrune {

namespace {

// Milliseconds keep the order of records made within one second across a restart; readers of
// whole-second texts read these too (ISO 8601 allows the fraction).
QString isoText(TimeStamp time) {
    // Floor, not a cast alone, keeps times before 1970 from rounding up: -0.0005 s becomes -1 ms,
    // not 0. 1714555800.25 gives "2024-05-01T09:30:00.250Z".
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(time * 1000.0)), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

// A date-time with its zone ("Z" or an offset); a time without zone names no instant.
std::optional<TimeStamp> isoTime(const Json& value) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODate);
    // Qt marks a text without zone as local time. With an offset, "2024-05-01T11:30:00+02:00" is
    // the same instant as 09:30 UTC.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime) return std::nullopt;
    return static_cast<TimeStamp>(time.toMSecsSinceEpoch()) / 1000.0;
}

// Absent and null both mean no value and leave `ok` alone; another type clears it. Nothing here
// sets it back to true, so several calls can share one flag.
std::optional<QString> optionalText(const Json& json, const char* key, bool& ok) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    auto text = jsonString(*it);
    if (!text) ok = false;
    return text;
}

}  // namespace

OrderedJson toJson(const HistoryItem& item) {
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(uuidToString(item.id));
    json["filename"] = toStd(item.filename);
    json["assetType"] = toStd(rawValue(item.assetType));
    json["sourcePath"] = toStd(item.sourcePath);
    if (item.destinationPath) json["destinationPath"] = toStd(*item.destinationPath);
    if (item.targetProject) json["targetProject"] = toStd(*item.targetProject);
    json["timestamp"] = toStd(isoText(item.timestamp));
    json["status"] = toStd(rawValue(item.status));
    json["isFolder"] = item.isFolder;
    json["fileCount"] = item.fileCount;
    if (item.sourceStayed) json["sourceStayed"] = true;
    return json;
}

std::optional<HistoryItem> historyItemFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    // Returns a reference, so the null that stands in for a missing key must be static to outlive
    // the call.
    const auto field = [&json](const char* key) -> const Json& {
        static const Json missing;
        const auto it = json.find(key);
        return it == json.end() ? missing : *it;
    };

    const auto id = jsonUuid(field("id"));
    const auto filename = jsonString(field("filename"));
    const auto assetTypeText = jsonString(field("assetType"));
    const auto sourcePath = jsonString(field("sourcePath"));
    const auto timestamp = isoTime(field("timestamp"));
    const auto statusText = jsonString(field("status"));
    const auto isFolder = jsonBool(field("isFolder"));
    const auto fileCount = jsonInteger(field("fileCount"));
    if (!id || !filename || !assetTypeText || !sourcePath || !timestamp || !statusText || !isFolder || !fileCount)
        return std::nullopt;
    const auto assetType = assetTypeFromRaw(*assetTypeText);
    const auto status = itemStatusFromRaw(*statusText);
    if (!assetType || !status) return std::nullopt;
    // Checked before the cast to int below, which would turn 3000000000 into a different count.
    if (*fileCount < std::numeric_limits<int>::min() || *fileCount > std::numeric_limits<int>::max())
        return std::nullopt;

    bool ok = true;
    HistoryItem item;
    item.id = *id;
    item.filename = *filename;
    item.assetType = *assetType;
    item.sourcePath = *sourcePath;
    item.destinationPath = optionalText(json, "destinationPath", ok);
    item.targetProject = optionalText(json, "targetProject", ok);
    item.timestamp = *timestamp;
    item.status = *status;
    item.isFolder = *isFolder;
    item.fileCount = static_cast<int>(*fileCount);
    if (const auto stayed = json.find("sourceStayed"); stayed != json.end()) {
        const auto flag = jsonBool(*stayed);
        if (!flag) return std::nullopt;
        item.sourceStayed = *flag;
    }
    // Judged once for both optional texts.
    if (!ok) return std::nullopt;
    return item;
}

}  // namespace kestrune
