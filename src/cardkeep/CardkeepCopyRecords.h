#pragma once

#include "cardkeep/CardkeepScanRecords.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kestrune {

// The outcome of one file of a transfer.
struct CardkeepCopyResult {
    QUuid id;
    CardkeepSourceFile sourceFile;
    QString destinationPath;
    QString sourceChecksum;  // lower-case SHA-256 hex, or empty when none was computed
    QString destinationChecksum;
    bool sizesMatch = false;
    bool checksumsMatch = false;
    bool bytesMatch = false;
    qint64 retryCount = 0;
    std::optional<QString> error;
    double copyDuration = 0;  // seconds

    bool succeeded() const { return sizesMatch && checksumsMatch && bytesMatch && !error; }
};

// The outcome of one transfer.
struct CardkeepCopyReport {
    QUuid id;
    QString projectName;
    QString volumeName;
    TimeStamp startTime = 0;
    TimeStamp endTime = 0;
    qint64 totalFiles = 0;
    qint64 totalSize = 0;
    QList<CardkeepCopyResult> results;  // processing order
    qint64 skippedCount = 0;            // duplicates left out

    qint64 successCount() const;
    qint64 failCount() const { return results.size() - successCount(); }
    qint64 warningCount() const;       // succeeded after a retry
    QString formattedDuration() const;  // "45s", "62m 5s"
};

Json toOffloadJson(const CardkeepCopyResult& result);
Json toOffloadJson(const CardkeepCopyReport& report);
std::optional<CardkeepCopyResult> copyResultFromOffloadJson(const Json& json);
std::optional<CardkeepCopyReport> copyReportFromOffloadJson(const Json& json);

}  // namespace kestrune
