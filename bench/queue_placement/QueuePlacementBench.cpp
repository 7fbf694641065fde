// Approving a whole queue at once: 100 files of 8 MiB downloaded to another file system (/dev/shm)
// are copied into a project on disk, and 500 small files are moved within one file system. Each
// batch is timed against the same work done with the system's tools, one file at a time (cp,
// sync -f, rm; mv, sync -f), in three rounds whose ratios give the median, and the main thread
// must keep answering a 10 ms timer meanwhile (the worst gap of any round).

#include "app/AppState.h"
#include "common/BenchSupport.h"
#include "intake/FileProcessor.h"
#include "ui/queue/QueueProcessor.h"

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
#include <string>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kLargeFiles = 100;
constexpr qint64 kLargeBytes = 8 << 20;
constexpr int kSmallFiles = 500;
constexpr qint64 kSmallBytes = 16 * 1024;
constexpr double kLargeTarget = 1.5;
constexpr double kSmallTarget = 2.0;
constexpr qint64 kGapTargetMs = 100;
constexpr int kRounds = 3;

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

    // Each batch in rounds that take turns at which side goes first, each side starting from the
    // same state: nothing left to write back, the page cache dropped, the other side's files gone.
    bench::Figures figures("queue_placement");
    const char* cacheDrop = "";
    const auto batch = [&](const std::string& what, const QString& from, const QString& referenceFrom, int count,
                           qint64 bytes, bool copy, double target) {
        std::vector<double> ratios, oursSeconds, toolsSeconds, gaps;
        bool placed = true;
        for (int round = 0; round < kRounds; ++round) {
            const QString prefix = QString::fromStdString(what) + QString::number(round);
            const QStringList sources = writeFiles(from, prefix, count, bytes);
            const QStringList referenceSources = writeFiles(referenceFrom, "ref" + prefix, count, bytes);
            const QString referenceFolder = home.path() + "/reference-" + prefix;
            Run ours;
            double reference = 0;
            const auto timeOurs = [&] {
                cacheDrop = bench::syncAndDropCaches({home.path()});
                ours = placeAll(app, state, processor, sources, project);
            };
            const auto timeReference = [&] {
                bench::syncAndDropCaches({home.path()});
                reference = referenceSeconds(referenceSources, referenceFolder, copy);
            };
            bench::inTurn(round, timeOurs, timeReference);
            placed = placed && checkPlaced(state, sources, footage);
            std::printf("%s round %d (%s first): ours %.3f s, system tools %.3f s\n", what.c_str(), round,
                        round % 2 == 0 ? "ours" : "system tools", ours.seconds, reference);
            std::fflush(stdout);
            oursSeconds.push_back(ours.seconds);
            toolsSeconds.push_back(reference);
            ratios.push_back(ours.seconds / reference);
            gaps.push_back(double(ours.worstGapMs));
            QDir(footage).removeRecursively();
            QDir(referenceFolder).removeRecursively();
            QDir().mkpath(footage);
        }
        figures.require(what + "_placed_once_no_source_left", placed);
        const double seconds = bench::median(oursSeconds);
        figures.note(what + "_s", seconds, 3);
        figures.note(what + "_ms_per_item", seconds * 1000 / count);
        figures.note(what + "_system_tools_s", bench::median(toolsSeconds), 3);
        figures.atMost(what + "_ratio_to_system_tools", bench::median(ratios), target);
        figures.atMost(what + "_worst_timer_gap_ms", *std::max_element(gaps.begin(), gaps.end()), double(kGapTargetMs), 0);
    };
    // 100 files of 8 MiB from /dev/shm into a project on disk.
    batch("large", shm.path() + "/in", shm.path() + "/ref", kLargeFiles, kLargeBytes, true, kLargeTarget);
    // 500 small files within one file system.
    batch("small", home.path() + "/Downloads", home.path() + "/ref-small", kSmallFiles, kSmallBytes, false, kSmallTarget);
    std::printf("before each side: synced, %s\n", cacheDrop);
    return figures.exitCode();
}
