#pragma once

#include "core/JsonValues.h"
#include "core/NLEType.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestrune {

// An import job for an editor: which files go into which bin of which project.
struct JobRequest {
    QUuid id;
    QString projectPath;  // project file, ".drp" or Resolve pseudo path
    QString finderTargetDir;  // the folder on disk that holds the files
    QString premiereBinPath;  // bin names joined by "/"
    QStringList files;
    TimeStamp createdAt = 0;  // seconds since 1970
    std::optional<QUuid> syncId;  // the folder sync that made the job
    QStringList pendingHashes;  // folder-sync jobs: one content hash per entry of files
    std::optional<QString> assetType;  // AssetType raw value, passed through as text
    NLEType nleType = NLEType::premiere;
};

// Compact form in the editors' key order: syncId and assetType left out when absent, pendingHashes
// always written.
OrderedJson toJson(const JobRequest& job);
QByteArray toJsonBytes(const JobRequest& job);

// A posted job. The error names the key at fault.
Result<JobRequest, QString> jobRequestFromJson(const Json& json);
Result<JobRequest, QString> jobRequestFromJsonBytes(const QByteArray& bytes);

// Paths travel as JSON text. A file name that was not valid UTF-8 was decoded lossily, so its text
// would name another file at the editor; producers check a job with this before handing it over.
Status<QString> checkJobPathsTravel(const JobRequest& job);
// The test behind it for one path: false when the text holds a stand-in for undecodable bytes.
bool pathTravelsUnchanged(const QString& path);

}  // namespace kestrune
