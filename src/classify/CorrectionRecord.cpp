/*
 * Converts a correction to and from the JSON object stored in the history file. Both functions
 * must agree on key names and value forms, because what toJson() writes is read back by
 * correctionRecordFromJson(). Reading stops at the first bad field and returns a message naming
 * it.
 */
#include "classify/CorrectionRecord.h"

#include "core/JsonFields.h"

namespace kestrune {

// Absent optional values are left out rather than written as null, and the ordered object keeps
// the keys in the sequence written here.
OrderedJson toJson(const CorrectionRecord& record) {
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(uuidToString(record.id));
    json["filename"] = toStd(record.filename);
    json["fileExtension"] = toStd(record.fileExtension);
    if (record.detectedSource) json["detectedSource"] = toStd(rawValue(*record.detectedSource));
    if (record.metadataSummary) json["metadataSummary"] = toStd(*record.metadataSummary);
    json["originalPrediction"] = toStd(rawValue(record.originalPrediction));
    json["correctedType"] = toStd(rawValue(record.correctedType));
    // The time is stored as a reference date, so the reader has to use the matching referenceDate
    // conversion.
    json["correctedAt"] = toReferenceDate(record.correctedAt);
    if (record.originUrl) json["originUrl"] = toStd(*record.originUrl);
    return json;
}

Result<CorrectionRecord, QString> correctionRecordFromJson(const Json& json) {
    using namespace jsonfields;
    using Failure = Result<CorrectionRecord, QString>;
    if (!json.is_object()) return Failure::failure(QStringLiteral("a correction is not an object"));

    CorrectionRecord record;
    // Builds the failure for one key; for "id" the text reads: "id" is missing or invalid.
    const auto failed = [](const char* key) {
        return Failure::failure(QStringLiteral("\"%1\" is missing or invalid").arg(QLatin1String(key)));
    };
    if (!requiredField(json, "id", record.id, jsonUuid)) return failed("id");
    if (!requiredField(json, "filename", record.filename, jsonString)) return failed("filename");
    if (!requiredField(json, "fileExtension", record.fileExtension, jsonString)) return failed("fileExtension");
    // An optional field may be absent, but a value that is present and cannot be converted still
    // fails the whole record.
    if (!optionalField(json, "detectedSource", record.detectedSource, rawEnum<detectedSourceFromRaw>))
        return failed("detectedSource");
    if (!optionalField(json, "metadataSummary", record.metadataSummary, jsonString))
        return failed("metadataSummary");
    if (!requiredField(json, "originalPrediction", record.originalPrediction, rawEnum<assetTypeFromRaw>))
        return failed("originalPrediction");
    if (!requiredField(json, "correctedType", record.correctedType, rawEnum<assetTypeFromRaw>)) return failed("correctedType");
    if (!requiredField(json, "correctedAt", record.correctedAt, referenceDate)) return failed("correctedAt");
    if (!optionalField(json, "originUrl", record.originUrl, jsonString)) return failed("originUrl");
    return record;
}

}  // namespace kestrune
