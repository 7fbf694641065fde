#pragma once

#include "app/AppState.h"
#include "classify/Classifier.h"
#include "core/AnalyticsService.h"
#include "core/ConfigManager.h"
#include "core/ServiceSettings.h"
#include "foldersync/FolderSyncWatcher.h"
#include "intake/CloudZipMerger.h"
#include "intake/DownloadsWatcher.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/SourceDetector.h"
#include "intake/StockMetadataCache.h"
#include "jobserver/JobServer.h"
#include "platform/LoginItem.h"
#include "projects/ProjectScanner.h"
#include "projects/ResolveScriptManager.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace kestrune::test {

// Every service an application state works with, made for one test in a temporary home: the real
// Downloads watcher and folder-sync watcher with short timings, the real job server on a free
// loopback port with a clock of the test's own, a loopback analytics backend, no session bus.
// Header-only, so that the view tests can run a complete state too.
class TestAppServices {
public:
    explicit TestAppServices(const TempHome& home)
        : m_home(home), configManager(std::make_unique<ConfigManager>(home.dataHome())) {}

    // Builds the services for `state`; a service given in `overrides` is kept.
    AppState::Services make(AppState& state, AppState::Services overrides) {
        const std::shared_ptr<SettingsSource> settings = state.settingsSource();
        stockCache = std::make_unique<StockMetadataCache>();
        CloudZipMerger::Options mergerOptions;
        mergerOptions.checkIntervalMs = 100;
        merger = std::make_unique<CloudZipMerger>(mergerOptions);

        DownloadsWatcher::Options watcherOptions;
        watcherOptions.intervals = {50, 100, 150, 100};
        watcherOptions.settings = settings;
        watcherOptions.isEditorRunning = [] { return false; };
        watcherOptions.editorCheckMaxAgeMs = 0;
        watcherOptions.stockCache = stockCache.get();
        watcherOptions.merger = merger.get();
        watcherOptions.onStockSiteDownload = [](const QString&) {};
        watcherOptions.watchRetryMs = 100;
        watcherOptions.watchFault = watchFault;
        watcher = std::make_unique<DownloadsWatcher>(watcherOptions);

        JobServer::Dependencies serverDependencies;
        serverDependencies.clock = [this] { return clock.load(); };
        serverDependencies.stockMetadata = stockCache.get();
        serverDependencies.settings = &state;
        jobServer = std::make_unique<JobServer>(serverDependencies);

        FolderSyncWatcher::Options folderSyncOptions;
        folderSyncOptions.settings = settings;
        folderSyncOptions.jobServer = jobServer.get();
        folderSyncOptions.timings = folderSyncTimings;
        folderSyncOptions.mountTable.recheckIntervalMs = 0;
        folderSyncWatcher = std::make_unique<FolderSyncWatcher>(folderSyncOptions);

        ProjectScannerSettings scannerSettings;
        scannerSettings.mountRoots = QStringList{};
        scanner = std::make_unique<ProjectScanner>(scannerSettings);

        Classifier::Parts parts;
        parts.settings = settings;
        parts.sourceDetection = std::make_shared<SourceDetector>(settings, stockCache.get());
        classifier = std::make_unique<Classifier>(parts);

        backend = std::make_unique<LoopbackHttpServer>();
        ServiceSettings serviceSettings;
        serviceSettings.analyticsURL = backend->baseUrl();
        serviceSettings.analyticsKey = QStringLiteral("test-key");
        AnalyticsServiceOptions analyticsOptions;
        analyticsOptions.queueFolder = m_home.appSupport();
        analyticsOptions.exitFlushBoundMs = analyticsExitBoundMs;
        analytics = std::make_unique<AnalyticsService>(settings, serviceSettings, analyticsOptions);

        history = std::make_unique<ProcessingHistoryManager>(m_home.appSupport());
        ResolveBridgeSettings bridgeSettings;
        bridgeSettings.isResolveRunning = [] { return false; };
        resolveScripts = std::make_unique<ResolveScriptManager>(bridgeSettings);
        loginItem = std::make_unique<LoginItem>(m_home.configHome() + "/autostart",
                                                QStringLiteral("/opt/kestrune/bin/kestrune"));

        AppState::Services services = std::move(overrides);
        services.configManager = configManager.get();
        services.downloadsWatcher = watcher.get();
        services.projectScanner = scanner.get();
        services.jobServer = jobServer.get();
        services.classifier = classifier.get();
        services.analytics = analytics.get();
        services.processingHistory = history.get();
        services.resolveScripts = resolveScripts.get();
        services.loginItem = loginItem.get();
        if (!services.folderSyncWatcher) services.folderSyncWatcher = folderSyncWatcher.get();
        if (services.jobServerPort == JobServer::kPort) services.jobServerPort = 0;
        // Tests never reach the user's session bus; a deploy test brings its own.
        if (!services.deployTemplateBus) services.deployTemplateBus = QDBusConnection(QStringLiteral("kestrune-no-bus"));
        if (!services.recentlyUsedProjects) services.recentlyUsedProjects = [this] { return recentlyUsed; };
        return services;
    }

    // The services read the state's settings, so they go before it.
    void reset() {
        loginItem.reset();
        resolveScripts.reset();
        history.reset();
        analytics.reset();
        backend.reset();
        classifier.reset();
        scanner.reset();
        folderSyncWatcher.reset();
        jobServer.reset();
        watcher.reset();
        merger.reset();
        stockCache.reset();
    }

private:
    const TempHome& m_home;

public:
    std::atomic<double> clock{1000.0};  // the job server's clock, in seconds
    // The watcher's test hook: an errno to fail a watched folder's watch with (set before make()).
    std::function<int(const QString& folder)> watchFault;
    std::unique_ptr<ConfigManager> configManager;
    std::unique_ptr<StockMetadataCache> stockCache;
    std::unique_ptr<CloudZipMerger> merger;
    std::unique_ptr<DownloadsWatcher> watcher;
    std::unique_ptr<JobServer> jobServer;
    std::unique_ptr<FolderSyncWatcher> folderSyncWatcher;
    std::unique_ptr<ProjectScanner> scanner;
    std::unique_ptr<Classifier> classifier;
    std::unique_ptr<LoopbackHttpServer> backend;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<ProcessingHistoryManager> history;
    std::unique_ptr<ResolveScriptManager> resolveScripts;
    std::unique_ptr<LoginItem> loginItem;
    QList<ProjectInfo> recentlyUsed;  // what the desktop's recent lists report
    int analyticsExitBoundMs = 2000;
    FolderSyncWatcher::Timings folderSyncTimings{150, 100, 150};
};

}  // namespace kestrune::test
