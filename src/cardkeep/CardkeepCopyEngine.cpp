/*
 * Turns a transfer's report into two kinds of record in the project, a JSON log and a text report.
 * recordNames settles the folders and picks one suffix that is free for both, and the names it
 * returns go to writeLog and writeTxtReport. Each writer checks that the project folder still
 * exists, writes the per-transfer file, and only then refreshes the fixed-name copy with the same
 * bytes. Nothing is remembered between calls, so the names struct carries all that the steps
 * share.
 */
#include "cardkeep/CardkeepCopyEngine.h"

#include "cardkeep/CardkeepFailureText.h"
#include "core/FileNames.h"
#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/StagedWrite.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

const QString kReportPrefix = QStringLiteral("Cardkeep_Report_");
const QString kEquals = QString(47, u'=');
const QString kHyphens = QString(47, u'-');

// Record names are measured in bytes, the stricter measure, so that they fit any disk.
qsizetype utf8Size(const QString& text) { return nameLength(text, FileSystemKind::posix); }
QString truncatedUtf8(const QString& text, qsizetype maxBytes) { return cutToLength(text, maxBytes, FileSystemKind::posix); }

// A volume without a usable name ("", "..") is called "card".
QString volumePart(const QString& volumeName, FileSystemKind disk) {
    // The trimmed copy serves only this test. A name of nothing but dots has as many dots as
    // characters, and an empty name passes too with 0 == 0, so one comparison catches "", "." and
    // "..".
    const QString trimmed = volumeName.trimmed();
    if (trimmed.count(u'.') == trimmed.size()) return QStringLiteral("card");
    // The name is put into the disk's form before it is checked as a single path component, so the
    // check sees what would really be used. A refusal falls back to "card" and never stops the
    // record.
    const auto checked = PathChecks::component(PathChecks::nameOnDisk(volumeName, disk), disk);
    return checked ? *checked : QStringLiteral("card");
}

