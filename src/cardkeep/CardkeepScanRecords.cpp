/*
 * Converts card scans and their files to and from the JSON of the offload files, and picks a
 * scan's files by category. A scan is written and read through the per-file functions, so a change
 * to a file's fields reaches both forms. Writer and reader must agree on each key and on the raw
 * enum texts. Dates lose their fraction on writing: a creationDate of 100.9 is read back as 100,
 * so a scan that has been through the file need not equal the one in memory.
 */
#include "cardkeep/CardkeepScanRecords.h"

#include "cardkeep/CardkeepOffloadJson.h"
#include "core/JsonFields.h"

namespace kestrune {

using namespace jsonfields;

// Returns copies in the order of the scan, and an empty list when no file has the category.
QList<CardkeepSourceFile> CardkeepScanResult::filesOf(CardkeepFileCategory category) const {
    QList<CardkeepSourceFile> out;
    for (const auto& file : files)
        if (file.category == category) out.append(file);
    return out;
}

Json toOffloadJson(const CardkeepSourceFile& file) {
    Json out = Json::object();
    out["id"] = str(uuidToString(file.id));
    out["relativePath"] = str(file.relativePath);
    out["fileName"] = str(file.fileName);
    out["fileExtension"] = str(file.fileExtension);
    out["category"] = str(rawValue(file.category));
    out["fileSize"] = file.fileSize;
    // A date that is not known gets no key at all, rather than a null or a zero that could pass
    // for 1970.
    if (file.creationDate) out["creationDate"] = isoDateText(*file.creationDate);
    if (file.modificationDate) out["modificationDate"] = isoDateText(*file.modificationDate);
    return out;
}

Json toOffloadJson(const CardkeepScanResult& scan) {
    Json out = Json::object();
    out["volumeName"] = str(scan.volumeName);
    out["volumePath"] = str(scan.volumePath);
    // Filled as a local array and then moved into place, which spares a copy of what can be a long
    // list.
    Json files = Json::array();
    for (const auto& file : scan.files) files.push_back(toOffloadJson(file));
    out["files"] = std::move(files);
    out["totalSize"] = scan.totalSize;
    out["scanDate"] = isoDateText(scan.scanDate);
    out["detectedBrand"] = str(rawValue(scan.detectedBrand));
    Json days = Json::array();
    for (const TimeStamp day : scan.uniqueCalendarDays) days.push_back(isoDateText(day));
    out["uniqueCalendarDays"] = std::move(days);
    if (scan.earliestDate) out["earliestDate"] = isoDateText(*scan.earliestDate);
    if (scan.latestDate) out["latestDate"] = isoDateText(*scan.latestDate);
    return out;
}

std::optional<CardkeepSourceFile> sourceFileFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepSourceFile f;
    // Stops at the first field that fails. What was filled in by then is thrown away with f, so
    // the order of the fields does not affect the result.
    const bool ok = requiredField(json, "id", f.id, jsonUuid) && requiredField(json, "relativePath", f.relativePath, jsonString) &&
                    requiredField(json, "fileName", f.fileName, jsonString) &&
                    requiredField(json, "fileExtension", f.fileExtension, jsonString) &&
                    requiredField(json, "category", f.category, rawEnum<cardkeepFileCategoryFromRaw>) &&
                    requiredField(json, "fileSize", f.fileSize, jsonInteger) &&
                    optionalField(json, "creationDate", f.creationDate, isoDateFromJson) &&
                    optionalField(json, "modificationDate", f.modificationDate, isoDateFromJson);
    if (!ok) return std::nullopt;
    return f;
}

std::optional<CardkeepScanResult> scanResultFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepScanResult s;
    // These wrap the element readers in the one-argument form that requiredField takes for its
    // conversion.
    const auto files = [](const Json& v) { return arrayOf(v, sourceFileFromOffloadJson); };
    const auto days = [](const Json& v) { return arrayOf(v, isoDateFromJson); };
    // The totals and dates are taken as stored and not worked out again from the files, so code
    // that changes the list of files must update totalSize, the calendar days and the earliest and
    // latest date itself. An empty scan still needs its "files" and "uniqueCalendarDays" keys,
    // which the writer puts out as empty arrays.
    const bool ok = requiredField(json, "volumeName", s.volumeName, jsonString) &&
                    requiredField(json, "volumePath", s.volumePath, jsonString) && requiredField(json, "files", s.files, files) &&
                    requiredField(json, "totalSize", s.totalSize, jsonInteger) &&
                    requiredField(json, "scanDate", s.scanDate, isoDateFromJson) &&
                    requiredField(json, "detectedBrand", s.detectedBrand, rawEnum<cardkeepCameraBrandFromRaw>) &&
                    requiredField(json, "uniqueCalendarDays", s.uniqueCalendarDays, days) &&
                    optionalField(json, "earliestDate", s.earliestDate, isoDateFromJson) &&
                    optionalField(json, "latestDate", s.latestDate, isoDateFromJson);
    if (!ok) return std::nullopt;
    return s;
}

}  // namespace kestrune
