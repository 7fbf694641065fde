// Part 1: a forced full pass over 10,000 media files in 100 folders, less the designed 1 s wait
// between the two looks at each file, against `find DIR -type f -printf '%f_%s_%T@\n'` (the same
// names, sizes and times the keys are made of) on the same warm tree. Fails at three times find or
// more. Prints the longest main-thread stall seen by a 5 ms timer meanwhile (target under 50 ms).
// Part 2: 5,000 files untarred into a watched folder with the designed timings: each media file
// must reach exactly one job.
#include "foldersync/FolderSyncWatcher.h"
#include "jobserver/JobServer.h"

#include "support/MemorySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;
constexpr int kUntarred = 5000;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;

void touch(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("frames");
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

FolderSync syncOf(const QString& folder) {
    FolderSync sync;
    sync.id = QUuid::createUuid();
    sync.folderPath = folder;
    sync.projectPath = QStringLiteral("/work/Promo.prproj");
    return sync;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/Footage";
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString sub = QStringLiteral("%1/Day %2").arg(root).arg(folder, 3, 10, QChar('0'));
        QDir().mkpath(sub);
        for (int file = 0; file < kFilesPerFolder; ++file) touch(QStringLiteral("%1/C%2.mov").arg(sub).arg(file));
    }
    const QString untarTarget = dir.path() + "/Incoming";
    QDir().mkpath(untarTarget);
    const FolderSync passSync = syncOf(root);
    const FolderSync watchSync = syncOf(untarTarget);
    Config config = Config::defaultValue();
    config.folderSyncs = {passSync, watchSync};
    auto settings = std::make_shared<test::MemorySettings>(config);
    JobServer server;
    FolderSyncWatcher::Options options;
    options.settings = settings;
    options.jobServer = &server;
    const int designedWaitMs = options.timings.stableLookMs;
    FolderSyncWatcher watcher(options);

    double worstStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStallMs = std::max(worstStallMs, sinceTick.nsecsElapsed() / 1e6 - 5.0);
        sinceTick.restart();
    });

    std::vector<double> passTimes, findTimes;
    qsizetype queued = 0;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the cache
        const qsizetype before = server.pendingJobs().size();
        QElapsedTimer clock;
        QEventLoop loop;
        clock.start();
        sinceTick.start();
        ticker.start();
        watcher.forceFullSync(passSync, [&] { loop.quit(); });
        loop.exec();
        const double passMs = clock.nsecsElapsed() / 1e6 - designedWaitMs;
        ticker.stop();
        if (server.pendingJobs().size() == before + 1) {
            for (const JobRequest& job : server.pendingJobs()) queued = std::max(queued, job.files.size());
        }

        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        find.start("find", {root, "-type", "f", "-printf", "%f_%s_%T@\\n"});
        find.waitForFinished(-1);
        const double findMs = clock.nsecsElapsed() / 1e6;
        if (round > 0) {
            passTimes.push_back(passMs);
            findTimes.push_back(findMs);
        }
    }
    const double pass = median(passTimes), find = median(findTimes);
    const double ratio = pass / find;
    std::printf("folder_sync: full pass queued %lld of %d files per round\n", static_cast<long long>(queued),
                kFolders * kFilesPerFolder);
    std::printf("folder_sync: pass %.1f ms (less the %d ms wait), find -printf %.1f ms (median of %d)\n", pass,
                designedWaitMs, find, kRounds);
    std::printf("folder_sync: longest main-thread stall %.1f ms (target under %.0f ms)\n", worstStallMs,
                kStallTargetMs);
    std::printf("folder_sync: ratio %.2fx (target under %.1fx): %s\n", ratio, kTargetRatio,
                ratio < kTargetRatio ? "met" : "NOT met");

    // Part 2: an archive unpacked into a watched folder.
    QTemporaryDir staging;
    QDir().mkpath(staging.path() + "/shoot/cards");
    for (int i = 0; i < kUntarred; ++i) {
        const QString name = i % 5 == 4 ? QStringLiteral("notes%1.txt").arg(i) : QStringLiteral("clip%1.mov").arg(i);
        touch(QStringLiteral("%1/shoot/%2%3").arg(staging.path(), i % 2 ? "cards/" : "", name));
    }
    const QString archive = staging.path() + "/shoot.tar";
    QProcess::execute("tar", {"-cf", archive, "-C", staging.path(), "shoot"});
    watcher.startWatching(watchSync);
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const qsizetype jobsBefore = server.pendingJobs().size();
    QProcess::execute("tar", {"-xf", archive, "-C", untarTarget});
    const int media = kUntarred - kUntarred / 5;
    QHash<QString, int> seen;
    QElapsedTimer deadline;
    deadline.start();
    while (deadline.elapsed() < 60000) {
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
        seen.clear();
        for (const JobRequest& job : server.pendingJobs())
            if (job.syncId == watchSync.id)
                for (const QString& file : job.files) ++seen[file];
        if (seen.size() >= media) break;
    }
    // Let any late batch arrive before counting repeats.
    QEventLoop quiet;
    QTimer::singleShot(4000, &quiet, &QEventLoop::quit);
    quiet.exec();
    seen.clear();
    for (const JobRequest& job : server.pendingJobs())
        if (job.syncId == watchSync.id)
            for (const QString& file : job.files) ++seen[file];
    const bool once = seen.size() == media &&
                      std::all_of(seen.cbegin(), seen.cend(), [](int count) { return count == 1; });
    std::printf("folder_sync: untarred %d files (%d media): %lld in %lld jobs, each once: %s\n", kUntarred, media,
                static_cast<long long>(seen.size()), static_cast<long long>(server.pendingJobs().size() - jobsBefore),
                once ? "yes" : "NO");
    watcher.stopAll();
    return ratio < kTargetRatio && worstStallMs < kStallTargetMs && once && queued == kFolders * kFilesPerFolder ? 0
                                                                                                                : 1;
}
