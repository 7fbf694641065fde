#pragma once

#include "cardkeep/CardkeepCopyRecords.h"
#include "cardkeep/CardkeepRecordError.h"
#include "core/FileNames.h"
#include "platform/Result.h"

#include <QString>
#include <optional>

namespace kestrune {

// Where one transfer's records go. Each transfer writes its own pair, never replaced, and then the
// fixed names that other tools read, replaced by the latest transfer.
struct CardkeepRecordNames {
    QString projectFolder;
    QString reportFolder;  // the project folder, or the footage folder inside it
    QString logPath;       // ".cardkeep-log_<volume>_<stamp>[_n].json"
    QString reportPath;    // "Cardkeep_Report_<project>_<volume>_<stamp>[_n].txt"
    QString latestLogPath;
    QString latestReportPath;
};

// A writer's outcome: the per-transfer file it wrote (empty when that failed) and the first error.
struct CardkeepRecordWrite {
    QString path;
    std::optional<CardkeepRecordError> error;
};

// Writes a transfer's JSON log and text verification report into the project.
class CardkeepCopyEngine {
public:
    static constexpr char kLogFileName[] = ".cardkeep-log.json";
    static constexpr int kMaxNameBytes = int(kMaxNameLength);

    // One suffix for the pair (none, "_2", "_3"...: the first free for both). A footage path that
    // leaves the project folder is refused; nothing is created here.
    static Result<CardkeepRecordNames, CardkeepRecordError> recordNames(const CardkeepCopyReport& report,
                                                                        const QString& projectFolder,
                                                                        const QString& footagePath = {});

    static CardkeepRecordWrite writeLog(const CardkeepCopyReport& report, const CardkeepRecordNames& names);
    // Both writers fail, naming the project folder, when it is gone; nothing is made in its place.
    // The report's footage folder is made inside the project when missing; the footer shows generatedAt.
    static CardkeepRecordWrite writeTxtReport(const CardkeepCopyReport& report, const CardkeepRecordNames& names,
                                              TimeStamp generatedAt = now());

    static QString txtReport(const CardkeepCopyReport& report, TimeStamp generatedAt);
    // "Cardkeep_Report_<project>.txt", the project name as the disk can hold it, within 255 bytes.
    static QString latestReportFileName(const QString& projectName, FileSystemKind disk);
};

}  // namespace kestrune
