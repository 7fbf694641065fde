/*
 * Works out a transfer's counts and outcome from its per-file results, and converts results and
 * reports to JSON and back. Nothing derived is stored: each call goes through the results list
 * again, so the figures follow its current content. The readers demand the keys that the writers
 * produce, with "error" as the one optional key, so a change to one side needs the same change on
 * the other. The lists of files left out are not written and come back empty.
 */
#include "cardkeep/CardkeepCopyRecords.h"

#include "cardkeep/CardkeepOffloadJson.h"
#include "core/JsonFields.h"

#include <cmath>

namespace kestrune {

using namespace jsonfields;

// A cancel outranks a failure: 10 files with 8 results, one of them failed, leave notCopiedCount
// at 2 and give cancelled. The search for kCancelled covers a cancel during the last file, when
// every file has a result and the count is 0. A transfer of no files is verified.
CardkeepTransferOutcome CardkeepCopyReport::outcome() const {
    const bool stopped = std::any_of(results.begin(), results.end(), [](const CardkeepCopyResult& r) {
        return r.error == QLatin1String(CardkeepCopyResult::kCancelled);
    });
    if (notCopiedCount() > 0 || stopped) return CardkeepTransferOutcome::cancelled;
    return failCount() > 0 ? CardkeepTransferOutcome::failed : CardkeepTransferOutcome::verified;
}

qint64 CardkeepCopyReport::successCount() const {
    return std::count_if(results.begin(), results.end(), [](const CardkeepCopyResult& r) { return r.succeeded(); });
}

// A file that was retried and still failed is counted by failCount, not here.
qint64 CardkeepCopyReport::warningCount() const {
    return std::count_if(results.begin(), results.end(),
                         [](const CardkeepCopyResult& r) { return r.succeeded() && r.retryCount > 0; });
}

// Fractions are dropped, so 59.9 seconds read "59s". Minutes are not split into hours: 3725
// seconds give 62 minutes and 5 seconds.
QString CardkeepCopyReport::formattedDuration() const {
    const auto seconds = static_cast<qint64>(std::trunc(endTime - startTime));
    if (seconds < 60) return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

Json toOffloadJson(const CardkeepCopyResult& result) {
    Json out = Json::object();
    out["id"] = str(uuidToString(result.id));
    out["sourceFile"] = toOffloadJson(result.sourceFile);
    out["destinationPath"] = str(result.destinationPath);
    out["sourceChecksum"] = str(result.sourceChecksum);
    out["destinationChecksum"] = str(result.destinationChecksum);
    out["sizesMatch"] = result.sizesMatch;
    out["checksumsMatch"] = result.checksumsMatch;
    out["bytesMatch"] = result.bytesMatch;
    out["retryCount"] = result.retryCount;
    // The key is left out when there is no error, rather than written as null.
    if (result.error) out["error"] = str(*result.error);
    out["copyDuration"] = result.copyDuration;
    return out;
}

Json toOffloadJson(const CardkeepCopyReport& report) {
    Json out = Json::object();
    out["id"] = str(uuidToString(report.id));
    out["projectName"] = str(report.projectName);
    out["volumeName"] = str(report.volumeName);
    out["startTime"] = isoDateText(report.startTime);
    out["endTime"] = isoDateText(report.endTime);
    out["totalFiles"] = report.totalFiles;
    out["totalSize"] = report.totalSize;
    Json results = Json::array();
    for (const auto& result : report.results) results.push_back(toOffloadJson(result));
    out["results"] = std::move(results);
    out["skippedCount"] = report.skippedCount;
    return out;
}

std::optional<CardkeepCopyResult> copyResultFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepCopyResult r;
    // The chain stops at the first field that is missing or unfit, and r may then be half filled;
    // it is returned only when every step succeeded.
    const bool ok = requiredField(json, "id", r.id, jsonUuid) &&
                    requiredField(json, "sourceFile", r.sourceFile, sourceFileFromOffloadJson) &&
                    requiredField(json, "destinationPath", r.destinationPath, jsonString) &&
                    requiredField(json, "sourceChecksum", r.sourceChecksum, jsonString) &&
                    requiredField(json, "destinationChecksum", r.destinationChecksum, jsonString) &&
                    requiredField(json, "sizesMatch", r.sizesMatch, jsonBool) &&
                    requiredField(json, "checksumsMatch", r.checksumsMatch, jsonBool) &&
                    requiredField(json, "bytesMatch", r.bytesMatch, jsonBool) &&
                    requiredField(json, "retryCount", r.retryCount, jsonInteger) &&
                    optionalField(json, "error", r.error, jsonString) &&
                    requiredField(json, "copyDuration", r.copyDuration, jsonNumber);
    if (!ok) return std::nullopt;
    return r;
}

// totalFiles is taken as stored and not compared with the results. A log with fewer results than
// files therefore still yields cancelled from outcome(), although notCopied is empty.
std::optional<CardkeepCopyReport> copyReportFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepCopyReport r;
    const auto results = [](const Json& v) { return arrayOf(v, copyResultFromOffloadJson); };
    const bool ok = requiredField(json, "id", r.id, jsonUuid) && requiredField(json, "projectName", r.projectName, jsonString) &&
                    requiredField(json, "volumeName", r.volumeName, jsonString) &&
                    requiredField(json, "startTime", r.startTime, isoDateFromJson) &&
                    requiredField(json, "endTime", r.endTime, isoDateFromJson) &&
                    requiredField(json, "totalFiles", r.totalFiles, jsonInteger) &&
                    requiredField(json, "totalSize", r.totalSize, jsonInteger) &&
                    requiredField(json, "results", r.results, results) &&
                    requiredField(json, "skippedCount", r.skippedCount, jsonInteger);
    if (!ok) return std::nullopt;
    return r;
}

}  // namespace kestrune
