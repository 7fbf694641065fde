/*
 * Converts import jobs between JobRequest and JSON, and checks that their paths survive the trip
 * as text. Reading goes from bytes through parseJson to jobRequestFromJson, which checks the keys
 * in a fixed order and returns the first failure as a message. Writing goes through toJson, whose
 * insertion order is the key order of the output. checkJobPathsTravel is separate: neither writer
 * calls it, so a producer has to call it before sending a job.
 */
#include "core/JobRequest.h"

#include "core/JsonFields.h"

namespace kestrune {

namespace {

using jsonfields::field;

constexpr char kRecord[] = "job";
QString missing(const char* key) { return jsonfields::missingFieldError(kRecord, key); }
QString wrongType(const char* key, const char* expected) {
    return jsonfields::wrongFieldTypeError(kRecord, key, expected);
}

}  // namespace

// U+FFFD stands in for bytes that were not UTF-8; a lone surrogate cannot be written as UTF-8 at all.
bool pathTravelsUnchanged(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A name that really contains U+FFFD is refused too, as the text alone cannot tell it from
        // a replaced byte.
        if (c == QChar::ReplacementCharacter) return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
            // Steps over the low half of the pair. U+1F600 is D83D DE00: without this step DE00
            // would be met alone in the next round and refused.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

OrderedJson toJson(const JobRequest& job) {
    OrderedJson out = OrderedJson::object();
    out["id"] = toStd(uuidToString(job.id));
    out["projectPath"] = toStd(job.projectPath);
    out["finderTargetDir"] = toStd(job.finderTargetDir);
    out["premiereBinPath"] = toStd(job.premiereBinPath);
    out["files"] = toJsonArray(job.files);
    // Written as the number it is, without the toReferenceDate conversion that the folder sync and
    // template records use.
    out["createdAt"] = job.createdAt;
    if (job.syncId) out["syncId"] = toStd(uuidToString(*job.syncId));
    out["pendingHashes"] = toJsonArray(job.pendingHashes);
    if (job.assetType) out["assetType"] = toStd(*job.assetType);
    out["nleType"] = toStd(rawValue(job.nleType));
    return out;
}

QByteArray toJsonBytes(const JobRequest& job) { return QByteArray::fromStdString(toJson(job).dump()); }

Result<JobRequest, QString> jobRequestFromJson(const Json& json) {
    using R = Result<JobRequest, QString>;
    if (!json.is_object()) return R::failure(QStringLiteral("job: not a JSON object"));
    JobRequest job;

    const Json* value = field(json, "id");
    if (!value) return R::failure(missing("id"));
    const auto id = jsonUuid(*value);
    if (!id) return R::failure(wrongType("id", "a UUID"));
    job.id = *id;

    struct TextField { const char* key; QString* target; };
    for (const TextField& entry : {TextField{"projectPath", &job.projectPath},
                                   TextField{"finderTargetDir", &job.finderTargetDir},
                                   TextField{"premiereBinPath", &job.premiereBinPath}}) {
        value = field(json, entry.key);
        if (!value) return R::failure(missing(entry.key));
        const auto text = jsonString(*value);
        if (!text) return R::failure(wrongType(entry.key, "a string"));
        *entry.target = *text;
    }

    value = field(json, "files");
    if (!value) return R::failure(missing("files"));
    const auto files = jsonStringArray(*value);
    if (!files) return R::failure(wrongType("files", "an array of strings"));
    job.files = *files;

    value = field(json, "createdAt");
    if (!value) return R::failure(missing("createdAt"));
    const auto createdAt = jsonNumber(*value);
    if (!createdAt) return R::failure(wrongType("createdAt", "a number"));
    job.createdAt = *createdAt;

    // From here on the keys are optional: the assignment inside the condition is intended, and an
    // absent or null key leaves the default, so nleType stays premiere. A key that is present must
    // still decode.
    if ((value = field(json, "syncId"))) {
        const auto syncId = jsonUuid(*value);
        if (!syncId) return R::failure(wrongType("syncId", "a UUID"));
        job.syncId = *syncId;
    }
    // Always written by toJson but not demanded here; its length is not compared with that of
    // files.
    if ((value = field(json, "pendingHashes"))) {
        const auto hashes = jsonStringArray(*value);
        if (!hashes) return R::failure(wrongType("pendingHashes", "an array of strings"));
        job.pendingHashes = *hashes;
    }
    if ((value = field(json, "assetType"))) {
        const auto assetType = jsonString(*value);
        if (!assetType) return R::failure(wrongType("assetType", "a string"));
        job.assetType = *assetType;
    }
    if ((value = field(json, "nleType"))) {
        const auto text = jsonString(*value);
        // A value that is not a string and a string that names no known editor end in the same
        // error.
        const auto nleType = text ? nleTypeFromRaw(*text) : std::nullopt;
        if (!nleType) return R::failure(wrongType("nleType", "\"premiere\" or \"resolve\""));
        job.nleType = *nleType;
    }
    return job;
}

Result<JobRequest, QString> jobRequestFromJsonBytes(const QByteArray& bytes) {
    const Json json = parseJson(bytes);
    // Tested first, since a discarded value is not an object either and would be reported as "job:
    // not a JSON object".
    if (json.is_discarded()) return Result<JobRequest, QString>::failure(QStringLiteral("job: malformed JSON"));
    return jobRequestFromJson(json);
}

Status<QString> checkJobPathsTravel(const JobRequest& job) {
    // premiereBinPath is left out: it holds bin names, not a path on disk. The first path that
    // fails ends the check and is quoted in the error.
    QStringList paths{job.projectPath, job.finderTargetDir};
    paths += job.files;
    for (const QString& path : paths)
        if (!pathTravelsUnchanged(path))
            return Status<QString>::failure(
                QStringLiteral("The path \"%1\" is not valid UTF-8 and cannot be sent to the editor").arg(path));
    return Done{};
}

}  // namespace kestrune
