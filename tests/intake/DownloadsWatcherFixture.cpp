/*
 * Builds a watcher wired to in-memory settings, a settable cache clock and a zip merger with short
 * timings, then records what it reports. SetUp makes the parts the watcher borrows, buildWatcher
 * connects them, and the drop helpers put files into Downloads for it to find. Its callbacks
 * append to lists guarded by m_lock, which the waiting helpers poll until a condition holds or the
 * time runs out.
 */
#include "DownloadsWatcherFixture.h"

#include "ZipFixture.h"
#include "platform/ExtendedAttributes.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune::test {

void DownloadsWatcherFixture::SetUp() {
    QDir().mkpath(staging());
    // The lambda loads m_cacheNow on each call, so a test moves the cache's clock by storing a new
    // value.
    m_stockCache = std::make_unique<StockMetadataCache>([this] { return m_cacheNow.load(); });
    CloudZipMerger::Options mergerOptions;
    mergerOptions.checkIntervalMs = 50;
    // Half a second holds ten of the 50 ms check intervals.
    mergerOptions.timeoutSeconds = 0.5;
    m_merger = std::make_unique<CloudZipMerger>(mergerOptions);
}

void DownloadsWatcherFixture::TearDown() {
    // The watcher goes first: it was given raw pointers to the merger and the stock cache, and its
    // callbacks use m_lock and the lists, which the fixture's destructor would destroy before
    // m_watcher.
    m_watcher.reset();
    m_merger.reset();
}

DownloadsWatcher::Intervals DownloadsWatcherFixture::quickIntervals() {
    return {50, 100, 150, 100};
}

DownloadsWatcher& DownloadsWatcherFixture::makeWatcher(Config config, DownloadsWatcher::Intervals intervals) {
    DownloadsWatcher& watcher = buildWatcher(std::move(config), intervals, {});
    watcher.start();
    // Set off the main thread: what lies there before the watch is no news.
    EXPECT_TRUE(waitFor([&] { return watcher.isWatching(); }));
    return watcher;
}

DownloadsWatcher& DownloadsWatcherFixture::makeUnstartedWatcher(Config config, std::function<int(const QString&)> watchFault) {
    return buildWatcher(std::move(config), quickIntervals(), std::move(watchFault));
}

DownloadsWatcher& DownloadsWatcherFixture::buildWatcher(Config config, DownloadsWatcher::Intervals intervals,
                                                        std::function<int(const QString&)> watchFault) {
    DownloadsWatcher::Options options;
    options.intervals = intervals;
    options.watchFault = std::move(watchFault);
    options.watchRetryMs = 50;
    options.settings = std::make_shared<MemorySettings>(std::move(config));
    options.isEditorRunning = [this] { return m_editorRunning.load(); };
    options.editorCheckMaxAgeMs = 0;
    options.stockCache = m_stockCache.get();
    options.merger = m_merger.get();
    options.onStockSiteDownload = [this](const QString& site) {
        QMutexLocker lock(&m_lock);
        m_stockSites.append(site);
    };
    // Replaces any earlier watcher, so a reference returned before is no longer valid.
    m_watcher = std::make_unique<DownloadsWatcher>(options);
    m_watcher->onNewFile = [this](const QString& path, const std::optional<QString>& origin, const QUuid&) {
        QMutexLocker lock(&m_lock);
        // Content is read now, as the file may change or move later; a folder such as an extracted
        // Pack gets an empty array.
        m_handOvers.append({path, origin, QFileInfo(path).isFile() ? readFile(path) : QByteArray()});
    };
    m_watcher->setupCloudZipMergerCallback();
    return *m_watcher;
}

QString DownloadsWatcherFixture::dropFile(const QString& name, const QByteArray& bytes,
                                          const std::optional<QString>& origin) {
    const QString staged = writeFile(staging() + "/" + name, bytes);
    // Written before the rename, so the file appears in Downloads complete and with its origin;
    // nullopt leaves the attribute off.
    if (origin) EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, origin->toUtf8()), 0);
    const QString target = downloads() + "/" + name;
    // QFile::rename does not overwrite, so a name already in Downloads fails here.
    EXPECT_TRUE(QFile::rename(staged, target));
    return target;
}

QString DownloadsWatcherFixture::dropZip(const QString& name, const QList<ZipEntry>& entries,
                                         const std::optional<QString>& origin) {
    return dropFile(name, makeZip(entries), origin);
}

QList<DownloadsWatcherFixture::HandOver> DownloadsWatcherFixture::handOvers() const {
    QMutexLocker lock(&m_lock);
    return m_handOvers;
}

int DownloadsWatcherFixture::handOverCount(const QString& path) const {
    int count = 0;
    // Counts over a copy taken under m_lock; the mutex is not recursive, so a caller already
    // holding it would deadlock.
    for (const auto& h : handOvers()) count += h.path == path;
    return count;
}

bool DownloadsWatcherFixture::waitForHandOver(const QString& path, int timeoutMs) const {
    return waitFor([&] { return handOverCount(path) > 0; }, timeoutMs);
}

bool DownloadsWatcherFixture::waitUntilSettled(const QStringList& paths, int timeoutMs) const {
    // Each path first enters the checks (the stream's event), then leaves them.
    return waitFor(
        [&] {
            // One busy path fails the whole poll, so all must be idle in the same pass.
            for (const QString& path : paths) {
                if (m_watcher->isProcessing(path)) return false;
            }
            return true;
        },
        timeoutMs);
}

}  // namespace kestrune::test
