/*
 * Runs the card scanner over real files in temporary folders and checks what it finds, reports and
 * refuses. Each test lays out a card and calls scan, which starts the scan, waits for its outcome
 * and then a little longer, so that late reports show up. The callbacks write into a shared
 * ScanRun, which the test reads afterwards. Where dates or read failures matter, a reader wrapped
 * around the real one supplies them, as a test cannot otherwise rely on the file system's creation
 * dates.
 */
#include "cardkeep/CardkeepScanner.h"

#include "CardkeepFixture.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::writeFile;

namespace {

// Everything one scan delivered, filled by its callbacks. The outcome holds a result, an error or
// a cancellation.
struct ScanRun {
    QList<ScanProgress> reports;
    std::optional<CardkeepScanOutcome> outcome;
    int reportsAfterOutcome = 0;
    CardkeepScanHandle handle;

    // Call only once the outcome has arrived and is a result: the optional is not checked, and
    // std::get throws for an error or a cancellation.
    const CardkeepScanResult& result() const { return std::get<CardkeepScanResult>(*outcome); }
};

// Starts a scan; cancelAfterReports > 0 cancels from inside that report.
std::shared_ptr<ScanRun> startScan(CardkeepScanner& scanner, const QString& path, int cancelAfterReports = 0) {
    // Shared with both callbacks, which run after this function has returned and need the record
    // to be alive still.
    auto run = std::make_shared<ScanRun>();
    run->handle = scanner.scanVolume(
        path, "CARD",
        [run, cancelAfterReports](const ScanProgress& progress) {
            if (run->outcome) ++run->reportsAfterOutcome;
            run->reports.append(progress);
            // The report is appended before the count is compared, so 1 cancels inside the first
            // report. Equality makes it cancel once only. The handle has to be assigned by then,
            // so this relies on reports arriving after scanVolume has returned.
            if (cancelAfterReports > 0 && run->reports.size() == cancelAfterReports) run->handle.cancel();
        },
        [run](CardkeepScanOutcome outcome) { run->outcome = std::move(outcome); });
    return run;
}

std::shared_ptr<ScanRun> scan(CardkeepScanner& scanner, const QString& path, int cancelAfterReports = 0) {
    auto run = startScan(scanner, path, cancelAfterReports);
    EXPECT_TRUE(test::waitFor([&] { return run->outcome.has_value(); }));
    // The condition is never true, so this waits its full time; a report arriving in it is counted
    // in reportsAfterOutcome.
    test::waitFor([] { return false; }, 50);  // anything still queued would arrive now
    return run;
}

// Keeps the result's order, so comparing these lists checks the sorting as well as the selection.
QStringList fileNames(const CardkeepScanResult& result) {
    QStringList out;
    for (const auto& f : result.files) out.append(f.fileName);
    return out;
}

void makeFiles(const QString& folder, int count, const QString& extension = "MP4") {
    // Numbers are padded to four digits, C0000 to C0119 for 120 files, which keeps byte order and
    // number order the same.
    for (int i = 0; i < count; ++i) writeFile(QString("%1/C%2.%3").arg(folder).arg(i, 4, 10, QChar('0')).arg(extension), "x");
}

// A reader that stands in for statx: fixed dates per file name, failures for chosen names.
CardkeepStatReader fakeReader(QMap<QString, std::pair<std::optional<double>, std::optional<double>>> dates,
                              QStringList failing = {}) {
    return [dates, failing](const QByteArray& path) -> std::optional<CardkeepEntryStat> {
        // Looked up by the last part of the path alone: files of one name in different folders
        // share their dates and failures, and a folder can be made to fail too.
        const QString name = QFile::decodeName(path).section('/', -1);
        if (failing.contains(name)) return std::nullopt;
        // The real reader goes first, so size and kind stay true and only the dates are replaced.
        auto stat = CardkeepScanner::statxReader()(path);
        if (!stat) return stat;
        // A name missing from the map gets an empty pair and so loses both dates, even if the disk
        // has them.
        stat->creationDate = dates.value(name).first;
        stat->modificationDate = dates.value(name).second;
        return stat;
    };
}

}  // namespace

