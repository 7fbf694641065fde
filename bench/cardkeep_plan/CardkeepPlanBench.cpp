// Plans 10,000 card files (multi-day, bins, persons, photo split) and times it against a 100 ms
// budget; then builds the footage index over 100,000 files and compares it with
// `find <footage> -type f -printf '%f %s\n'` on the same warm tree (target at most 1.5x).
#include "cardkeep/CardkeepFootageIndex.h"
#include "cardkeep/CardkeepStructureBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kCardFiles = 10000;
constexpr int kFootageFiles = 100000;
constexpr int kFilesPerFolder = 500;
constexpr int kRounds = 5;
constexpr double kPlanBudgetMs = 100.0;
constexpr double kWalkTargetRatio = 1.5;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

CardkeepScanResult card() {
    CardkeepScanResult scan;
    const double day = 1709251200;  // 1 March 2024
    for (int i = 0; i < kCardFiles; ++i) {
        const char* ext = i % 4 == 0 ? "WAV" : i % 4 == 1 ? "CR3" : "MP4";
        const QString name = QStringLiteral("C%1.%2").arg(i, 5, 10, QChar('0')).arg(ext);
        const double created = day + (i % 3) * 86400.0 + i;
        scan.files.append({newUuid(), "/media/CARD/" + name, name, ext, i % 4 == 0 ? CardkeepFileCategory::audio
                                                                       : i % 4 == 1 ? CardkeepFileCategory::photo
                                                                                    : CardkeepFileCategory::video,
                           1000 + i, created, created});
    }
    return scan;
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
    for (int d = 0; d < 3; ++d) config.shootDays.append({newUuid(), d + 1, 1709251200.0 + d * 86400.0, std::nullopt});
    config.videoBins = {{newUuid(), "A-cam"}, {newUuid(), "B-cam"}};
    for (int i = 0; i < scan.files.size(); i += 3) config.fileSubfolderMap.insert(scan.files[i].id, "A-cam");

    std::vector<double> planTimes;
    qsizetype mapped = 0;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const auto plan = CardkeepStructureBuilder::shared().buildStructure("/projects/Bench", scan, project, config,
                                                                            FolderStructurePreset::standard, std::nullopt);
        if (round > 0) planTimes.push_back(clock.nsecsElapsed() / 1e6);
        mapped = plan.mappings.size();
    }

    QTemporaryDir dir;
    const QString footage = dir.path() + "/Footage";
    for (int i = 0; i < kFootageFiles; ++i) {
        const QString folder = QStringLiteral("%1/Day %2/Cam %3").arg(footage).arg(i / (kFilesPerFolder * 10)).arg(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/C%2.MP4").arg(folder).arg(i, 6, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
    }
    std::vector<double> indexTimes, findTimes;
    qsizetype indexed = 0;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the cache
        QElapsedTimer clock;
        clock.start();
        indexed = CardkeepFootageIndex::build(footage).fileCount();
        const double indexMs = clock.nsecsElapsed() / 1e6;
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        find.start("find", {footage, "-type", "f", "-printf", "%f %s\\n"});
        find.waitForFinished(-1);
        const double findMs = clock.nsecsElapsed() / 1e6;
        if (round > 0) {
            indexTimes.push_back(indexMs);
            findTimes.push_back(findMs);
        }
    }

    const double planMs = median(planTimes), indexMs = median(indexTimes), findMs = median(findTimes);
    const double ratio = indexMs / findMs;
    std::printf("cardkeep_plan: %lld mappings from %d card files in %.1f ms (budget %.0f ms): %s\n",
                static_cast<long long>(mapped), kCardFiles, planMs, kPlanBudgetMs, planMs < kPlanBudgetMs ? "met" : "NOT met");
    std::printf("cardkeep_plan: footage index of %lld files %.1f ms, find -printf %.1f ms (median of %d)\n",
                static_cast<long long>(indexed), indexMs, findMs, kRounds);
    std::printf("cardkeep_plan: ratio %.2fx (target at most %.1fx): %s\n", ratio, kWalkTargetRatio,
                ratio <= kWalkTargetRatio ? "met" : "NOT met");
    const bool ok = mapped == kCardFiles && indexed == kFootageFiles && planMs < kPlanBudgetMs && ratio <= kWalkTargetRatio;
    return ok ? 0 : 1;
}
