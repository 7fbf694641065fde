// Walks and groups a 50,000-file tree in 2,000 folders as a load does, against `find DIR -type f` on
// the same warm tree; fails at three times find or more. Then runs a load as the application does
// (walk on a worker, jobs filed on the main thread) and prints the longest main-thread stall seen by
// a 5 ms timer (target under 50 ms).
#include "common/BenchSupport.h"
#include "foldersync/LoadFolderJobs.h"
#include "jobserver/JobServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace kestrune;

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 25;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;
const QString kProject = QStringLiteral("/work/Promo.prproj");

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + "/Library";
    bench::makeTree(
        root, kFolders, kFilesPerFolder,
        [](int folder) { return QStringLiteral("Shoot %1/Cam %2").arg(folder / 20).arg(folder % 20); },
        [](int, int file) { return QStringLiteral("C%1.mov").arg(file); });
    LoadFolderPreset preset;
    preset.id = QUuid::createUuid();
    preset.folderPath = root;
    preset.displayName = QStringLiteral("Library");

    qsizetype groups = 0, files = 0;
    const bench::Comparison walk = bench::compareWithCommand(
        kRounds,
        [&] {
            QElapsedTimer clock;
            clock.start();
            const auto jobs = LoadFolderJobs::build(preset, kProject);
            const double ms = bench::msSince(clock);
            groups = jobs ? jobs->size() : 0;
            files = 0;
            if (jobs)
                for (const JobRequest& job : *jobs) files += job.files.size();
            return ms;
        },
        "find", {root, "-type", "f"});

    // A load as the application runs it: the walk on a worker, the jobs filed here.
    JobServer server;
    bench::StallMeter stalls;
    QEventLoop loop;
    stalls.start();
    QtConcurrent::run([preset] { return LoadFolderJobs::build(preset, kProject); })
        .then(&app, [&](const std::optional<QList<JobRequest>>& jobs) {
            if (jobs)
                for (const JobRequest& job : *jobs) server.addJob(job);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);  // one more tick after the filing
        });
    loop.exec();
    stalls.stop();

    bench::Figures figures("load_folder");
    figures.equal("jobs", double(groups), kFolders);
    figures.equal("files", double(files), kFolders * kFilesPerFolder);
    figures.equal("jobs_filed", double(server.pendingJobs().size()), kFolders);
    figures.note("walk_and_grouping_ms", walk.oursMs, 1);
    figures.note("find_ms", walk.referenceMs, 1);
    figures.below("main_thread_stall_ms", stalls.worstMs(), kStallTargetMs, false, 1);
    bench::printIdleLateness(figures, 5, 3000);
    figures.below("ratio_walk_to_find", walk.ratio(), kTargetRatio);
    return figures.exitCode();
}