// prefix + first + middle + second + rest within the byte limit: first is shortened, then second.
QString fitName(const QString& prefix, QString first, const QString& middle, QString second, const QString& rest) {
    // Only first and second may shrink; prefix, middle and rest are charged in full. For a report,
    // "Cardkeep_Report_" takes 16 bytes, "_" 1 and "_<stamp>.txt" 20, so 218 of 255 remain. A
    // 200-byte project and a 30-byte volume exceed that by 12, and the project is cut to at most
    // 188.
    const qsizetype budget = CardkeepCopyEngine::kMaxNameBytes - utf8Size(prefix + middle + rest);
    if (utf8Size(first) + utf8Size(second) > budget) first = truncatedUtf8(first, budget - utf8Size(second));
    // The sizes are measured again because second has to give way only when shortening first was
    // not enough.
    if (utf8Size(first) + utf8Size(second) > budget) second = truncatedUtf8(second, budget - utf8Size(first));
    return prefix + first + middle + second + rest;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as taken.
bool pathTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Takes seconds since the epoch and shows local time. The floor keeps fractions before the epoch
// moving to the earlier millisecond, where the cast alone would round towards zero.
QString localDate(TimeStamp time) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(time * 1000.0)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString check(bool passed) { return passed ? QStringLiteral("OK") : QStringLiteral("FAIL"); }

// A project folder gone by now (its disk unplugged) is reported, never made again elsewhere.
std::optional<CardkeepRecordError> missingProjectFolder(const CardkeepRecordNames& names) {
    // stat follows links, unlike pathTaken, so a project folder reached through a link counts as
    // present. A plain file at that path does not, and every failure here is reported as ENOENT.
    struct stat st {};
    if (::stat(QFile::encodeName(names.projectFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt;
    return CardkeepRecordError{names.projectFolder, ENOENT, {}};
}

}  // namespace

// With no middle and no second part, the project name is the only piece that can shrink: prefix
// and ".txt" take 20 bytes and leave it 235.
QString CardkeepCopyEngine::latestReportFileName(const QString& projectName, FileSystemKind disk) {
    return fitName(kReportPrefix, PathChecks::nameOnDisk(projectName, disk), {}, {}, QStringLiteral(".txt"));
}

// The log always goes into the project folder itself; only the text reports move to the footage
// folder when one is given.
Result<CardkeepRecordNames, CardkeepRecordError> CardkeepCopyEngine::recordNames(const CardkeepCopyReport& report,
                                                                                 const QString& projectFolder,
                                                                                 const QString& footagePath) {
    using Names = Result<CardkeepRecordNames, CardkeepRecordError>;
    CardkeepRecordNames names;
    names.projectFolder = projectFolder;
    names.reportFolder = projectFolder;
    if (!footagePath.isEmpty()) {
        const auto folder = PathChecks::joinInside(projectFolder, footagePath);
        // The error number is 0 because no system call failed; the message from the path check
        // explains the refusal instead.
        if (!folder) return Names::failure({footagePath, 0, folder.error().message()});
        names.reportFolder = *folder;
    }
    names.latestLogPath = projectFolder + "/" + kLogFileName;
    // The card's and the project's names become file names on the project's disk.
    const FileSystemKind disk = FileSystemType::of(projectFolder);
    names.latestReportPath = names.reportFolder + "/" + latestReportFileName(report.projectName, disk);

    const QString project = PathChecks::nameOnDisk(report.projectName, disk);
    const QString volume = volumePart(report.volumeName, disk);
    // The stamp counts whole seconds of local time, so two transfers can share one, for example
    // when the clock is set back an hour. The suffix below tells them apart.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(report.startTime * 1000.0)))
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The suffix sits in parts that fitName never cuts, so even a shortened name differs from one
    // try to the next.
    for (int n = 1; n < 100000; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("_%1").arg(n);
        names.logPath = projectFolder + "/" +
                        fitName(QStringLiteral(".cardkeep-log_"), volume, "_" + stamp + suffix + ".json", {}, {});
        names.reportPath =
            names.reportFolder + "/" + fitName(kReportPrefix, project, "_", volume, "_" + stamp + suffix + ".txt");
        // If the log name is free but the report name is taken, both move on to "_2", which keeps
        // the pair recognisable by its shared ending.
        if (!pathTaken(names.logPath) && !pathTaken(names.reportPath)) return names;
    }
    // Reached after 99,999 taken suffixes; the last log name tried stands for the pair.
    return Names::failure({names.logPath, EEXIST, {}});
}

// The report is serialised once, so the per-transfer log and the fixed-name log hold the same
// bytes.
CardkeepRecordWrite CardkeepCopyEngine::writeLog(const CardkeepCopyReport& report, const CardkeepRecordNames& names) {
    if (const auto missing = missingProjectFolder(names)) return {{}, missing};
    const QByteArray bytes = QByteArray::fromStdString(toOffloadJson(report).dump(2));
    // writeFile gives 0 on success and an error number otherwise. Stopping here leaves the
    // fixed-name log of the previous transfer as it was.
    if (const int error = StagedWrite::writeFile(names.logPath, bytes, false))
        return {{}, CardkeepRecordError{names.logPath, error, {}}};
    // By now the per-transfer log exists, so its path is returned along with the error; a caller
    // can tell this from a transfer with no log at all.
    if (const int error = StagedWrite::writeFile(names.latestLogPath, bytes, true))
        return {names.logPath, CardkeepRecordError{names.latestLogPath, error, {}}};
    return {names.logPath, std::nullopt};
}

// Keeps the order and the return convention of writeLog. Both text files go into the report
// folder.
CardkeepRecordWrite CardkeepCopyEngine::writeTxtReport(const CardkeepCopyReport& report, const CardkeepRecordNames& names,
                                                       TimeStamp generatedAt) {
    if (const auto missing = missingProjectFolder(names)) return {{}, missing};
    // Made below the project folder itself: should it vanish meanwhile, nothing is made in its place;
    // a failure shows in the write.
    FileSystem::makePathBelow(names.projectFolder, names.reportFolder);
    const QByteArray bytes = txtReport(report, generatedAt).toUtf8();
    if (const int error = StagedWrite::writeFile(names.reportPath, bytes, false))
        return {{}, CardkeepRecordError{names.reportPath, error, {}}};
    if (const int error = StagedWrite::writeFile(names.latestReportPath, bytes, true))
        return {names.reportPath, CardkeepRecordError{names.latestReportPath, error, {}}};
    return {names.reportPath, std::nullopt};
}

// Builds the text in memory without touching the disk. The file details section is always present;
// the two sections for files left out appear only when their lists have entries.
QString CardkeepCopyEngine::txtReport(const CardkeepCopyReport& report, TimeStamp generatedAt) {
    const Localization& strings = Localization::shared();
    // Labels are padded so that values line up, to 11 columns in the first block and 14 in the
    // second, including the two optional lines added below. Warnings are already part of Verified:
    // ten results with one failure and two retried successes show 9, 1 and 2.
    QStringList lines{kEquals,
                      QStringLiteral("  Cardkeep Verification Report"),
                      kEquals,
                      QString(),
                      "Project:   " + report.projectName,
                      "Volume:    " + report.volumeName,
                      "Start:     " + localDate(report.startTime),
                      "End:       " + localDate(report.endTime),
                      "Duration:  " + report.formattedDuration(),
                      QString(),
                      "Total Files:  " + QString::number(report.totalFiles),
                      "Total Size:   " + strings.byteCount(report.totalSize),
                      "Verified:     " + QString::number(report.successCount()),
                      "Failed:       " + QString::number(report.failCount()),
                      "Warnings:     " + QString::number(report.warningCount())};
    // A cancelled run, and duplicates left out, are said in the file the user archives.
    const bool cancelled = report.outcome() == CardkeepTransferOutcome::cancelled;
    if (cancelled) lines.append("Not Copied:   " + QString::number(report.notCopiedCount()));
    if (report.skippedCount > 0) lines.append("Skipped:      " + QString::number(report.skippedCount));
    if (cancelled)
        lines << QString()
              << QStringLiteral("TRANSFER CANCELLED: only %1 of %2 files were copied and verified.")
                     .arg(report.successCount())
                     .arg(report.totalFiles);
    // Nine spaces put the details one column to the right of the file name, which follows an
    // eight-character tag.
    const QString indent(9, u' ');
    // File entries end with a blank line but the summary does not, so a blank is added only where
    // one is lacking. lines must not be empty here, since last() needs an element.
    const auto section = [&lines](const QString& title) {
        if (!lines.last().isEmpty()) lines << QString();
        lines << kHyphens << "  " + title << kHyphens << QString();
    };
    section(QStringLiteral("File Details"));
    for (const auto& result : report.results) {
        // A file can show OK for all three checks and still be tagged [FAIL], because succeeded()
        // also requires that no error is set; the ERROR line then gives the reason.
        lines.append((result.succeeded() ? QStringLiteral("[OK]   ") : QStringLiteral("[FAIL] ")) + " " +
                     result.sourceFile.fileName);
        lines.append(indent + "Size: " + check(result.sizesMatch) + "  |  SHA-256: " + check(result.checksumsMatch) +
                     "  |  Bytes: " + check(result.bytesMatch));
        lines.append(indent + "Size: " + strings.byteCount(result.sourceFile.fileSize));
        lines.append(indent + "-> " + result.destinationPath);
        if (result.retryCount > 0) lines.append(indent + "Retries: " + QString::number(result.retryCount));
        // The text goes through cardkeepFailureText for the reader, while the JSON log stores the
        // error as it is.
        if (result.error) lines.append(indent + "ERROR: " + cardkeepFailureText(*result.error));
        if (!result.sourceChecksum.isEmpty()) lines.append(indent + "SHA-256: " + result.sourceChecksum);
        lines.append(QString());
    }
    // This asks the list, whereas the "Not Copied" line above uses the count. A report read back
    // from JSON has no list, so it can show the number without this section.
    if (!report.notCopied.isEmpty()) {
        section(QStringLiteral("Files Not Copied (transfer cancelled)"));
        for (const auto& file : report.notCopied) {
            lines << "[----]  " + file.sourceFile.fileName << indent + "Size: " + strings.byteCount(file.sourceFile.fileSize)
                  << indent + "Planned: " + file.path << QString();
        }
    }
    if (!report.skippedFiles.isEmpty()) {
        section(QStringLiteral("Skipped Duplicates"));
        for (const auto& file : report.skippedFiles) {
            lines << "[SKIP]  " + file.sourceFile.fileName << indent + "Size: " + strings.byteCount(file.sourceFile.fileSize)
                  << indent + "Identical to: " + file.path << QString();
        }
    }
    lines << kEquals << QStringLiteral("  Generated by Cardkeep (Kestrune)") << "  " + localDate(generatedAt) << kEquals;
    // Lines are joined, not terminated, so the text ends without a newline.
    return lines.join(u'\n');
}

}  // namespace kestrune