TEST(CardkeepScanner, SonyCardWithSidecarsAndThumbnails) {
    const QTemporaryDir card;
    const QString clips = card.path() + "/PRIVATE/M4ROOT/CLIP";
    writeFile(clips + "/C0001.MP4", "0123456789");
    writeFile(clips + "/C0001M01.XML", "<xml/>");
    writeFile(card.path() + "/PRIVATE/M4ROOT/thmbnl/t.jpg", "jpg");
    writeFile(card.path() + "/x.braw", "braw!");
    writeFile(card.path() + "/.hidden/secret.MP4", "h");

    auto run = scan(CardkeepScanner::shared(), card.path());
    const auto& result = run->result();
    EXPECT_EQ(result.detectedBrand, CardkeepCameraBrand::sony);  // path markers beat the braw extension
    EXPECT_EQ(fileNames(result), (QStringList{"C0001.MP4", "x.braw"}));
    // 10 bytes of C0001.MP4 and 5 of x.braw; the sidecar, the thumbnail and the hidden file add
    // nothing.
    EXPECT_EQ(result.totalSize, 15);
    EXPECT_EQ(result.volumeName, "CARD");
    EXPECT_EQ(result.volumePath, card.path());
    EXPECT_EQ(result.files[0].relativePath, clips + "/C0001.MP4");
    EXPECT_EQ(result.files[0].fileExtension, "MP4");
    // Folder reports in walk order; the pruned thumbnail folder and the hidden one are never reported.
    QStringList folders;
    for (const auto& r : run->reports) folders.append(r.currentDirectory);
    // Reports carry the folder's bare name, not its path, and the card's top folder is not
    // reported although x.braw lies in it.
    EXPECT_EQ(folders, (QStringList{"PRIVATE", "M4ROOT", "CLIP"}));

    const QTemporaryDir gopro;
    QDir().mkpath(gopro.path() + "/DCIM/100GOPRO");
    // A brand's folder without any file in it names no brand; the next test finds GoPro once a
    // clip lies in the same folder.
    EXPECT_EQ(scan(CardkeepScanner::shared(), gopro.path())->result().detectedBrand, CardkeepCameraBrand::unknown);
}

TEST(CardkeepScanner, BrandMarkersMatchWithoutCase) {
    const std::pair<const char*, CardkeepCameraBrand> cases[] = {
        {"dcim/100media/DJI_0001.MP4", CardkeepCameraBrand::dji},
        {"DCIM/100GOPRO/GX010001.MP4", CardkeepCameraBrand::gopro},
        {"A001/A001C001.R3D", CardkeepCameraBrand::red},
        {"private/avchd/BDMV/STREAM/00000.MTS", CardkeepCameraBrand::panasonic},
        {"CanonMSC/clip.MP4", CardkeepCameraBrand::unknown},  // pruned, never recorded
    };
    for (const auto& [file, brand] : cases) {
        // A new card for each case, so that no marker of an earlier one can decide the brand.
        const QTemporaryDir card;
        writeFile(card.path() + "/" + file, "x");
        EXPECT_EQ(scan(CardkeepScanner::shared(), card.path())->result().detectedBrand, brand) << file;
    }
}

TEST(CardkeepScanner, ReportsAtFoldersAndEveryFiftyFiles) {
    const QTemporaryDir many;
    makeFiles(many.path() + "/CLIPS", 120);
    auto run = scan(CardkeepScanner::shared(), many.path());
    // One report on entering CLIPS, then one at 50 and one at 100 files. The last 20 bring no
    // report, so the full count of 120 is known from the outcome alone.
    ASSERT_EQ(run->reports.size(), 3);
    EXPECT_EQ(run->reports[0].filesFound, 0);
    EXPECT_EQ(run->reports[0].currentDirectory, "CLIPS");
    EXPECT_EQ(run->reports[1].filesFound, 50);
    EXPECT_EQ(run->reports[2].filesFound, 100);
    EXPECT_EQ(run->reports[2].videoCount, 100);
    EXPECT_EQ(run->result().files.size(), 120);
    EXPECT_EQ(run->reportsAfterOutcome, 0);

    const QTemporaryDir few;
    // One file short of the first fifty, which leaves the folder's report as the only one.
    makeFiles(few.path() + "/CLIPS", 49);
    EXPECT_EQ(scan(CardkeepScanner::shared(), few.path())->reports.size(), 1);

    // A folder inside one of the same name is not reported again, but its files count.
    const QTemporaryDir nested;
    makeFiles(nested.path() + "/A/A", 2, "WAV");
    auto nestedRun = scan(CardkeepScanner::shared(), nested.path());
    EXPECT_EQ(nestedRun->reports.size(), 1);
    EXPECT_EQ(nestedRun->result().files.size(), 2);

    const QTemporaryDir empty;
    auto emptyRun = scan(CardkeepScanner::shared(), empty.path());
    // An empty card is a successful scan with empty lists and no dates, not an error.
    EXPECT_TRUE(emptyRun->reports.isEmpty());
    const auto& result = emptyRun->result();
    EXPECT_EQ(result.detectedBrand, CardkeepCameraBrand::unknown);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.totalSize, 0);
    EXPECT_TRUE(result.uniqueCalendarDays.isEmpty());
    EXPECT_FALSE(result.earliestDate);
    EXPECT_FALSE(result.latestDate);
}

