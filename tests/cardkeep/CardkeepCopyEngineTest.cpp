/*
 * Checks what is recorded about a transfer: the outcome and counts of a report, its JSON log, its
 * text form, and the files both are written to. Made-up results go through result() and report(),
 * so nothing is copied from a card. The file tests follow the order the engine expects:
 * recordNames picks free names without creating anything, then writeLog and writeTxtReport write a
 * per-transfer file and after it a fixed-name file with the newest content. Both return a path and
 * an error separately, since one of the two files may exist while the other failed.
 */
#include "cardkeep/CardkeepCopyEngine.h"
#include "platform/AtomicFile.h"

#include "CardkeepFixture.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::readFile;
using kestrune::test::writeFile;

namespace {

const double kStart = 1709649000;  // 2024-03-05 14:30:00 UTC
// One hour after kStart. It is passed in as the footer's time so that the text does not change
// with the clock.
const double kFooterTime = 1709652600;

// The three flags are taken as given and not worked out from the sizes or checksums, so a test can
// combine them freely. The one checksum serves for both source and destination, and every call
// makes new ids.
CardkeepCopyResult result(const char* name, qint64 size, bool sizes, bool sums, bool bytes, int retries = 0,
                          std::optional<QString> error = std::nullopt, QString checksum = QString(64, 'a')) {
    CardkeepSourceFile source{newUuid(), QString("/media/A001/DCIM/") + name, name, "MP4", CardkeepFileCategory::video,
                              size, kStart - 3600, std::nullopt};
    return {newUuid(), source, QString("/projects/Shoot/Footage/") + name, checksum, checksum, sizes, sums,
            bytes, retries, error, 1.5};
}

CardkeepCopyReport report(QList<CardkeepCopyResult> results, const QString& project = "Shoot/Day 1") {
    // Values in braces are evaluated from left to right, so results.size() is read before the list
    // is moved away.
    CardkeepCopyReport r{newUuid(), project, "A001", kStart, kStart + 3725, results.size(), 0, std::move(results), 0};
    // Sums the results passed in. A test that raises totalFiles afterwards leaves this total as it
    // is.
    for (const auto& x : r.results) r.totalSize += x.sourceFile.fileSize;
    return r;
}

// A plain success, a success after two retries, one whose checks passed but which carries an
// error, a size mismatch, and an empty file without a checksum. The tests index into this order,
// for example results[2] for the rename error.
CardkeepCopyReport fiveResults() {
    return report({result("C0001.MP4", 1500000000, true, true, true),
                   result("C0002.MP4", 2048, true, true, true, 2),
                   result("C0003.MP4", 999, true, true, true, 0, QString("Rename failed: Input/output error")),
                   result("C0004.MP4", 10, false, true, true, 2, QString("Size mismatch: source 10 vs dest 11")),
                   result("C0005.MP4", 0, true, true, true, 0, std::nullopt, QString())});
}

// The golden files are read from the source tree, so KESTRUNE_SOURCE_DIR must be set when the
// tests run.
QString golden(const QString& name) { return qEnvironmentVariable("KESTRUNE_SOURCE_DIR") + "/tests/cardkeep/golden/" + name; }

// Lists files but no folders. Hidden ones are needed because the logs start with a dot, and a
// leftover temporary file should be counted too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void copyTree(const QString& from, const QString& to) {
    // Deleting the target first drops files of an earlier run, and QFile::copy refuses to
    // overwrite. The target must therefore never be the source or a folder above it.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            copyTree(info.filePath(), to + "/" + info.fileName());
        else
            QFile::copy(info.filePath(), to + "/" + info.fileName());
    }
}

// Cancelled after three of five, the third stopped in flight; one duplicate skipped.
CardkeepCopyReport cancelledRun() {
    CardkeepCopyReport r = report({result("C0001.MP4", 2048, true, true, true), result("C0002.MP4", 4096, true, true, true),
                                   result("C0003.MP4", 999, false, false, false, 0, QString("Cancelled"), QString())});
    // Raised from the three results to the five files planned. The two others go into notCopied,
    // which makes 3 + 2 = 5.
    r.totalFiles = 5;
    for (const char* name : {"C0004.MP4", "C0005.MP4"})
        r.notCopied.append({result(name, 1000, false, false, false).sourceFile, QString("/projects/Shoot/Footage/") + name});
    // The skipped duplicate comes on top of the five and is not part of totalFiles.
    r.skippedCount = 1;
    r.skippedFiles.append({result("C0006.MP4", 5000, false, false, false).sourceFile, "/projects/Shoot/Footage/Day 1/C0006.MP4"});
    return r;
}

}  // namespace

