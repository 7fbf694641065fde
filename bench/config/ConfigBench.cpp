// Save and load of settings whose folder syncs hold 100,000 synced-file keys: saves and loads in
// one process, and the first load in a fresh process (as the program loads its settings at start),
// one process per sample.
#include "common/BenchSupport.h"
#include "core/ConfigManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

// The keys are dealt out evenly over the syncs: 100,000 / 4 gives 25,000 each.
constexpr int kSyncs = 4;
constexpr int kKeys = 100000;
// Both run counts are odd, so that after sorting the element at half the count is the exact
// middle: 21 / 2 = 10 leaves ten samples on either side, 11 / 2 = 5 leaves five.
constexpr int kRuns = 21;
constexpr int kColdRuns = 11;
constexpr double kTargetMs = 100.0;
constexpr char kColdLoadArgument[] = "--cold-load";

// A child's whole work: one load of the settings in `folder`, its time printed on standard output.
int coldLoad(const QString& folder) {
    ConfigManager manager(folder);
    // Started after the manager is built, so the figure covers load() alone.
    QElapsedTimer timer;
    timer.start();
    const std::optional<Config> loaded = manager.load();
    const double ms = timer.nsecsElapsed() / 1e6;
    // A load that lost a sync must not count as a fast one: exit code 1 makes the parent discard
    // the sample.
    if (!loaded || loaded->folderSyncs.size() != kSyncs) return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

// Runs this same executable with the cold-load argument and takes the time the child measured
// itself, so that process start-up stays out of the figure. Empty when the child fails, or takes
// over a minute.
std::optional<double> coldLoadInFreshProcess(const QString& folder) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {kColdLoadArgument, folder});
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before the application object exists, so a child does nothing but its one load.
    if (argc == 3 && qstrcmp(argv[1], kColdLoadArgument) == 0) return coldLoad(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    ConfigManager manager(dir.path());

    Config config = Config::defaultValue();
    for (int s = 0; s < kSyncs; ++s)
        config.folderSyncs.append(FolderSync{newUuid(), "/media/footage/" + QString::number(s), "/projects/p.prproj",
                                             "Footage", true, now(), {}});
    // Hashing the index gives the same distinct 64-character keys on each run of the bench. Key 5
    // goes to sync 5 % 4 = 1.
    for (int i = 0; i < kKeys; ++i) {
        const QByteArray key = QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex();
        config.folderSyncs[i % kSyncs].syncedFileHashes.insert(QString::fromLatin1(key));
    }

    bench::Figures figures("config");
    std::vector<double> saves, loads;
    std::optional<Config> loaded;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        manager.save(config);
        saves.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        loaded = manager.load();
        loads.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Checks the last run's load only; an empty result counts as a miss and is not dereferenced.
    figures.require("loaded_equals_saved", loaded && *loaded == config);

    // The file the fresh processes read is the one saved last.
    std::vector<double> coldLoads;
    for (int run = 0; run < kColdRuns; ++run) {
        const auto ms = coldLoadInFreshProcess(dir.path());
        if (!ms) {
            std::fprintf(stderr, "config: a fresh process could not load the settings\n");
            return 1;
        }
        coldLoads.push_back(*ms);
    }

    // Sorted, the best is at the front, the median in the middle and the worst at the back, as the
    // figures below read them.
    std::sort(saves.begin(), saves.end());
    std::sort(loads.begin(), loads.end());
    std::sort(coldLoads.begin(), coldLoads.end());
    figures.note("synced_file_keys", kKeys, 0);
    figures.note("file_mb", QFileInfo(manager.configURL()).size() / 1e6, 1);
    figures.note("load_average", bench::loadAverage());
    figures.note("save_best_ms", saves.front(), 1);
    figures.below("save_median_ms", saves[kRuns / 2], kTargetMs, false, 1);
    figures.note("save_worst_ms", saves.back(), 1);
    figures.note("load_best_ms", loads.front(), 1);
    figures.below("load_median_ms", loads[kRuns / 2], kTargetMs, false, 1);
    figures.note("load_worst_ms", loads.back(), 1);
    figures.note("cold_load_best_ms", coldLoads.front(), 1);
    figures.below("cold_load_median_ms", coldLoads[kColdRuns / 2], kTargetMs, false, 1);
    // Unlike the warm figures, the worst cold load has a target too: a single sample of 100 ms or
    // more fails the bench.
    figures.below("cold_load_worst_ms", coldLoads.back(), kTargetMs, false, 1);
    figures.note("ratio_cold_to_warm_load_median", coldLoads[kColdRuns / 2] / loads[kRuns / 2]);
    return figures.exitCode();
}
