// The same 1,000 stock downloads as the watcher benchmark, followed to the end: through the
// application state's queue and the popover (shown, offscreen). The figure is the time from the
// last file's arrival to the last queue entry, as a ratio to the designed completion waits
// (first look + size re-check); the target is at most 200 ms beyond those waits. Each round is a
// process of its own, started as the program starts, in a fresh home: every round meets the same
// state, first uses included. One round that warms the disk's cache, then five; the median.

#include "app/AppState.h"
#include "app/StatusItem.h"
#include "app/VolumeDetector.h"
#include "classify/Classifier.h"
#include "core/AnalyticsService.h"
#include "core/ConfigManager.h"
#include "core/ServiceSettings.h"
#include "intake/CloudZipMerger.h"
#include "intake/DownloadsWatcher.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/SourceDetector.h"
#include "intake/StockMetadataCache.h"
#include "jobserver/JobServer.h"
#include "platform/LoginItem.h"
#include "projects/ProjectScanner.h"
#include "projects/ResolveScriptManager.h"
#include "ui/MenuBarView.h"
#include "ui/PopoverContext.h"
#include "ui/StatusBarController.h"
#include "ui/queue/QueueView.h"

#include "StagedDownloads.h"
#include "common/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kestrune;

namespace {

using bench::kDownloads;
constexpr double kTargetOverheadMs = 200.0;
constexpr int kRounds = 5;
constexpr char kRoundArgument[] = "--round";

// What one round measured.
struct Round {
    double spanMs = -1;  // last write to last queue entry; -1 when the entries never all came
    double designedMs = 0;
    int queueEntries = 0;
    int queueSignals = 0;
    int rowsBuilt = 0;
};

// One round in this process: prints its figures on one line.
int runRound(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/kestrune-bench-XXXXXX");
    bench::useTemporaryHome(home.path());
    QApplication app(argc, argv);

    const QString downloads = home.path() + "/Downloads";
    const QString staging = home.path() + "/staging";
    if (!bench::stageDownloads(staging)) return 1;

    // The program's services in the temporary home, each with its designed timing; no editor runs.
    ConfigManager configManager(home.path() + "/.local/share/Kestrune");
    AppState state;
    const std::shared_ptr<SettingsSource> settings = state.settingsSource();
    StockMetadataCache stockCache;
    CloudZipMerger merger;
    DownloadsWatcher::Options watcherOptions;
    watcherOptions.downloadsFolder = downloads;
    watcherOptions.settings = settings;
    watcherOptions.isEditorRunning = [] { return false; };
    watcherOptions.stockCache = &stockCache;
    watcherOptions.merger = &merger;
    watcherOptions.onStockSiteDownload = [](const QString&) {};
    const DownloadsWatcher::Intervals waits = watcherOptions.intervals;
    DownloadsWatcher watcher(watcherOptions);
    JobServer::Dependencies serverDependencies;
    serverDependencies.stockMetadata = &stockCache;
    serverDependencies.settings = &state;
    JobServer jobServer(serverDependencies);
    ProjectScannerSettings scannerSettings;
    scannerSettings.mountRoots = QStringList{};
    ProjectScanner scanner(scannerSettings);
    Classifier::Parts parts;
    parts.settings = settings;
    parts.sourceDetection = std::make_shared<SourceDetector>(settings, &stockCache);
    Classifier classifier(parts);
    AnalyticsServiceOptions analyticsOptions;
    analyticsOptions.queueFolder = home.path() + "/.local/share/Kestrune";
    AnalyticsService analytics(settings, ServiceSettings{}, analyticsOptions);  // no backend: off
    ProcessingHistoryManager history(home.path() + "/.local/share/Kestrune");
    ResolveBridgeSettings bridgeSettings;
    bridgeSettings.isResolveRunning = [] { return false; };
    ResolveScriptManager resolveScripts(bridgeSettings);
    LoginItem loginItem(home.path() + "/.config/autostart", QStringLiteral("/opt/kestrune/bin/kestrune"));

    AppState::Services services;
    services.configManager = &configManager;
    services.downloadsWatcher = &watcher;
    services.projectScanner = &scanner;
    services.jobServer = &jobServer;
    services.classifier = &classifier;
    services.analytics = &analytics;
    services.processingHistory = &history;
    services.resolveScripts = &resolveScripts;
    services.loginItem = &loginItem;
    services.jobServerPort = 0;
    services.deployTemplateBus = QDBusConnection(QStringLiteral("kestrune-no-bus"));
    services.recentlyUsedProjects = [] { return QList<ProjectInfo>{}; };
    state.initialise(std::move(services));

    VolumeDetector volumes;
    PopoverContext context;
    context.appState = &state;
    context.volumeDetector = &volumes;
    context.todayRecords = [] { return QList<HistoryItem>{}; };
    context.defaults = [] { return UserDefaults::standard(); };
    StatusBarController popover(context, std::make_unique<StatusItem>(false));
    popover.showPopover();

    QElapsedTimer clock;
    qint64 lastEntryAt = -1;
    int queueSignals = 0;
    // Connected after the views: when this runs, they have taken the change.
    QObject::connect(&state, &AppState::queuedItemsChanged, [&] {
        ++queueSignals;
        if (lastEntryAt < 0 && state.queuedItems().size() >= kDownloads) lastEntryAt = clock.nsecsElapsed();
    });

    // The watch is set off the main thread; the downloads arrive once it stands, as once the program is ready.
    if (!bench::runUntil([&] { return watcher.isWatching(); }, 10000)) {
        std::fprintf(stderr, "cannot watch %s\n", qPrintable(downloads));
        return 1;
    }
    clock.start();
    bench::dropDownloads(staging, downloads);
    const qint64 lastWrite = clock.nsecsElapsed();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (lastEntryAt >= 0 || clock.elapsed() > 60000) app.quit();
    });
    poll.start(10);
    app.exec();

    const QueueView* queueView = popover.menuBarView().findChild<QueueView*>();
    std::printf("%.3f %d %d %d %d\n", lastEntryAt < 0 ? -1 : (lastEntryAt - lastWrite) / 1e6,
                waits.firstCheckMs + waits.recheckMs, int(state.queuedItems().size()), queueSignals,
                int(queueView ? queueView->rows().size() : 0));
    popover.hidePopover();
    return 0;
}

