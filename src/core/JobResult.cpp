#include "core/JobResult.h"

#include "core/JsonFields.h"

namespace kestrune {

namespace {

using jsonfields::field;

constexpr char kRecord[] = "result";
QString missing(const char* key) { return jsonfields::missingFieldError(kRecord, key); }
QString wrongType(const char* key, const char* expected) {
    return jsonfields::wrongFieldTypeError(kRecord, key, expected);
}

}  // namespace

Result<JobResult, QString> jobResultFromJson(const Json& json) {
    using R = Result<JobResult, QString>;
    if (!json.is_object()) return R::failure(QStringLiteral("result: not a JSON object"));
    JobResult result;

    const Json* value = field(json, "jobId");
    if (!value) return R::failure(missing("jobId"));
    const auto jobId = jsonUuid(*value);
    if (!jobId) return R::failure(wrongType("jobId", "a UUID"));
    result.jobId = *jobId;

    value = field(json, "success");
    if (!value) return R::failure(missing("success"));
    const auto success = jsonBool(*value);
    if (!success) return R::failure(wrongType("success", "true or false"));
    result.success = *success;

    struct ListField { const char* key; QStringList* target; };
    for (const ListField& entry : {ListField{"importedFiles", &result.importedFiles},
                                   ListField{"failedFiles", &result.failedFiles}}) {
        value = field(json, entry.key);
        if (!value) return R::failure(missing(entry.key));
        const auto list = jsonStringArray(*value);
        if (!list) return R::failure(wrongType(entry.key, "an array of strings"));
        *entry.target = *list;
    }

    if ((value = field(json, "error"))) {
        const auto error = jsonString(*value);
        if (!error) return R::failure(wrongType("error", "a string"));
        result.error = *error;
    }
    if ((value = field(json, "alreadyImported"))) {
        const auto list = jsonStringArray(*value);
        if (!list) return R::failure(wrongType("alreadyImported", "an array of strings"));
        result.alreadyImported = *list;
    }
    return result;
}

Result<JobResult, QString> jobResultFromJsonBytes(const QByteArray& bytes) {
    const Json json = parseJson(bytes);
    if (json.is_discarded()) return Result<JobResult, QString>::failure(QStringLiteral("result: malformed JSON"));
    return jobResultFromJson(json);
}

}  // namespace kestrune