TEST(CardkeepScanner, DaysAndOrderFromTheDates) {
    // Has to come before the localTime calls and stay alive through the scan, since days are cut
    // at local midnight.
    const test::ScopedTimeZone zone("Europe/Amsterdam");
    const QTemporaryDir card;
    for (const char* name : {"late.MP4", "early.MP4", "mtime.MP4", "b.MP4", "B.MP4", "a.MP4"})
        writeFile(card.path() + "/DCIM/" + name, "x");
    // An hour apart around local midnight: 22:30 and 23:30 in UTC, both on 5 March there. Days
    // taken in UTC would merge the two. The names tell the hour of the day, so "late" is the older
    // file.
    const double late = test::localTime(2024, 3, 5, 23, 30);
    const double early = test::localTime(2024, 3, 6, 0, 30);
    const double same = test::localTime(2024, 3, 6, 12, 0);
    CardkeepScanner scanner(fakeReader({{"late.MP4", {late, late}},
                                        {"early.MP4", {early, early}},
                                        {"mtime.MP4", {std::nullopt, test::localTime(2024, 3, 7, 9, 0)}},
                                        {"b.MP4", {same, same}},
                                        {"B.MP4", {same, same}},
                                        {"a.MP4", {same, same}}}));
    const auto run = scan(scanner, card.path());
    const auto& result = run->result();
    // Undated first, then by creation date; equal dates keep the walk's byte order.
    EXPECT_EQ(fileNames(result), (QStringList{"mtime.MP4", "late.MP4", "early.MP4", "B.MP4", "a.MP4", "b.MP4"}));
    // Six files on three days, each day given once as its local midnight. The file without a
    // creation date is sorted as undated, but its modification date still supplies 7 March and the
    // latest date below.
    EXPECT_EQ(result.uniqueCalendarDays,
              (QList<double>{test::localTime(2024, 3, 5), test::localTime(2024, 3, 6), test::localTime(2024, 3, 7)}));
    EXPECT_EQ(result.earliestDate, late);
    EXPECT_EQ(result.latestDate, test::localTime(2024, 3, 7, 9, 0));
}

TEST(CardkeepScanner, FailuresAndCancellation) {
    auto missing = scan(CardkeepScanner::shared(), "/nonexistent/card");
    // A folder that is not there ends in an error, so it cannot be mistaken for an empty card.
    EXPECT_EQ(std::get<CardkeepScanError>(*missing->outcome), CardkeepScanError::cannotAccessVolume);
    EXPECT_TRUE(missing->reports.isEmpty());
    EXPECT_EQ(errorDescription(CardkeepScanError::cannotAccessVolume), "Cannot access the selected volume");

    // Cancelled from the first report: the cancellation outcome, and nothing after it.
    const QTemporaryDir big;
    // 1200 files in 20 folders would bring at least 20 reports, so stopping at exactly one shows
    // that the cancellation took effect.
    for (int folder = 0; folder < 20; ++folder) makeFiles(big.path() + QString("/F%1").arg(folder), 60);
    auto cancelled = scan(CardkeepScanner::shared(), big.path(), 1);
    EXPECT_TRUE(std::holds_alternative<CardkeepScanCancellation>(*cancelled->outcome));
    EXPECT_EQ(cancelled->reports.size(), 1);
    EXPECT_EQ(cancelled->reportsAfterOutcome, 0);

    // An unreadable file is left out; an unreadable folder still gives its files.
    const QTemporaryDir card;
    writeFile(card.path() + "/DCIM/bad.MP4", "x");
    writeFile(card.path() + "/DCIM/good.MP4", "x");
    writeFile(card.path() + "/LOST/inner.MP4", "x");
    writeFile(card.path() + "/z.WAV", "x");
    // With no dates given, every file is undated and the result keeps the walk's order: DCIM,
    // LOST, then z.WAV.
    CardkeepScanner scanner(fakeReader({}, {"bad.MP4", "LOST"}));
    const auto run = scan(scanner, card.path());
    EXPECT_EQ(fileNames(run->result()), (QStringList{"good.MP4", "inner.MP4", "z.WAV"}));
}

