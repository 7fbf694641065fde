// Full-pass speed: a forced full pass over 10,000 media files in 100 folders, less the designed 1 s wait
// between the two looks at each file, against `find DIR -type f -printf '%f_%s_%T@\n'` (the same
// names, sizes and times the keys are made of) on the same warm tree. Fails at three times find or
// more. Prints the longest main-thread stall seen by a 5 ms timer meanwhile (target under 50 ms).
// Each file once: 5,000 files untarred into a watched folder with the designed timings: each media file
// must reach exactly one job.
#include "common/BenchSupport.h"
#include "foldersync/FolderSyncWatcher.h"
#include "jobserver/JobServer.h"

#include "support/MemorySettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace kestrune;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;
constexpr int kUntarred = 5000;
constexpr double kTargetRatio = 3.0;
constexpr double kStallTargetMs = 50.0;

const QByteArray kFrames = QByteArrayLiteral("frames");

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
    bench::makeTree(
        root, kFolders, kFilesPerFolder, [](int folder) { return QStringLiteral("Day %1").arg(folder, 3, 10, QChar('0')); },
        [](int, int file) { return QStringLiteral("C%1.mov").arg(file); }, kFrames);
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

    bench::StallMeter stalls;
    qsizetype queued = 0;
    const bench::Comparison pass = bench::compareWithCommand(
        kRounds,
        [&] {
            const qsizetype before = server.pendingJobs().size();
            QElapsedTimer clock;
            QEventLoop loop;
            clock.start();
            stalls.start();
            watcher.forceFullSync(passSync, [&] { loop.quit(); });
            loop.exec();
            const double passMs = bench::msSince(clock) - designedWaitMs;
            stalls.stop();
            if (server.pendingJobs().size() == before + 1)
                for (const JobRequest& job : server.pendingJobs()) queued = std::max(queued, job.files.size());
            return passMs;
        },
        "find", {root, "-type", "f", "-printf", "%f_%s_%T@\\n"});
    bench::Figures figures("folder_sync");
    figures.equal("full_pass_files_queued", double(queued), kFolders * kFilesPerFolder);
    figures.note("full_pass_ms", pass.oursMs, 1);  // less the designed wait
    figures.note("find_printf_ms", pass.referenceMs, 1);
    figures.below("main_thread_stall_ms", stalls.worstMs(), kStallTargetMs, false, 1);
    bench::printIdleLateness(figures, 5, 3000);
    figures.below("ratio_full_pass_to_find", pass.ratio(), kTargetRatio);

    // Each file once: an archive unpacked into a watched folder.
    QTemporaryDir staging;
    QDir().mkpath(staging.path() + "/shoot/cards");
    for (int i = 0; i < kUntarred; ++i) {
        const QString name = i % 5 == 4 ? QStringLiteral("notes%1.txt").arg(i) : QStringLiteral("clip%1.mov").arg(i);
        bench::touch(QStringLiteral("%1/shoot/%2%3").arg(staging.path(), i % 2 ? "cards/" : "", name), kFrames);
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
    figures.equal("untarred_media_files_queued", double(seen.size()), media);
    figures.note("untarred_jobs", double(server.pendingJobs().size() - jobsBefore), 0);
    figures.require("untarred_each_file_once",
                    std::all_of(seen.cbegin(), seen.cend(), [](int count) { return count == 1; }));
    watcher.stopAll();
    return figures.exitCode();
}
