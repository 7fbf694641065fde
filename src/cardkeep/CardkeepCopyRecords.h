#pragma once

#include "cardkeep/CardkeepScanRecords.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace kestrune {

// The outcome of one file of a transfer.
struct CardkeepCopyResult {
    static constexpr char kCancelled[] = "Cancelled";  // the error of a file the cancel stopped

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

// A card file a transfer did not copy, with the path that explains it: the planned destination of
// a file a cancel left out, or the identical file already in the project of a skipped duplicate.
struct CardkeepLeftOutFile {
    CardkeepSourceFile sourceFile;
    QString path;
};

// How a transfer ended. Every view of a transfer and the text report ask this one rule.
enum class CardkeepTransferOutcome {
    verified,   // every file handed over was copied and verified
    failed,     // every file was processed, some failed
    cancelled,  // stopped before the end: some files have no result, or the cancel stopped one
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
    // Kept in memory for the views and the text report; the JSON log keeps its fixed keys.
    QList<CardkeepLeftOutFile> notCopied;     // handed over, never processed (cancelled)
    QList<CardkeepLeftOutFile> skippedFiles;  // left out: an identical file is already there

    CardkeepTransferOutcome outcome() const;
    // Files handed over that have no result.
    qint64 notCopiedCount() const { return std::max<qint64>(0, totalFiles - results.size()); }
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