std::optional<Round> roundInFreshProcess() {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kRoundArgument});
    if (!child.waitForFinished(180'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(5000);
        return std::nullopt;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 5) return std::nullopt;
    return Round{fields[0].toDouble(), fields[1].toDouble(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kRoundArgument) == 0) return runRound(argc, argv);
    QCoreApplication app(argc, argv);
    bench::Figures figures("downloads_end_to_end");
    figures.note("load_average_before", bench::loadAverage());
    std::vector<double> ratios, spans;
    Round last;
    int fewestEntries = kDownloads;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the disk's cache
        const std::optional<Round> measured = roundInFreshProcess();
        if (!measured) {
            std::fprintf(stderr, "downloads_end_to_end: round %d did not finish\n", round);
            return 1;
        }
        last = *measured;
        const double ratio = last.spanMs < 0 ? 1e9 : last.spanMs / last.designedMs;
        std::printf("round %d: last write to last queue entry %.1f ms, ratio %.3f%s\n", round, last.spanMs, ratio,
                    round == 0 ? " (warms the cache, not counted)" : "");
        std::fflush(stdout);
        if (round == 0) continue;
        ratios.push_back(ratio);
        spans.push_back(last.spanMs);
        fewestEntries = std::min(fewestEntries, last.queueEntries);
    }
    const double targetRatio = (last.designedMs + kTargetOverheadMs) / last.designedMs;
    figures.note("load_average_after", bench::loadAverage());
    figures.note("downloads_dropped", kDownloads, 0);
    figures.equal("queue_entries_fewest_of_a_round", fewestEntries, kDownloads);
    figures.note("queue_change_signals", last.queueSignals, 0);
    figures.note("queue_rows_built", last.rowsBuilt, 0);
    figures.note("last_write_to_last_queue_entry_ms", bench::median(spans), 1);
    figures.note("designed_waits_ms", last.designedMs, 0);
    figures.atMost("ratio_to_designed_waits", bench::median(ratios), targetRatio, 3);
    return figures.exitCode();
}
