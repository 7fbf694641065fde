// Plans 10,000 card files (multi-day, bins, persons, photo split) and 10,000 photos of one name,
// each against a 100 ms budget; then builds the footage index over 100,000 files and compares it
// with `find <footage> -type f -printf '%f %s\n'` on the same warm tree (target at most 1.5x).
// Prints "name: value" lines; a missed goal is named on stderr and fails the run.
#include "cardkeep/CardkeepFootageIndex.h"
#include "cardkeep/CardkeepStructureBuilder.h"
#include "common/BenchSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

// Each index also serves as an offset in seconds within a day in card(), so a count above 86,400
// would push files into the next day.
constexpr int kCardFiles = 10000;
constexpr int kFootageFiles = 100000;
// kFootageFiles must divide evenly by this: 100,000 / 500 gives 200 folders, while a remainder
// would be cut off and leave the tree short of the count checked at the end.
constexpr int kFilesPerFolder = 500;
constexpr int kRounds = 5;
constexpr int kIndexRounds = 9;  // the walk is short beside the machine's spells of other work
constexpr double kPlanBudgetMs = 100.0;
constexpr double kWalkTargetRatio = 1.5;

// The kind goes by i % 4 (half MP4, a quarter each WAV and CR3) and the day by i % 3. As 3 and 4
// share no factor, each day gets files of all three categories.
CardkeepScanResult card() {
    CardkeepScanResult scan;
    const double day = 1709251200;  // 1 March 2024
    for (int i = 0; i < kCardFiles; ++i) {
        const char* ext = i % 4 == 0 ? "WAV" : i % 4 == 1 ? "CR3" : "MP4";
        const QString name = QStringLiteral("C%1.%2").arg(i, 5, 10, QChar('0')).arg(ext);
        // File 4 is dated one day and 4 seconds after the start, since 4 % 3 is 1. The largest
        // offset, 9,999 s, is under three hours, so a file stays inside its day.
        const double created = day + (i % 3) * 86400.0 + i;
        scan.files.append({newUuid(), "/media/CARD/" + name, name, ext, i % 4 == 0 ? CardkeepFileCategory::audio
                                                                       : i % 4 == 1 ? CardkeepFileCategory::photo
                                                                                    : CardkeepFileCategory::video,
                           1000 + i, created, created});
    }
    return scan;
}

// i / 9999 is 0 up to i = 9,998, so every file but the last has the same path in 100CANON, and the
// last goes to 101CANON. Only the UUID and the size tell files in one folder apart.
CardkeepScanResult cardOfOneName() {
    CardkeepScanResult scan;
    for (int i = 0; i < kCardFiles; ++i)
        scan.files.append({newUuid(), QStringLiteral("/media/CARD/DCIM/%1CANON/IMG_0001.JPG").arg(100 + i / 9999),
                           "IMG_0001.JPG", "JPG", CardkeepFileCategory::photo, 3000 + i, std::nullopt, std::nullopt});
    return scan;
}

// Median milliseconds of planning `scan` over kRounds rounds after a warm-up; `mapped` the mappings.
double planMs(const CardkeepScanResult& scan, const CardkeepProjectConfig& project, const CardkeepCardConfig& config,
              qsizetype& mapped) {
    std::vector<double> times;
    // Round 0 is the warm-up, so six plans give five times.
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const auto plan = CardkeepStructureBuilder::shared().buildStructure("/projects/Bench", scan, project, config,
                                                                            FolderStructurePreset::standard, std::nullopt);
        // The time is taken before the mappings are counted and the plan is destroyed, so neither
        // adds to it. `mapped` is overwritten each round and ends as the last plan's count.
        if (round > 0) times.push_back(bench::msSince(clock));
        mapped = plan.mappings.size();
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const CardkeepScanResult scan = card();
    CardkeepProjectConfig project;
    project.projectName = "Bench";
    project.isMultiDayShoot = true;
    project.audioPersons = {"Boom", "Lav"};
    project.splitRawJpeg = true;
    CardkeepCardConfig config;
    // These dates repeat the start used in card(), a day apart, so each generated file falls
    // within the 24 hours after one of them. Change both together.
    for (int d = 0; d < 3; ++d) config.shootDays.append({newUuid(), d + 1, 1709251200.0 + d * 86400.0, std::nullopt});
    config.videoBins = {{newUuid(), "A-cam"}, {newUuid(), "B-cam"}};
    // Every third file, 3,334 in all, goes to the first bin. They all belong to the first day, and
    // include audio and photos as well as video.
    for (int i = 0; i < scan.files.size(); i += 3) config.fileSubfolderMap.insert(scan.files[i].id, "A-cam");

    qsizetype mapped = 0, mappedOneName = 0;
    const double planMsMixed = planMs(scan, project, config, mapped);
    CardkeepProjectConfig single;
    single.projectName = "Bench";
    CardkeepCardConfig oneDay;
    // The day has no date, as the files of one name carry none either.
    oneDay.shootDays.append({newUuid(), 1, std::nullopt, std::nullopt});
    const double planMsOneName = planMs(cardOfOneName(), single, oneDay, mappedOneName);

    QTemporaryDir dir;
    const QString footage = dir.path() + "/Footage";
    // Folder 37 becomes "Day 3/Cam 37" and its file 12 becomes C018512.MP4 (37 * 500 + 12), so
    // names stay distinct over the whole tree.
    bench::makeTree(
        footage, kFootageFiles / kFilesPerFolder, kFilesPerFolder,
        [](int folder) { return QStringLiteral("Day %1/Cam %2").arg(folder / 10).arg(folder); },
        [](int folder, int file) { return QStringLiteral("C%1.MP4").arg(folder * kFilesPerFolder + file, 6, 10, QChar('0')); });
    qsizetype indexed = 0;
    // The doubled backslash in the format hands find the two characters \n, which find itself
    // turns into a line end.
    const bench::Comparison index = bench::compareWithCommand(
        kIndexRounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            indexed = CardkeepFootageIndex::build(footage).fileCount();
            return bench::msSince(clock);
        },
        "find", {footage, "-type", "f", "-printf", "%f %s\\n"});

    const double indexMs = index.oursMs, findMs = index.referenceMs;
    bench::Figures figures("cardkeep_plan");
    // Counts are checked beside the times so that a plan or index that drops files cannot pass by
    // being quick.
    figures.equal("mappings", double(mapped), kCardFiles);
    figures.below("plan_ms", planMsMixed, kPlanBudgetMs, false, 1);
    figures.equal("mappings_one_name", double(mappedOneName), kCardFiles);
    figures.below("plan_one_name_ms", planMsOneName, kPlanBudgetMs, false, 1);
    figures.equal("footage_files_indexed", double(indexed), kFootageFiles);
    figures.note("footage_index_ms", indexMs, 1);
    figures.note("find_printf_ms", findMs, 1);
    figures.atMost("ratio_index_to_find", index.ratio(), kWalkTargetRatio);
    return figures.exitCode();
}
