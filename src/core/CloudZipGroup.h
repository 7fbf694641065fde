#pragma once

#include "core/JsonValues.h"

#include <QString>
#include <QUuid>
#include <QVector>

#include <cstdint>
#include <optional>

namespace kestrune {

// What the name of one part of a split cloud-drive download says.
struct ParsedZipPart {
    QString baseName;  // folderName-timestamp-totalParts: the key of the group
    QString folderName;
    std::int64_t totalParts = 0;  // 0 when the count does not read as a number
    std::int64_t partNumber = 0;
};

struct CloudZipPart {
    QUuid id;
    QString path;  // where the part archive lies
    std::int64_t partNumber = 0;
};

// The parts of one download received so far; memory only.
struct CloudZipGroup {
    QUuid id;
    QString baseName;
    std::int64_t expectedPartCount = 0;  // the count parsed from the first part
    QVector<CloudZipPart> receivedParts;  // in order of arrival
    TimeStamp firstDetectedAt = 0;
    TimeStamp lastPartReceivedAt = 0;
    std::optional<QString> originURL;  // of the first part

    // Takes a file name, never a path: "<folder>-<yyyymmddThhmmssZ>-<count>-<nnn>.zip".
    static std::optional<ParsedZipPart> parse(const QString& fileName);

    // The distinct part numbers 1..expectedPartCount received so far; a part that came twice or lies
    // beyond the count adds nothing.
    std::int64_t distinctPartCount() const;
    // Every part 1..N is here, N > 0.
    bool isComplete() const;
    // The folder the merged parts go into: the parsed folder name of the first part, or the base name
    // when that is missing or not a usable folder name (such as "..").
    QString mergeFolderName() const;
};

}  // namespace kestrune
