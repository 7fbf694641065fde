#include "core/JobResult.h"

namespace kestrune {

namespace {

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString missing(const char* key) { return QStringLiteral("result: \"%1\" is missing").arg(QLatin1String(key)); }
QString wrongType(const char* key, const char* expected) {
    return QStringLiteral("result: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected));
}

}  // namespace

Result<JobResult, QString> jobResultFromJson(const Json& json) {
    using R = Result<JobResult, QString>;
    if (!json.is_object()) return R::failure(QStringLiteral("result: not a JSON object"));
    JobResult result;

    const Json* value = member(json, "jobId");
    if (!value) return R::failure(missing("jobId"));
    const auto jobId = jsonUuid(*value);
    if (!jobId) return R::failure(wrongType("jobId", "a UUID"));
    result.jobId = *jobId;

    value = member(json, "success");
    if (!value) return R::failure(missing("success"));
    const auto success = jsonBool(*value);
    if (!success) return R::failure(wrongType("success", "true or false"));
    result.success = *success;

    struct ListField { const char* key; QStringList* target; };
    for (const ListField& field : {ListField{"importedFiles", &result.importedFiles},
                                   ListField{"failedFiles", &result.failedFiles}}) {
        value = member(json, field.key);
        if (!value) return R::failure(missing(field.key));
        const auto list = jsonStringArray(*value);
        if (!list) return R::failure(wrongType(field.key, "an array of strings"));
        *field.target = *list;
    }

    if ((value = member(json, "error"))) {
        const auto error = jsonString(*value);
        if (!error) return R::failure(wrongType("error", "a string"));
        result.error = *error;
    }
    if ((value = member(json, "alreadyImported"))) {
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
