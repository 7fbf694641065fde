#pragma once

#include "intake/DownloadsWatcher.h"

#include "ZipFixture.h"

#include "support/MemorySettings.h"
#include "support/TempHome.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune::test {

// A watcher on a temporary Downloads folder with short checks, recording what it hands over.
class DownloadsWatcherFixture : public ::testing::Test {
protected:
    static constexpr const char* kStockOrigin = "https://www.pond5.com/stock-footage/item/123";
    static constexpr const char* kCloudOrigin = "https://drive.usercontent.google.com/download?id=abc";

    struct HandOver {
        QString path;
        std::optional<QString> origin;
        QByteArray content;  // read when handed over (files only)
    };

    void SetUp() override;
    void TearDown() override;

    // Makes the watcher (started) with these options on top of the test defaults.
    DownloadsWatcher& makeWatcher(Config config = Config::defaultValue(),
                                  DownloadsWatcher::Intervals intervals = quickIntervals());
    static DownloadsWatcher::Intervals quickIntervals();
    // The same watcher, not started, with `watchFault` as its test hook and short watch retries.
    DownloadsWatcher& makeUnstartedWatcher(Config config, std::function<int(const QString&)> watchFault = {});

    // Writes a file outside the watched folder, gives it an origin, then renames it in.
    QString dropFile(const QString& name, const QByteArray& bytes, const std::optional<QString>& origin = QString(kStockOrigin));
    QString dropZip(const QString& name, const QList<ZipEntry>& entries,
                    const std::optional<QString>& origin = QString(kStockOrigin));
    QString staging() const { return m_home.path() + "/staging"; }
    QString downloads() const { return m_home.downloads(); }

    QList<HandOver> handOvers() const;
    int handOverCount(const QString& path) const;
    bool waitForHandOver(const QString& path, int timeoutMs = 10000) const;
    // Waits until the watcher has no check in flight for any of the paths.
    bool waitUntilSettled(const QStringList& paths, int timeoutMs = 10000) const;

    TempHome m_home;
    std::atomic<bool> m_editorRunning{false};
    std::atomic<TimeStamp> m_cacheNow{now()};  // the stock cache's clock
    std::unique_ptr<StockMetadataCache> m_stockCache;
    std::unique_ptr<CloudZipMerger> m_merger;
    std::unique_ptr<DownloadsWatcher> m_watcher;
    mutable QMutex m_lock;
    QList<HandOver> m_handOvers;
    QStringList m_stockSites;  // analytics calls

private:
    DownloadsWatcher& buildWatcher(Config config, DownloadsWatcher::Intervals intervals,
                                   std::function<int(const QString&)> watchFault);
};

}  // namespace kestrune::test
