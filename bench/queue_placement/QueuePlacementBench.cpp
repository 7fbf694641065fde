// Approving a whole queue at once: 100 files of 8 MiB downloaded to another file system (/dev/shm)
// are copied into a project on disk, and 500 small files are moved within one file system. Each
// batch is timed against the same work done with the system's tools, one file at a time (cp,
// sync -f, rm; mv, sync -f), and the main thread must keep answering a 10 ms timer meanwhile.

#include "app/AppState.h"
#include "common/BenchSupport.h"
#include "intake/FileProcessor.h"
#include "ui/queue/QueueProcessor.h"

#include "common/BenchSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace kestrune;

namespace {

constexpr int kLargeFiles = 100;
constexpr qint64 kLargeBytes = 8 << 20;
constexpr int kSmallFiles = 500;
constexpr qint64 kSmallBytes = 16 * 1024;
constexpr double kLargeTarget = 1.5;
constexpr double kSmallTarget = 2.0;
constexpr qint64 kGapTargetMs = 100;

QStringList writeFiles(const QString& folder, const QString& prefix, int count, qint64 bytes) {
    QDir().mkpath(folder);
    const QByteArray block(1 << 20, 'k');
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QString("/%1_%2.mov").arg(prefix).arg(i, 4, 10, QChar('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        for (qint64 left = bytes; left > 0; left -= block.size()) file.write(block.constData(), std::min<qint64>(left, block.size()));
        paths.append(path);
    }
    return paths;
}

bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// The reference: the same files placed with the system's tools, one after another.
double referenceSeconds(const QStringList& sources, const QString& folder, bool copy) {
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    for (const QString& source : sources) {
        const QString target = folder + "/" + QFileInfo(source).fileName();
        if (copy) {
            run("cp", {source, target});
            run("sync", {"-f", target});
            run("rm", {source});
        } else {
            run("mv", {source, target});
            run("sync", {"-f", target});
        }
    }
    return clock.nsecsElapsed() / 1e9;
}

struct Run {
    double seconds = 0;
    qint64 worstGapMs = 0;
};

Run placeAll(QApplication& app, AppState& state, QueueProcessor& processor, const QStringList& sources,
             const ProjectInfo& project) {
    QList<DownloadItem> items;
    for (const QString& source : sources) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.path = source;
        item.predictedType = AssetType::footage;
        item.status = ItemStatus::queued;
        item.targetProject = project;
        items.append(item);
    }
    state.setQueuedItems(items);

    Run result;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.worstGapMs = std::max(result.worstGapMs, sinceTick.restart());
    });
    bool finished = false;
    const auto connection = QObject::connect(&processor, &QueueProcessor::batchFinished, [&] { finished = true; });
    // A loop of its own: quitting the application's would be the program's quit.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished || clock.elapsed() > 600'000) loop.quit();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    poll.start(1);
    processor.processItems(items);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(connection);
    return result;
}

// Every file once at its destination, none left behind, every item completed.
bool checkPlaced(const AppState& state, const QStringList& sources, const QString& folder) {
    bool ok = true;
    for (const QString& source : sources) {
        if (QFileInfo::exists(source)) ok = false;
        if (!QFileInfo::exists(folder + "/" + QFileInfo(source).fileName())) ok = false;
    }
    if (QDir(folder).entryList(QDir::Files | QDir::Hidden).size() != sources.size()) ok = false;
    for (const DownloadItem& item : state.queuedItems())
        if (item.status != ItemStatus::completed) ok = false;
    return ok;
}

void report(bench::Figures& figures, const std::string& what, const Run& ours, double reference, int files,
            double target) {
    figures.note(what + "_s", ours.seconds, 3);
    figures.note(what + "_ms_per_item", ours.seconds * 1000 / files);
    figures.note(what + "_system_tools_s", reference, 3);
    figures.atMost(what + "_ratio_to_system_tools", ours.seconds / reference, target);
    figures.atMost(what + "_worst_timer_gap_ms", double(ours.worstGapMs), double(kGapTargetMs), 0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/kestrune-bench-XXXXXX");
    QTemporaryDir shm("/dev/shm/kestrune-bench-XXXXXX");
    if (!home.isValid() || !shm.isValid()) {
        std::fprintf(stderr, "cannot make the temporary folders\n");
        return 1;
    }
    if (QStorageInfo(shm.path()).device() == QStorageInfo(home.path()).device()) {
        std::fprintf(stderr, "/dev/shm is on the same file system as %s\n", qPrintable(home.path()));
        return 1;
    }
    bench::useTemporaryHome(home.path());
    QApplication app(argc, argv);

    const QString work = home.path() + "/Work";
    ProjectInfo project;
    project.id = QUuid::createUuid();
    project.name = "Film";
    project.rootPath = work;
    project.projectPath = work + "/Film";
    QDir().mkpath(project.projectPath + "/02_Footage");

    AppState state;
    AppState::Services services;
    services.jobServerPort = 0;
    services.deployTemplateBus = QDBusConnection(QStringLiteral("kestrune-no-bus"));
    services.recentlyUsedProjects = [] { return QList<ProjectInfo>{}; };
    state.initialise(std::move(services));
    Config config = state.config();
    config.projectRoots = {work};
    config.showPetalAnimation = false;
    state.setConfig(config);

    QueueProcessor::Dependencies dependencies;
    dependencies.appState = &state;
    dependencies.closePopover = [] {};
    dependencies.playPetals = [] {};
    dependencies.reveal = [](const QStringList&) {};
    QueueProcessor processor(dependencies);
    const QString footage = project.projectPath + "/02_Footage";

    // Large files from another file system.
    const QStringList referenceLarge = writeFiles(shm.path() + "/ref", "ref", kLargeFiles, kLargeBytes);
    const double largeReference = referenceSeconds(referenceLarge, home.path() + "/reference-large", true);
    const QStringList large = writeFiles(shm.path() + "/in", "big", kLargeFiles, kLargeBytes);
    const Run largeRun = placeAll(app, state, processor, large, project);
    // 100 files of 8 MiB from /dev/shm into a project on disk.
    bench::Figures figures("queue_placement");
    figures.require("large_placed_once_no_source_left", checkPlaced(state, large, footage));
    report(figures, "large", largeRun, largeReference, kLargeFiles, kLargeTarget);
    QDir(footage).removeRecursively();
    QDir(home.path() + "/reference-large").removeRecursively();
    QDir().mkpath(footage);

    // Small files within one file system.
    const QStringList referenceSmall = writeFiles(home.path() + "/ref-small", "ref", kSmallFiles, kSmallBytes);
    const double smallReference = referenceSeconds(referenceSmall, home.path() + "/reference-small", false);
    const QStringList small = writeFiles(home.path() + "/Downloads", "small", kSmallFiles, kSmallBytes);
    const Run smallRun = placeAll(app, state, processor, small, project);
    // 500 small files within one file system.
    figures.require("small_placed_once_no_source_left", checkPlaced(state, small, footage));
    report(figures, "small", smallRun, smallReference, kSmallFiles, kSmallTarget);
    return figures.exitCode();
}
