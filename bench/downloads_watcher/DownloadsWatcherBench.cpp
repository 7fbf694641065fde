// 1,000 finished downloads with a stock-site origin land in the watched folder at once. Every one
// must be handed over exactly once; the figure is the time from the last file's arrival to the
// last hand-off, less the designed completion waits (first look + size re-check).

#include "common/BenchSupport.h"
#include "core/AnalyticsService.h"
#include "intake/DownloadsWatcher.h"

#include "StagedDownloads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kestrune;

namespace {

using bench::kDownloads;
constexpr int kFiles = kDownloads;
constexpr int kFileBytes = bench::kDownloadBytes;
constexpr int kQuietAfterMs = 2500;  // longer than a whole check: late duplicates would show
constexpr double kTargetMs = 200.0;

class DefaultSettings : public SettingsSource {
public:
    std::shared_ptr<const Config> snapshot() const override { return m_config; }
    void update(Change) override {}

private:
    std::shared_ptr<const Config> m_config = std::make_shared<const Config>(Config::defaultValue());
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/kestrune-bench-XXXXXX");
    bench::useTemporaryHome(home.path());
    QCoreApplication app(argc, argv);

    const QString downloads = home.path() + "/Downloads";
    const QString staging = home.path() + "/staging";
    if (!bench::stageDownloads(staging)) return 1;

    DownloadsWatcher::Options options;  // the program's intervals
    options.downloadsFolder = downloads;
    options.settings = std::make_shared<DefaultSettings>();
    const DownloadsWatcher::Intervals waits = options.intervals;
    DownloadsWatcher watcher(options);

    QElapsedTimer clock;
    QHash<QString, int> handed;
    qint64 lastHandOff = 0;
    qint64 firstHandOff = -1;
    watcher.onNewFile = [&](const QString& path, const std::optional<QString>&, const QUuid&) {
        ++handed[path];
        lastHandOff = clock.nsecsElapsed();
        if (firstHandOff < 0) firstHandOff = lastHandOff;
    };
    watcher.start();
    // The watch is set off the main thread; the downloads arrive once it stands.
    if (!bench::runUntil([&] { return watcher.isWatching(); }, 10000)) {
        std::fprintf(stderr, "cannot watch %s\n", qPrintable(downloads));
        return 1;
    }

    clock.start();
    bench::dropDownloads(staging, downloads);
    const qint64 lastWrite = clock.nsecsElapsed();

    // Run until everything is in, then a while longer so that a second hand-off would show.
    QTimer poll;
    qint64 allInAt = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (allInAt < 0 && handed.size() == kFiles) allInAt = clock.elapsed();
        if ((allInAt >= 0 && clock.elapsed() - allInAt > kQuietAfterMs) || clock.elapsed() > 60000) app.quit();
    });
    poll.start(10);
    app.exec();

    int duplicates = 0;
    for (const int count : handed) duplicates += count > 1;
    const double designedMs = waits.firstCheckMs + waits.recheckMs;
    const double spanMs = (lastHandOff - lastWrite) / 1e6;
    const double overheadMs = spanMs - designedMs;
    bench::Figures figures("downloads_watcher");
    figures.note("files_dropped", kFiles, 0);
    figures.note("drop_all_ms", lastWrite / 1e6, 1);
    figures.equal("handed_over", double(handed.size()), kFiles);
    figures.equal("handed_over_more_than_once", duplicates, 0);
    figures.note("stock_downloads_counted", AnalyticsService::shared().sessionDownloadsCount(), 0);
    figures.note("first_hand_off_ms", firstHandOff / 1e6, 1);
    figures.note("last_write_to_last_hand_off_ms", spanMs, 1);
    figures.note("designed_waits_ms", designedMs, 0);
    figures.below("overhead_beyond_designed_waits_ms", overheadMs, kTargetMs, false, 1);
    return figures.exitCode();
}
