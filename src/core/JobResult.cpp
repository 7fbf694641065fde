/*
 * Reads the editor's answer to a job from JSON into a JobResult. jobResultFromJsonBytes parses the
 * text and hands over to jobResultFromJson, which stops at the first bad key and returns a message
 * naming it.
 */
#include "core/JobResult.h"

#include "core/JsonFields.h"

namespace kestrune {

namespace {

using jsonfields::field;

constexpr char kResultRecord[] = "result";
QString missingResultField(const char* key) { return jsonfields::missingFieldError(kResultRecord, key); }
QString wrongResultFieldType(const char* key, const char* expected) {
    return jsonfields::wrongFieldTypeError(kResultRecord, key, expected);
}

}  // namespace

Result<JobResult, QString> jobResultFromJson(const Json& json) {
    using R = Result<JobResult, QString>;
    if (!json.is_object()) return R::failure(QStringLiteral("result: not a JSON object"));
    JobResult result;

    const Json* value = field(json, "jobId");
    if (!value) return R::failure(missingResultField("jobId"));
    const auto jobId = jsonUuid(*value);
    if (!jobId) return R::failure(wrongResultFieldType("jobId", "a UUID"));
    result.jobId = *jobId;

    value = field(json, "success");
    if (!value) return R::failure(missingResultField("success"));
    // The flag is taken as sent and not weighed against the lists: true with entries in
    // failedFiles decodes.
    const auto success = jsonBool(*value);
    if (!success) return R::failure(wrongResultFieldType("success", "true or false"));
    result.success = *success;

    struct ListField { const char* key; QStringList* target; };
    // Both lists are required even when empty: a result without the second gives result:
    // "failedFiles" is missing, while [] is accepted.
    for (const ListField& entry : {ListField{"importedFiles", &result.importedFiles},
                                   ListField{"failedFiles", &result.failedFiles}}) {
        value = field(json, entry.key);
        if (!value) return R::failure(missingResultField(entry.key));
        const auto list = jsonStringArray(*value);
        if (!list) return R::failure(wrongResultFieldType(entry.key, "an array of strings"));
        *entry.target = *list;
    }

    if ((value = field(json, "error"))) {
        const auto error = jsonString(*value);
        if (!error) return R::failure(wrongResultFieldType("error", "a string"));
        result.error = *error;
    }
    // Stays absent when the key is missing or null; [] gives a present, empty list, so the two can
    // be told apart.
    if ((value = field(json, "alreadyImported"))) {
        const auto list = jsonStringArray(*value);
        if (!list) return R::failure(wrongResultFieldType("alreadyImported", "an array of strings"));
        result.alreadyImported = *list;
    }
    return result;
}

Result<JobResult, QString> jobResultFromJsonBytes(const QByteArray& bytes) {
    const Json json = parseJson(bytes);
    // Without this test malformed text would be reported as "result: not a JSON object", since a
    // discarded value is not an object.
    if (json.is_discarded()) return Result<JobResult, QString>::failure(QStringLiteral("result: malformed JSON"));
    return jobResultFromJson(json);
}

}  // namespace kestrune
