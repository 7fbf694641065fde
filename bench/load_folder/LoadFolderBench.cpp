// Walks and groups a 50,000-file tree in 2,000 folders as a load does, against `find DIR -type f` on
// the same warm tree; fails at three times find or more. Then runs a load as the application does
// (walk on a worker, jobs filed on the main thread) and prints the longest main-thread stall seen by
// a 5 ms timer (target under 50 ms).
#include "foldersync/LoadFolderJobs.h"
#include "jobserver/JobServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 25;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/Library";
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString sub = QStringLiteral("%1/Shoot %2/Cam %3").arg(root).arg(folder / 20).arg(folder % 20);
        QDir().mkpath(sub);
        for (int file = 0; file < kFilesPerFolder; ++file)
            QFile(QStringLiteral("%1/C%2.mov").arg(sub).arg(file)).open(QIODevice::WriteOnly);
    }
    LoadFolderPreset preset;
    preset.id = QUuid::createUuid();
    preset.folderPath = root;
    preset.displayName = QStringLiteral("Library");

    std::vector<double> walkTimes, findTimes;
    qsizetype groups = 0, files = 0;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the cache
        QElapsedTimer clock;
        clock.start();
        const auto jobs = LoadFolderJobs::build(preset, QStringLiteral("/work/Promo.prproj"));
        const double walkMs = clock.nsecsElapsed() / 1e6;
        groups = jobs ? jobs->size() : 0;
        files = 0;
        if (jobs)
            for (const JobRequest& job : *jobs) files += job.files.size();

        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        find.start("find", {root, "-type", "f"});
        find.waitForFinished(-1);
        const double findMs = clock.nsecsElapsed() / 1e6;
        if (round > 0) {
            walkTimes.push_back(walkMs);
            findTimes.push_back(findMs);
        }
    }

    // A load as the application runs it: the walk on a worker, the jobs filed here.
    JobServer server;
    double worstStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStallMs = std::max(worstStallMs, sinceTick.nsecsElapsed() / 1e6 - 5.0);
        sinceTick.restart();
    });
    QEventLoop loop;
    sinceTick.start();
    ticker.start();
    QtConcurrent::run([preset] { return LoadFolderJobs::build(preset, QStringLiteral("/work/Promo.prproj")); })
        .then(&app, [&](const std::optional<QList<JobRequest>>& jobs) {
            if (jobs)
                for (const JobRequest& job : *jobs) server.addJob(job);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);  // one more tick after the filing
        });
    loop.exec();
    ticker.stop();

    const double walk = median(walkTimes), find = median(findTimes);
    const double ratio = walk / find;
    const bool countOk = groups == kFolders && files == kFolders * kFilesPerFolder &&
                         server.pendingJobs().size() == kFolders;
    std::printf("load_folder: %lld jobs, %lld files (expected %d and %d)\n", static_cast<long long>(groups),
                static_cast<long long>(files), kFolders, kFolders * kFilesPerFolder);
    std::printf("load_folder: walk and grouping %.1f ms, find %.1f ms (median of %d)\n", walk, find, kRounds);
    std::printf("load_folder: longest main-thread stall of a load %.1f ms (target under %.0f ms)\n", worstStallMs,
                kStallTargetMs);
    std::printf("load_folder: ratio %.2fx (target under %.1fx): %s\n", ratio, kTargetRatio,
                ratio < kTargetRatio ? "met" : "NOT met");
    return countOk && ratio < kTargetRatio ? 0 : 1;
}