// What the system keeps on a card (clips deleted on a computer, a file system check's finds) is
// no material of the shoot; a folder merely named alike is.
TEST(CardkeepScanner, WhatTheSystemKeepsOnTheCardIsNotScanned) {
    const QTemporaryDir card;
    // The last two folders only resemble system names and must be scanned. The files that stay are
    // written in the walk's byte order (DCIM, PRIVATE, Recycled clips, Trash), so the expected
    // list holds whether they are sorted by their creation dates or left undated.
    for (const char* path : {"DCIM/100MSDCF/DSC00001.JPG", "PRIVATE/M4ROOT/CLIP/C0001.MP4",
                             "$RECYCLE.BIN/S-1-5-21-1004/$RX4Z2K1.MP4", "System Volume Information/IndexerVolumeGuid.MP4",
                             "lost+found/#1234/C0007.MP4", "RECYCLER/S-1-5-21/Dc1.MP4", "@eaDir/C0001.MP4/SYNOVIDEO.MP4",
                             "#recycle/C0008.MP4", "Recycled clips/C0009.MP4", "Trash/C0010.MP4"})
        writeFile(card.path() + "/" + path, "x");
    EXPECT_EQ(fileNames(scan(CardkeepScanner::shared(), card.path())->result()),
              (QStringList{"DSC00001.JPG", "C0001.MP4", "C0009.MP4", "C0010.MP4"}));
}

TEST(CardkeepScanner, SymlinksAreNotFollowed) {
    const QTemporaryDir card;
    const QTemporaryDir outside;
    writeFile(outside.path() + "/elsewhere.MP4", "x");
    writeFile(card.path() + "/DCIM/real.MP4", "x");
    // One link to a folder and one to a file. The real clip beside them shows that DCIM itself was
    // walked, so the links were passed over and not the whole folder.
    QFile::link(outside.path(), card.path() + "/DCIM/link");
    QFile::link(outside.path() + "/elsewhere.MP4", card.path() + "/DCIM/file-link.MP4");
    EXPECT_EQ(fileNames(scan(CardkeepScanner::shared(), card.path())->result()), QStringList{"real.MP4"});
}

TEST(CardkeepScanner, ACardChosenThroughALinkIsScannedAndLinksInsideStayUnfollowed) {
    const QTemporaryDir card;
    const QTemporaryDir outside;
    const QTemporaryDir chooser;
    writeFile(outside.path() + "/elsewhere.MP4", "x");
    writeFile(card.path() + "/PRIVATE/M4ROOT/CLIP/C0001.MP4", "x");
    // Lies inside the card, unlike the link the card is chosen through; following it would add
    // elsewhere.MP4 to the list.
    QFile::link(outside.path(), card.path() + "/PRIVATE/link");
    const QString linkedRoot = chooser.path() + "/Card";
    ASSERT_TRUE(QFile::link(card.path(), linkedRoot));
    const auto run = scan(CardkeepScanner::shared(), linkedRoot);
    ASSERT_TRUE(std::holds_alternative<CardkeepScanResult>(*run->outcome));
    EXPECT_EQ(fileNames(run->result()), QStringList{"C0001.MP4"});
    EXPECT_EQ(run->result().detectedBrand, CardkeepCameraBrand::sony);
    // The path stays the link's own and is not resolved to the folder behind it.
    EXPECT_EQ(run->result().volumePath, linkedRoot) << "the card as it was chosen";
    // The file's path has to open on disk, whether it runs through the link or straight to the
    // card.
    EXPECT_TRUE(QFile::exists(run->result().files.first().relativePath));
}