TEST(CardkeepCopyReport, OneRuleDecidesTheOutcome) {
    // Sets totalFiles apart from the number of results, because the gap between the two is what
    // marks an unfinished run.
    const auto withResults = [](QList<CardkeepCopyResult> results, qint64 totalFiles) {
        CardkeepCopyReport r = report(std::move(results));
        r.totalFiles = totalFiles;
        return r;
    };
    const auto ok = [](const char* name) { return result(name, 1, true, true, true); };
    // An empty run of zero files counts as verified. In the last case both files have a result,
    // yet the error text Cancelled makes the run cancelled rather than failed.
    const std::pair<CardkeepCopyReport, CardkeepTransferOutcome> cases[] = {
        {withResults({ok("A"), ok("B")}, 2), CardkeepTransferOutcome::verified},
        {withResults({}, 0), CardkeepTransferOutcome::verified},
        {withResults({ok("A"), result("B", 1, false, true, true)}, 2), CardkeepTransferOutcome::failed},
        // Fewer results than files: never complete, even with no failure.
        {withResults({ok("A"), ok("B"), ok("C")}, 5), CardkeepTransferOutcome::cancelled},
        {withResults({ok("A"), result("B", 1, false, false, false, 0, QString("Cancelled"))}, 2),
         CardkeepTransferOutcome::cancelled},
    };
    for (const auto& [r, outcome] : cases) EXPECT_EQ(r.outcome(), outcome) << r.results.size() << " of " << r.totalFiles;
    // Worked out as 5 - 3 = 2 from the numbers, since the notCopied list is empty here.
    EXPECT_EQ(cases[3].first.notCopiedCount(), 2);
}

TEST(CardkeepCopyReport, CountsAndDurations) {
    const auto five = fiveResults();
    // 3 + 2 already makes five, so a warning is counted within these and not beside them. Two of
    // the results were retried, but only one counts as a warning.
    EXPECT_EQ(five.successCount(), 3);
    EXPECT_EQ(five.failCount(), 2);
    EXPECT_EQ(five.warningCount(), 1);

    // Seconds are cut off, not rounded, and minutes do not turn into hours: 3725 = 62 * 60 + 5.
    const std::pair<double, const char*> durations[] = {{45, "45s"}, {59.9, "59s"}, {60, "1m 0s"}, {3725, "62m 5s"}};
    for (const auto& [seconds, text] : durations) {
        CardkeepCopyReport r = report({});
        r.endTime = r.startTime + seconds;
        EXPECT_EQ(r.formattedDuration(), text) << seconds;
    }
}

TEST(CardkeepCopyReport, LogRoundTripLeavesOutAbsentErrors) {
    const auto five = fiveResults();
    const Json json = toOffloadJson(five);
    // A result without an error has no such key at all, not a null one.
    EXPECT_FALSE(json["results"][0].contains("error"));
    EXPECT_EQ(json["results"][2]["error"], "Rename failed: Input/output error");
    EXPECT_EQ(json["startTime"], "2024-03-05T14:30:00Z");
    const auto back = copyReportFromOffloadJson(json);
    ASSERT_TRUE(back);
    // Comparing the JSON again covers every written field, including that absent errors stay
    // absent after reading.
    EXPECT_EQ(toOffloadJson(*back), json);
    Json missing = json;
    // One incomplete result is enough to refuse the whole log.
    missing["results"][1].erase("retryCount");
    EXPECT_FALSE(copyReportFromOffloadJson(missing));
}

TEST(CardkeepCopyEngine, TextReportsMatchTheGoldenFiles) {
    // The text depends on language and time zone, so both are fixed before it is compared byte for
    // byte.
    test::useEnglishStrings();
    const test::ScopedTimeZone zone("UTC");
    const std::pair<const char*, CardkeepCopyReport> cases[] = {{"report-empty.txt", report({})},
                                                                 {"report-five.txt", fiveResults()},
                                                                 {"report-cancelled.txt", cancelledRun()}};
    for (const auto& [name, r] : cases) {
        const QByteArray text = CardkeepCopyEngine::txtReport(r, kFooterTime).toUtf8();
        // With this variable set, the expected file is rewritten first and the comparison below
        // then passes by itself. Changes to the golden files have to be read by a person
        // afterwards.
        if (qEnvironmentVariableIsSet("KESTRUNE_UPDATE_GOLDEN")) writeFile(golden(name), text);
        EXPECT_EQ(text, readFile(golden(name))) << name;
    }
    EXPECT_EQ(report({}).successCount() + report({}).failCount() + report({}).warningCount(), 0);
}

