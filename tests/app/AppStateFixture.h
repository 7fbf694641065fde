#pragma once

#include "TestAppServices.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace kestrune::test {

// A complete application state in a temporary home: the real watcher on its Downloads folder, the
// real job server on a free loopback port, the real classifier and a loopback analytics backend.
class AppStateFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes config.json as the program would find it at start.
    void storeConfig(const Config& config);
    // Builds the services and runs the state's start-up; waits until the job server listens.
    void startState(AppState::Services overrides = {});

    // Posts a JSON body to the job server; gives the HTTP status (0 when there was no answer).
    int post(const QString& route, const QByteArray& body);
    // Gets a route of the job server; gives the body (empty when there was no answer).
    QByteArray get(const QString& route);
    int premiereHeartbeat(const QString& projectPath);
    int resolveHeartbeat(const QString& projectPath, const std::optional<QString>& mediaRoot);

    // Writes a short mono 16-bit WAV file.
    static QByteArray wavBytes(int milliseconds = 500);
    // Writes a file outside Downloads, gives it an origin, then renames it in; gives the new path.
    QString dropDownload(const QString& name, const QByteArray& bytes, const QString& origin);

    // The config.json now on disk.
    std::optional<Config> storedConfig() const;
    const DownloadItem* item(const QString& path) const;
    QString autostartFolder() const { return m_home.configHome() + "/autostart"; }

    TempHome m_home;
    std::unique_ptr<AppState> m_state;  // made first, so it goes last
    TestAppServices m_services{m_home};
    std::atomic<double>& m_clock = m_services.clock;
    std::unique_ptr<ConfigManager>& m_configManager = m_services.configManager;
    std::unique_ptr<StockMetadataCache>& m_stockCache = m_services.stockCache;
    std::unique_ptr<CloudZipMerger>& m_merger = m_services.merger;
    std::unique_ptr<DownloadsWatcher>& m_watcher = m_services.watcher;
    std::unique_ptr<FolderSyncWatcher>& m_folderSyncWatcher = m_services.folderSyncWatcher;
    std::unique_ptr<JobServer>& m_jobServer = m_services.jobServer;
    std::unique_ptr<ProjectScanner>& m_scanner = m_services.scanner;
    std::unique_ptr<Classifier>& m_classifier = m_services.classifier;
    std::unique_ptr<LoopbackHttpServer>& m_backend = m_services.backend;
    std::unique_ptr<AnalyticsService>& m_analytics = m_services.analytics;
    std::unique_ptr<ProcessingHistoryManager>& m_history = m_services.history;
    std::unique_ptr<ResolveScriptManager>& m_resolveScripts = m_services.resolveScripts;
    std::unique_ptr<LoginItem>& m_loginItem = m_services.loginItem;
    QList<ProjectInfo>& m_recentlyUsed = m_services.recentlyUsed;  // what the desktop's recent lists report
    int& m_analyticsExitBoundMs = m_services.analyticsExitBoundMs;
    std::uint16_t m_port = 0;
};

}  // namespace kestrune::test
