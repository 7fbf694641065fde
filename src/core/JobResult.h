#pragma once

#include "core/JsonValues.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestrune {

// The editor side's answer to a job. The program only ever reads one.
struct JobResult {
    QUuid jobId;
    bool success = false;
    QStringList importedFiles;  // entries of the job's files, exactly as sent
    QStringList failedFiles;
    std::optional<QString> error;
    std::optional<QStringList> alreadyImported;
};

// A posted result. The error names the key at fault.
Result<JobResult, QString> jobResultFromJson(const Json& json);
Result<JobResult, QString> jobResultFromJsonBytes(const QByteArray& bytes);

}  // namespace kestrune