TEST(CardkeepCopyEngine, NamesOfTheRecords) {
    const test::ScopedTimeZone zone("UTC");
    const QTemporaryDir project;
    // The report goes into the footage folder and the log into the project folder. The slash in
    // the project name Shoot/Day 1 becomes an underscore, so it cannot add a folder level.
    const auto names = CardkeepCopyEngine::recordNames(report({}), project.path(), "Footage/Day 1");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->reportPath, project.path() + "/Footage/Day 1/Cardkeep_Report_Shoot_Day 1_A001_20240305-143000.txt");
    EXPECT_EQ(names->latestReportPath, project.path() + "/Footage/Day 1/Cardkeep_Report_Shoot_Day 1.txt");
    EXPECT_EQ(names->logPath, project.path() + "/.cardkeep-log_A001_20240305-143000.json");
    EXPECT_EQ(names->latestLogPath, project.path() + "/.cardkeep-log.json");

    // Long names are shortened at a character boundary; an unusable volume name becomes "card".
    CardkeepCopyReport longNames = report({}, QString(200, QChar(0xE9)));
    // In UTF-8 each of these letters takes two bytes: 200 of them make 400 bytes and 150 make 300,
    // both past the limit although the first has fewer than 255 characters.
    longNames.volumeName = QString(150, QChar(0x00FC)) + "/..";
    const auto shortened = CardkeepCopyEngine::recordNames(longNames, project.path());
    ASSERT_TRUE(shortened);
    for (const QString& path : {shortened->logPath, shortened->reportPath, shortened->latestReportPath}) {
        const QString name = path.section('/', -1);
        // Measured in bytes, as Linux file systems commonly limit a single name to 255 of them.
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
        EXPECT_TRUE(name.endsWith(".txt") || name.endsWith(".json"));
    }
    // The shortening must spare the time and the suffix, which tell the transfers apart.
    EXPECT_TRUE(shortened->reportPath.contains("_20240305-143000.txt"));
    CardkeepCopyReport dots = report({});
    dots.volumeName = "..";
    EXPECT_TRUE(CardkeepCopyEngine::recordNames(dots, project.path())->logPath.endsWith(".cardkeep-log_card_20240305-143000.json"));

    // The last two start inside the project and climb out again, so the path has to be resolved
    // before it is judged. A leading slash does not make it absolute: it is still taken below the
    // project.
    for (const char* outside : {"../out", "Footage/../../out", "/abs/../.."}) {
        EXPECT_FALSE(CardkeepCopyEngine::recordNames(report({}), project.path(), outside)) << outside;
    }
    // Picking names creates neither files nor the footage folder.
    EXPECT_TRUE(QDir(project.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(CardkeepCopyEngine, EachTransferKeepsItsOwnPair) {
    test::useEnglishStrings();
    const QTemporaryDir project;
    const QString footage = project.path() + "/Footage/Day 1";
    QList<CardkeepRecordNames> written;
    for (int transfer = 0; transfer < 2; ++transfer) {
        CardkeepCopyReport r = fiveResults();
        // Both transfers share start time and volume, so their names would be the same. The new id
        // makes their logs differ.
        r.id = newUuid();
        // Must run after the previous round has written its files: the number _2 comes from
        // finding the first name taken.
        const auto names = CardkeepCopyEngine::recordNames(r, project.path(), "Footage/Day 1");
        ASSERT_TRUE(names);
        const auto log = CardkeepCopyEngine::writeLog(r, *names);
        const auto text = CardkeepCopyEngine::writeTxtReport(r, *names, kFooterTime);
        EXPECT_FALSE(log.error);
        EXPECT_FALSE(text.error);
        EXPECT_EQ(log.path, names->logPath);
        EXPECT_EQ(text.path, names->reportPath);
        written.append(*names);
    }
    EXPECT_TRUE(written[1].logPath.endsWith("_2.json"));
    EXPECT_TRUE(written[1].reportPath.endsWith("_2.txt"));
    // The fixed-name files hold the second transfer, the newest, while the first keeps its own
    // pair.
    EXPECT_EQ(readFile(written[1].latestLogPath), readFile(written[1].logPath));
    EXPECT_EQ(readFile(written[1].latestReportPath), readFile(written[1].reportPath));
    EXPECT_NE(readFile(written[0].logPath), readFile(written[1].logPath));
    // Two reports and the fixed-name one. The project folder likewise holds two logs and the fixed
    // one, its Footage folder not being counted.
    EXPECT_EQ(entries(footage).size(), 3);
    EXPECT_EQ(entries(project.path()).size(), 3);

    const QString screens = test::screensFolder();
    // QFile::copy does not replace an existing file, so the copies of an earlier run are removed
    // first.
    QFile::remove(screens + "/cardkeep-report.txt");
    QFile::remove(screens + "/cardkeep-log.json");
    QFile::copy(written[0].reportPath, screens + "/cardkeep-report.txt");
    QFile::copy(written[0].logPath, screens + "/cardkeep-log.json");
    copyTree(project.path(), screens + "/cardkeep-two-transfers");
}

TEST(CardkeepCopyEngine, WriteFailuresComeBackWithPathAndErrno) {
    const QTemporaryDir project;
    const CardkeepCopyReport r = fiveResults();
    const auto names = *CardkeepCopyEngine::recordNames(r, project.path());

    AtomicFile::setFailAfterBytesForTesting(10);
    const auto failed = CardkeepCopyEngine::writeLog(r, names);
    // The limit is static and would hit every later write as well, so it is lifted before the
    // first assertion can end the test.
    AtomicFile::setFailAfterBytesForTesting(-1);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->path, names.logPath);
    EXPECT_EQ(failed.error->errorCode, ENOSPC);
    // An empty path tells the caller that no per-transfer file exists.
    EXPECT_TRUE(failed.path.isEmpty());
    EXPECT_TRUE(entries(project.path()).isEmpty());  // no partial or temporary file

    // A name taken after the names were picked is never overwritten.
    writeFile(names.reportPath, "someone else's");
    const auto taken = CardkeepCopyEngine::writeTxtReport(r, names);
    ASSERT_TRUE(taken.error);
    EXPECT_EQ(taken.error->errorCode, EEXIST);
    EXPECT_EQ(readFile(names.reportPath), "someone else's");
    // The fixed-name file is not written once the per-transfer one has failed, so it cannot
    // announce a report that was never saved.
    EXPECT_FALSE(QFile::exists(names.latestReportPath));

    // A failed fixed-name write keeps the per-transfer file and names the fixed path.
    QDir().mkpath(names.latestLogPath);  // a folder where the file must go
    // The same names can be used again because the first attempt left nothing behind. Here path
    // and error are both set: the log was saved, but its fixed-name copy was not.
    const auto fixedFailed = CardkeepCopyEngine::writeLog(r, names);
    EXPECT_EQ(fixedFailed.path, names.logPath);
    ASSERT_TRUE(fixedFailed.error);
    EXPECT_EQ(fixedFailed.error->path, names.latestLogPath);
    EXPECT_NE(fixedFailed.error->errorCode, 0);
    EXPECT_TRUE(QFile::exists(names.logPath));
}

TEST(CardkeepCopyEngine, LongProjectNamesStillGetEveryRecord) {
    const QTemporaryDir project;
    // The name alone takes 400 bytes in UTF-8. Here the files are really written, so the file
    // system itself has to accept the shortened names.
    const CardkeepCopyReport r = report({result("C0001.MP4", 2048, true, true, true)}, QString(200, QChar(0xE9)));
    const auto names = CardkeepCopyEngine::recordNames(r, project.path(), "Footage");
    ASSERT_TRUE(names);
    const auto log = CardkeepCopyEngine::writeLog(r, *names);
    const auto text = CardkeepCopyEngine::writeTxtReport(r, *names, kFooterTime);
    // The streamed message is evaluated only when the check fails, so an empty error is not
    // dereferenced.
    EXPECT_FALSE(log.error) << log.error->message().toStdString();
    EXPECT_FALSE(text.error) << text.error->message().toStdString();
    for (const QString& path : {names->logPath, names->latestLogPath, names->reportPath, names->latestReportPath})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(entries(project.path()).size(), 2) << "the two logs, no temporary left";
    EXPECT_EQ(entries(project.path() + "/Footage").size(), 2);
}

TEST(CardkeepCopyEngine, AVanishedProjectFolderIsNeverMadeAgain) {
    const QTemporaryDir disk;
    const QString project = disk.path() + "/Shoot";
    QDir().mkpath(project);
    const CardkeepCopyReport r = fiveResults();
    // Without a footage folder the report lies in the project folder itself. With one, the writer
    // has to make folders, and that must not bring the project back.
    for (const QString& footage : {QString(), QStringLiteral("Footage/Day 1")}) {
        SCOPED_TRACE(footage.toStdString());
        // The round before deleted the folder, and it has to exist while the names are picked.
        QDir().mkpath(project);
        const auto names = CardkeepCopyEngine::recordNames(r, project, footage);
        ASSERT_TRUE(names);
        QDir(project).removeRecursively();  // the destination disk was unplugged

        const auto log = CardkeepCopyEngine::writeLog(r, *names);
        const auto text = CardkeepCopyEngine::writeTxtReport(r, *names, kFooterTime);
        for (const auto& write : {log, text}) {
            ASSERT_TRUE(write.error);
            // The error names the project folder and not the file, since the folder is what is
            // missing. Its parent still exists, so making it again would have been possible.
            EXPECT_EQ(write.error->path, project);
            EXPECT_EQ(write.error->errorCode, ENOENT);
            EXPECT_TRUE(write.path.isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(project)) << "nothing is made in its place";
    }
}
