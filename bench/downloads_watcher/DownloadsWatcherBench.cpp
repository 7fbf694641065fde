// 1,000 finished downloads with a stock-site origin land in the watched folder at once. Every one
// must be handed over exactly once; the figure is the time from the last file's arrival to the
// last hand-off, less the designed completion waits (first look + size re-check).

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
    watcher.onNewFile = [&](const QString& path, const std::optional<QString>&) {
        ++handed[path];
        lastHandOff = clock.nsecsElapsed();
        if (firstHandOff < 0) firstHandOff = lastHandOff;
    };
    watcher.start();
    if (!watcher.isWatching()) {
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
    std::printf("files dropped:                    %d (%d KiB each)\n", kFiles, kFileBytes / 1024);
    std::printf("time to drop them all:            %.1f ms\n", lastWrite / 1e6);
    std::printf("handed over:                      %lld distinct, %d handed over more than once\n",
                static_cast<long long>(handed.size()), duplicates);
    std::printf("stock-site downloads counted:     %d\n", AnalyticsService::shared().sessionDownloadsCount());
    std::printf("first hand-off after first drop:  %.1f ms\n", firstHandOff / 1e6);
    std::printf("last write -> last hand-off:      %.1f ms\n", spanMs);
    std::printf("designed waits:                   %.0f ms\n", designedMs);
    std::printf("overhead beyond designed waits:   %.1f ms (target < %.0f ms)\n", overheadMs, kTargetMs);

    const bool ok = handed.size() == kFiles && duplicates == 0 && overheadMs < kTargetMs;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
