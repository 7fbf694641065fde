/*
 * Holds the application's shared state and drives it: the queue, the project lists and the active
 * project change through setters that store the value and then announce it. initialise fills the
 * service pointers, loads the settings and only then starts the watchers, the job server and the
 * listeners. A project refresh leaves the main thread for the scans and the editors' own lists and
 * comes back to finishRefresh, which merges the results and lets updateActiveProject choose.
 * Editor reports reach ActiveProjectFollower on a later turn of the event loop, and changes of
 * settings or projects ask for new destinations.
 */
#include "app/AppState.h"

#include "app/ActiveProjectFollower.h"
#include "app/DeployTemplateService.h"
#include "app/JobServerJobSink.h"
#include "app/ProjectLists.h"
#include "app/ProjectTrail.h"
#include "classify/Classifier.h"
#include "core/AnalyticsService.h"
#include "core/ConfigManager.h"
#include "core/FileSizes.h"
#include "core/FolderOwnership.h"
#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/SiteList.h"
#include "core/SystemErrorText.h"
#include "foldersync/FolderSyncWatcher.h"
#include "intake/DownloadsWatcher.h"
#include "intake/FileProcessor.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/SourceDetector.h"
#include "intake/UnfinishedFilings.h"
#include "jobserver/JobServer.h"
#include "platform/FileSystem.h"
#include "platform/FolderChangeWatch.h"
#include "platform/LoginItem.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/ProgramThreads.h"
#include "platform/UserDefaults.h"
#include "projects/PathResolver.h"
#include "projects/PremiereRecentProjectsReader.h"
#include "projects/ProjectFolders.h"
#include "projects/ProjectScanner.h"
#include "projects/ResolveRecentProjectsReader.h"
#include "projects/ResolveScriptManager.h"
#include "projects/TemplateDeployer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kestrune {

// The detail fills the first placeholder of each text; only cannotCreateFolder also uses
// systemError, as its second. The return after the switch serves a value outside the enumeration
// by giving the bare detail.
QString CreateProjectError::message() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::invalidName: return strings.format(QStringLiteral("project.error.invalid_name %@"), {detail});
    case Kind::outsideRoot: return strings.format(QStringLiteral("project.error.outside_root %@"), {detail});
    case Kind::cannotCreateFolder:
        return strings.format(QStringLiteral("project.error.cannot_create %@ %@"), {detail, systemErrorText(systemError)});
    case Kind::templateRefused: return strings.format(QStringLiteral("project.error.template_refused %@"), {detail});
    case Kind::inTheWay: return strings.format(QStringLiteral("project.error.in_the_way %@"), {detail});
    }
    return detail;
}

namespace {

// A folder template that could not be laid out in the new project folder, as the box tells it.
CreateProjectError deployFailure(const DeployError& error, const QString& folder) {
    using Kind = CreateProjectError::Kind;
    // Each case picks the field that names the culprit: the refused name or the blocking item from
    // detail, the failing path with its error code for a disk error. A target folder that vanished
    // is reported as ENOENT on the project folder itself.
    switch (error.kind) {
    case DeployError::Kind::invalidFolderName: return {Kind::templateRefused, error.detail};
    case DeployError::Kind::notAFolder: return {Kind::inTheWay, error.detail};
    case DeployError::Kind::fileSystem: return {Kind::cannotCreateFolder, error.path, error.errorCode};
    case DeployError::Kind::invalidTargetDirectory: break;  // the folder just made is gone again
    }
    return {Kind::cannotCreateFolder, folder, ENOENT};
}

}  // namespace

// Takes the port from the environment when it parses as a number that fits 16 bits, otherwise the
// default: "8080" gives 8080, while "70000", "abc" and an unset variable give JobServer::kPort.
// The range check must come before the cast, which would turn 70000 into 4464.
std::uint16_t AppState::programJobServerPort() {
    bool ok = false;
    const uint port = qEnvironmentVariable(kJobServerPortVariable).toUInt(&ok);
    return ok && port <= 65535 ? static_cast<std::uint16_t>(port) : JobServer::kPort;
}

AppState& AppState::shared() {
    // Built on the first call and never deleted, so the destructor does not run for this instance;
    // the closing work is done by handleWillTerminate. The services get their settings source
    // before initialise starts them. Nothing run inside this block may call shared() again, as the
    // static is still being set up.
    static AppState* instance = [] {
        auto* state = new AppState;
        const std::shared_ptr<SettingsSource> source = state->settingsSource();
        AnalyticsService::setSharedSettingsSource(source);
        DownloadsWatcher::setSharedSettingsSource(source);
        FolderSyncWatcher::setSharedSettingsSource(source);
        Classifier::setSharedSettingsSource(source);
        Classifier::shared().setSourceDetection(std::make_shared<SourceDetector>(source));
        JobServer::shared().setSettingsSource(state);
        Services services;
        services.jobServerPort = programJobServerPort();
        state->initialise(std::move(services));
        return state;
    }();
    return *instance;
}

AppState::AppState(QObject* parent)
    : QObject(parent),
      m_config(Config::defaultValue()),
      m_snapshot(std::make_shared<const Config>(m_config)),
      m_pathResolver(std::make_unique<PathResolver>(static_cast<const SettingsSource&>(*this))),
      m_destinationWatch(std::make_unique<FolderChangeWatch>()),
      m_projectTrail(std::make_shared<ProjectTrail>()),
      m_rootTrail(std::make_shared<ProjectTrail>()) {
    // One thread for each pool, so two jobs of the same pool never run at the same time.
    m_inspectPool.setMaxThreadCount(1);
    m_destinationPool.setMaxThreadCount(1);
    // Settings that steer placement, and project folders made, found, renamed or removed since.
    connect(this, &AppState::configChanged, this, &AppState::requestDestinationRefresh);
    connect(m_destinationWatch.get(), &FolderChangeWatch::changed, this, &AppState::requestDestinationRefresh);
    connect(this, &AppState::projectListsRefreshed, this, &AppState::requestDestinationRefresh);
    connect(this, &AppState::activeProjectChanged, this, &AppState::requestDestinationRefresh);
}

// Both pools are drained before the members go, so no job is left running against a destroyed
// state. The round counter is raised between the two waits so that the second one is short.
AppState::~AppState() {
    m_inspectPool.waitForDone();
    m_latestDestinationRound->fetch_add(1);  // a round under way stops at its next row
    m_destinationPool.waitForDone();
}

std::shared_ptr<SettingsSource> AppState::settingsSource() {
    // Aliasing an empty owner: the services hold the pointer without owning the state.
    return std::shared_ptr<SettingsSource>(std::shared_ptr<void>(), static_cast<SettingsSource*>(this));
}

// ---- published fields ------------------------------------------------------------------------

void AppState::setQueuedItems(QList<DownloadItem> items) {
    m_queuedItems = std::move(items);
    announceQueueChange();
    // Asked for directly, because a queue change is not among the signals the constructor connects
    // to the refresh.
    requestDestinationRefresh();
}

void AppState::setRecentProjects(QList<ProjectInfo> projects) {
    m_recentProjects = std::move(projects);
    emit recentProjectsChanged();
}

void AppState::setAllFolderProjects(QList<ProjectInfo> projects) {
    m_allFolderProjects = std::move(projects);
    emit allFolderProjectsChanged();
}

void AppState::setNleActiveProjects(QList<ProjectInfo> projects) {
    m_nleActiveProjects = std::move(projects);
    emit nleActiveProjectsChanged();
}

void AppState::setShouldOpenWindow(bool value) {
    m_shouldOpenWindow = value;
    emit shouldOpenWindowChanged();
}

void AppState::setShouldSwitchToCardkeepTab(bool value) {
    m_shouldSwitchToCardkeepTab = value;
    emit shouldSwitchToCardkeepTabChanged();
}

// Emits even when the same project is set again, and the constructor ties that signal to the
// destination refresh, so callers that want no refresh must not call it.
void AppState::setActiveProject(std::optional<ProjectInfo> project) {
    m_activeProject = std::move(project);
    emit activeProjectChanged();
}

void AppState::setFolderSyncStatus(const QUuid& syncId, const FolderSyncStatus& status) {
    m_folderSyncStatuses.insert(syncId, status);
    emit folderSyncStatusesChanged();
}

// ---- start-up --------------------------------------------------------------------------------

void AppState::initialise(Services services) {
    // A second call does nothing: it would connect the signals again and every handler would run
    // twice.
    if (m_initialised) return;
    m_initialised = true;
    m_services = std::move(services);
    // For each service, one handed in by the caller wins over the shared instance. All pointers
    // are set before loadConfig and the set-up steps below, which rely on them.
    m_configManager = m_services.configManager ? m_services.configManager : &ConfigManager::shared();
    m_downloadsWatcher = m_services.downloadsWatcher ? m_services.downloadsWatcher : &DownloadsWatcher::shared();
    m_projectScanner = m_services.projectScanner ? m_services.projectScanner : &ProjectScanner::shared();
    m_jobServer = m_services.jobServer ? m_services.jobServer : &JobServer::shared();
    m_classifier = m_services.classifier ? m_services.classifier : &Classifier::shared();
    m_analytics = m_services.analytics ? m_services.analytics : &AnalyticsService::shared();
    m_processingHistory =
        m_services.processingHistory ? m_services.processingHistory : &ProcessingHistoryManager::shared();
    m_resolveScripts = m_services.resolveScripts ? m_services.resolveScripts : &ResolveScriptManager::shared();
    m_loginItem = m_services.loginItem ? m_services.loginItem : &LoginItem::shared();
    m_folderSyncWatcher =
        m_services.folderSyncWatcher ? m_services.folderSyncWatcher : &FolderSyncWatcher::shared();
    // Needs m_configManager from above, since the record is kept in its folder. An own object is
    // made only when none was handed in; a handed-in one stays the caller's.
    if (!m_services.unfinishedFilings) m_ownUnfinishedFilings = std::make_unique<UnfinishedFilings>(m_configManager->folder());
    m_unfinishedFilings = m_services.unfinishedFilings ? m_services.unfinishedFilings : m_ownUnfinishedFilings.get();

    m_configSaveTimer = new QTimer(this);
    m_configSaveTimer->setSingleShot(true);
    connect(m_configSaveTimer, &QTimer::timeout, this, &AppState::writePendingConfig);

    loadConfig();
    // One program at a time owns the user's folders; one still ending keeps them to its last write.
    // The settings name the folders it watches, which are part of them.
    FolderOwnership::shared().claim(m_configManager->folder(), userFolders());
    connect(this, &AppState::configChanged, this, [this] { FolderOwnership::shared().setWatchedFolders(userFolders()); });
    // The classifier follows the loaded settings, and every later change of them.
    m_classifier->updateStrategy();
    connect(this, &AppState::configChanged, this, [this] { m_classifier->updateStrategy(); });
    syncDeployConfigToSharedContainer();
    // The local-model classification stays off after every start; the file keeps its value.
    editConfig([](Config& config) { config.useMLXClassification = false; });
    migrateHashesIfNeeded();

    UserDefaults defaults = UserDefaults::standard();
    defaults.set(kLanguagesKey, QStringList{m_config.appLanguage});
    defaults.synchronize();

    setupWatchers();
    startJobServer();
    setupFileProcessor();
    waitForOwnership();
    alignLoginItem();
    setupActiveProjectListener();

    setupFolderSyncWatcher();

    setupDeployTemplateListener();

    // Queued, so monitoring begins once the event loop runs and not in the middle of the start-up.
    QMetaObject::invokeMethod(this, [this] { m_resolveScripts->startMonitoring(); }, Qt::QueuedConnection);

    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppState::handleWillTerminate);
}

// Empties the stored hashes of the folder syncs once for each user, remembered by a flag in the
// user defaults. The flag is set even when there was nothing to clear, so later starts leave at
// the first check.
void AppState::migrateHashesIfNeeded() {
    UserDefaults defaults = UserDefaults::standard();
    if (defaults.boolValue(kDidMigrateHashesKey)) return;
    const bool anyHashes = std::any_of(m_config.folderSyncs.begin(), m_config.folderSyncs.end(),
                                       [](const FolderSync& sync) { return !sync.syncedFileHashes.isEmpty(); });
    if (anyHashes) {
        editConfig([](Config& config) {
            for (FolderSync& sync : config.folderSyncs) sync.syncedFileHashes.clear();
        });
        // Written before the flag is set: a program stopped between the two clears again at the
        // next start instead of taking the work as done.
        writeConfigFile();
    }
    defaults.set(kDidMigrateHashesKey, true);
}

// Settles a disagreement between the setting and the system in favour of "on". Setting on without
// an entry makes the entry; setting off with an entry turns the setting on and saves it. When both
// agree nothing is written.
void AppState::alignLoginItem() {
    const bool registered = m_loginItem->isStartAtLoginEnabled();
    if (m_config.startAtLogin && !registered) {
        (void)m_loginItem->enableStartAtLogin();
    } else if (!m_config.startAtLogin && registered) {
        // The entry is there, so the setting follows it.
        editConfig([](Config& config) { config.startAtLogin = true; });
        writeConfigFile();
    }
}

void AppState::setupWatchers() {
    // The watcher can be a shared object that outlives this state, so its callbacks hold a guarded
    // pointer and do nothing once the state is gone.
    const QPointer<AppState> self(this);
    m_downloadsWatcher->onNewFile = [self](const QString& path, const std::optional<QString>& originURL,
                                           const QUuid& handOver) {
        if (self) self->handleNewDownload(path, originURL, handOver);
    };
    m_downloadsWatcher->onItemMoved = [self](const QString& oldPath, const std::optional<QString>& newPath) {
        if (self) self->followDownload(oldPath, newPath);
    };
    m_downloadsWatcher->keepHandOversIn(m_unfinishedFilings);
    m_downloadsWatcher->setupCloudZipMergerCallback();
    followWatchStatus();
    // The first refresh is queued, so it starts after the rest of the start-up, including the job
    // server that finishRefresh asks for the reported project.
    QMetaObject::invokeMethod(this, [this] { refreshRecentProjects(); }, Qt::QueuedConnection);
}

void AppState::setupActiveProjectListener() {
    // Each report is handled on a later turn, after the server has published all of its values.
    connect(m_jobServer, &JobServer::activeProjectPathChanged, this, [this](const std::optional<QString>& path) {
        if (!path) return;
        QMetaObject::invokeMethod(this, [this, p = *path] { handleActiveProjectChange(p); }, Qt::QueuedConnection);
    });
    // Resolve reports a path and a media root; each of the two runs the handler with the latest path.
    const auto handleResolve = [this] {
        // Without a known Resolve project a media root alone starts nothing. When the path came
        // first, the media root that follows runs the handler again for the same path, which lets
        // the follower correct the project's root folder.
        if (!m_latestResolvePath) return;
        QMetaObject::invokeMethod(
            this, [this, p = *m_latestResolvePath] { handleActiveProjectChange(p); }, Qt::QueuedConnection);
    };
    connect(m_jobServer, &JobServer::resolveActiveProjectPathChanged, this,
            [this, handleResolve](const std::optional<QString>& path) {
                // Stored before the handler runs, as the handler reads it. An empty report clears
                // it too, so a later media root is not tied to a project that was closed.
                m_latestResolvePath = path;
                handleResolve();
            });
    connect(m_jobServer, &JobServer::resolveMediaRootChanged, this, [handleResolve] { handleResolve(); });
}

void AppState::setupDeployTemplateListener() {
    const QDBusConnection bus =
        m_services.deployTemplateBus ? *m_services.deployTemplateBus : QDBusConnection::sessionBus();
    // Without a session bus the template service is left out and the rest of the program starts as
    // usual.
    if (!bus.isConnected()) return;
    DeployTemplateService::Options options;
    // Passed as a function, so the service can ask for the configuration as it is at that moment
    // instead of keeping a copy from the start-up.
    options.deployConfig = [this] { return deployConfig(); };
    m_deployService = new DeployTemplateService(std::move(options), this);
    m_deployService->start(bus);
}

// Connected at the very end of initialise, so the service pointers are set when the quit signal
// arrives. m_quitting is raised first, so that the steps below already run with it set.
void AppState::handleWillTerminate() {
    m_quitting = true;
    stopClearingFilings();
    stopServing();
    clearFinishedItems();
    flushConfigSave();
    m_processingHistory->flush();
    if (m_analytics) m_analytics->endSession();
    if (m_resolveScripts) m_resolveScripts->stopMonitoring();
    if (m_folderSyncWatcher) m_folderSyncWatcher->stopAll();
}

void AppState::togglePause() {
    m_isPaused = !m_isPaused;
    emit isPausedChanged();
    if (!m_downloadsWatcher) return;  // a state that was never started has no watcher
    if (m_isPaused) m_downloadsWatcher->stop();
    else m_downloadsWatcher->start();  // only notes what arrives while another program owns the folders
}

// ---- projects --------------------------------------------------------------------------------

std::optional<QString> AppState::freshPremierePath() const {
    // Gives a path only while the server still counts the report as fresh. finishRefresh reads the
    // server's path directly instead, since an old report still belongs in the recent list but
    // must not choose the active project.
    if (!m_jobServer) return std::nullopt;  // before the start-up no editor has reported
    const std::optional<QString> path = m_jobServer->activeProjectPath();
    return path && m_jobServer->isActiveProjectFresh() ? path : std::nullopt;
}

std::optional<QString> AppState::freshResolvePath() const {
    if (!m_jobServer) return std::nullopt;
    const std::optional<QString> path = m_jobServer->resolveActiveProjectPath();
    return path && m_jobServer->isResolveActiveProjectFresh() ? path : std::nullopt;
}

std::function<QList<ProjectInfo>()> AppState::recentlyUsedProjectsReader() const {
    if (m_services.recentlyUsedProjects) return m_services.recentlyUsedProjects;
    // The watched folders are copied into the function, because continueRefresh runs it on another
    // thread, where m_config must not be read.
    return [watched = m_config.watchedFolders()] {
        return PremiereRecentProjectsReader::getRecentProjects(ProjectLists::kSpotlightLimit, {}, watched) +
               ResolveRecentProjectsReader::getRecentProjects(ProjectLists::kSpotlightLimit, {}, watched);
    };
}

// A scan's end is taken on the main thread through a watcher. Not a continuation: this Qt can run
// a continuation attached while the scan ends on its thread twice, and the second run crashes.
void AppState::refreshRecentProjects(std::function<void()> onDone) {
    // The roots renamed since are scanned where they are now.
    checkProjectRoots([this, onDone] {
        whenScanned(m_projectScanner->scanAllFolderProjects(m_config.projectRoots, ProjectLists::kFolderProjectLimit),
                    [this, onDone](const QList<ProjectInfo>& folderProjects) { continueRefresh(folderProjects, onDone); });
    });
}

// Calls then on the main thread with the scan's list, or with an empty list when the scan ended
// without a result. The connection is made before setFuture, so a scan that has already ended is
// still noticed.
void AppState::whenScanned(const QFuture<QList<ProjectInfo>>& scan, std::function<void(const QList<ProjectInfo>&)> then) {
    auto* watcher = new QFutureWatcher<QList<ProjectInfo>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then = std::move(then)] {
        const QList<ProjectInfo> projects = watcher->future().results().value(0);
        watcher->deleteLater();
        then(projects);
    });
    watcher->setFuture(scan);
}

// Second step of a refresh: refreshRecentProjects scans the folders, this one stores that list and
// scans the recent projects, and finishRefresh joins them with the editors' lists. onDone is
// carried through to the end.
void AppState::continueRefresh(const QList<ProjectInfo>& folderProjects, std::function<void()> onDone) {
    setAllFolderProjects(folderProjects);
    // The settings are read again: they may have changed while the scan ran.
    const auto scan = m_projectScanner->scanRecentProjects(
        m_config.projectRoots, static_cast<int>(m_config.recentProjectsCacheSize), m_config.filterServerProjectsToLocal);
    // The editors' own lists are read on a thread of their own, never the main one. Not on the
    // global pool: a scan can end after the program's last moments, when that pool is gone.
    whenScanned(scan, [receiver = QPointer<QObject>(this), state = this, readRecent = recentlyUsedProjectsReader(),
                       onDone](const QList<ProjectInfo>& scanned) {
        // The thread works on copies of the reader, the list and the callback; the state pointer
        // is only used in the call posted back, which is tied to the guarded receiver.
        ProgramThreads::startDetached([receiver, state, readRecent, onDone, scanned] {
            const QList<ProjectInfo> spot = readRecent();
            postToMainThread(receiver, [state, scanned, spot, onDone] { state->finishRefresh(scanned, spot, onDone); });
        });
    });
}

void AppState::finishRefresh(QList<ProjectInfo> scanned, QList<ProjectInfo> spot, const std::function<void()>& onDone) {
    if (m_config.filterServerProjectsToLocal) {
        const QStringList mountRoots = Paths::mountRoots();
        // Only the editors' lists are filtered here, as the scan was given the same setting. A
        // project whose path lies under a mount root is dropped.
        spot.removeIf([&](const ProjectInfo& project) {
            return std::any_of(mountRoots.begin(), mountRoots.end(),
                               [&](const QString& root) { return PathChecks::isUnder(project.projectPath, root); });
        });
    }
    // Compares paths exactly and looks at the list as it grows, so a project named by both editors
    // is added only once and the scanned record wins over theirs.
    const auto scannedHas = [&](const QString& path) {
        return std::any_of(scanned.begin(), scanned.end(), [&](const ProjectInfo& p) { return p.projectPath == path; });
    };
    for (const ProjectInfo& project : spot) {
        if (!scannedHas(project.projectPath)) scanned.append(project);
    }
    // A project the panel reported, even long ago, is among the recent ones.
    const auto reported = m_jobServer->activeProjectPath();
    if (reported && !scannedHas(*reported)) {
        const QFileInfo file(*reported);
        const QDateTime modified = file.lastModified();
        // Seconds with a fraction, from Qt's milliseconds: 1500 ms becomes 1.5. A file that cannot
        // be found has no valid time and counts as used now, which sorts it to the front.
        const TimeStamp time = modified.isValid() ? modified.toMSecsSinceEpoch() / 1000.0 : now();
        scanned.prepend({newUuid(), file.completeBaseName(), projectsFolderOf(*reported), *reported, time});
    }
    ProjectLists::sortNewestFirst(scanned);
    m_cachedSpotlightProjects.reset();
    m_spotlightProjectsCacheTime.reset();
    // A negative setting counts as 0, which leaves the recent list empty.
    const qsizetype limit = std::max<qsizetype>(0, static_cast<qsizetype>(m_config.recentProjectsCacheSize));
    if (scanned.size() > limit) {
        // The reported project outlasts the cut, older than all kept: cut, it would lose its place
        // as the active project to another.
        const auto open = std::find_if(scanned.begin(), scanned.end(),
                                       [&](const ProjectInfo& p) { return reported && p.projectPath == *reported; });
        // With a limit of 5 and the reported project at index 8, it takes index 4 and the fifth
        // newest is dropped. The order stays newest first, since the moved project is no newer
        // than those before it. This must come before the resize, which would cut the record off.
        if (limit > 0 && open != scanned.end() && open - scanned.begin() >= limit) scanned[limit - 1] = *open;
        scanned.resize(limit);
    }
    setRecentProjects(scanned);
    // Comes after setRecentProjects, because the list is built from the recent projects just
    // stored. updateActiveProject then looks through all three lists, so it has to follow both.
    setNleActiveProjects(
        ProjectLists::activeList(freshPremierePath(), freshResolvePath(), m_allFolderProjects, m_recentProjects));
    updateActiveProject();
    // Sent once, when the lists and the active project agree with each other; the destination
    // refresh connected to it then sees the finished state.
    emit projectListsRefreshed();
    if (onDone) onDone();
}

// Reuses the last list while it is younger than kSpotlightCacheSeconds. Otherwise the editors'
// lists are read on the calling thread, so a call can wait for the disk. finishRefresh and the
// follower empty the cache when projects change.
QList<ProjectInfo> AppState::spotlightProjects() {
    if (m_cachedSpotlightProjects && m_spotlightProjectsCacheTime &&
        now() - *m_spotlightProjectsCacheTime < kSpotlightCacheSeconds)
        return *m_cachedSpotlightProjects;
    QList<ProjectInfo> projects = recentlyUsedProjectsReader()();
    ProjectLists::sortNewestFirst(projects);
    m_cachedSpotlightProjects = projects;
    m_spotlightProjectsCacheTime = now();
    return projects;
}

// Goes from the surest source to the weakest: a fresh Premiere report, a fresh Resolve report, the
// active project, the newest recent one, and only then the editors' own lists, which may have to
// be read from disk. The active project itself is not changed.
std::optional<ProjectInfo> AppState::preferredProject() {
    if (const auto path = freshPremierePath()) return findOrCreateNLEProject(*path);
    if (const auto path = freshResolvePath()) return findOrCreateNLEProject(*path);
    if (m_activeProject) return m_activeProject;
    if (!m_recentProjects.isEmpty()) return m_recentProjects.first();
    const QList<ProjectInfo> spot = spotlightProjects();
    if (!spot.isEmpty()) return spot.first();
    return std::nullopt;
}

ProjectInfo AppState::findOrCreateNLEProject(const QString& nleFilePath) const {
    return ProjectLists::findOrCreateNLEProject(nleFilePath, m_config.projectRoots, m_recentProjects, m_allFolderProjects,
                                                m_nleActiveProjects, m_config.watchedFolders());
}

QString AppState::projectsFolderOf(const QString& projectFile) const {
    // A function handed in with the services replaces the lookup on disk.
    if (m_services.projectsFolderOf) return m_services.projectsFolderOf(projectFile);
    return ProjectFolders::rootForProjectFile(projectFile, QDir::homePath(), std::make_shared<DiskFolderSource>(),
                                              m_config.watchedFolders());
}

bool AppState::isProjectInConfiguredRoots(const ProjectInfo& project) const {
    return ProjectLists::isInConfiguredRoots(project, m_config.projectRoots);
}

void AppState::updateActiveProject() {
    for (const auto& path : {freshPremierePath(), freshResolvePath()}) {
        // A report is taken only when it differs from the last one taken this way. With A reported
        // and B then picked by hand, a refresh that still finds only A leaves B active. Premiere
        // is looked at before Resolve.
        if (path && m_lastAutoSelectedNLEPath != path) {
            setActiveProject(findOrCreateNLEProject(*path));
            m_lastAutoSelectedNLEPath = path;
            return;
        }
    }
    // With no active project the first folder project is taken, and a recent one only when there
    // is none.
    if (!m_activeProject && !m_allFolderProjects.isEmpty()) setActiveProject(m_allFolderProjects.first());
    if (!m_activeProject && !m_recentProjects.isEmpty()) setActiveProject(m_recentProjects.first());
    if (!m_activeProject) return;
    const auto hasActive = [&](const QList<ProjectInfo>& list) {
        return std::any_of(list.begin(), list.end(), [&](const ProjectInfo& p) { return p.id == m_activeProject->id; });
    };
    // Found by its id, the record is still current and nothing is emitted.
    if (hasActive(m_allFolderProjects) || hasActive(m_recentProjects)) return;
    // Every scan makes new records: the chosen project stays chosen as long as its path is listed.
    for (const QList<ProjectInfo>* list : {&m_allFolderProjects, &m_recentProjects}) {
        const auto same = std::find_if(list->begin(), list->end(), [&](const ProjectInfo& p) {
            return p.projectPath == m_activeProject->projectPath;
        });
        if (same != list->end()) return setActiveProject(*same);
    }
    // The project's path is in neither list any more: the first folder project takes over, then
    // the first recent one, and with both lists empty there is no active project.
    if (!m_allFolderProjects.isEmpty()) setActiveProject(m_allFolderProjects.first());
    else if (!m_recentProjects.isEmpty()) setActiveProject(m_recentProjects.first());
    else setActiveProject(std::nullopt);
}

// Makes the project folder directly inside the root, lays out the template and makes the project
// active. All refusals by name, place and template come before the first write, and a failure at
// any step returns before the lists are touched.
Result<ProjectInfo, CreateProjectError> AppState::createNewProject(const QString& name, const QString& root) {
    using Failure = Result<ProjectInfo, CreateProjectError>;
    // The project folder and its template are made on the root's disk: both are held to it
    // before anything is made.
    const FileSystemKind disk = FileSystemType::of(root);
    const auto checked = PathChecks::component(name, disk);
    if (!checked) return Failure::failure({CreateProjectError::Kind::invalidName, checked.error().message()});
    const QString folder = QDir::cleanPath(root + "/" + *checked);
    // The joined path is cleaned first, so that ".." is resolved before the comparison: root "/P"
    // with "../X" would become "/X", which is outside. A relative root is refused too.
    if (!QDir::isAbsolutePath(root) || !PathChecks::liesInside(folder, root))
        return Failure::failure({CreateProjectError::Kind::outsideRoot, folder});
    if (const auto refused = TemplateDeployer::checkTemplate(deployConfig(), disk))
        return Failure::failure(deployFailure(*refused, folder));
    // Directly inside the root, which must exist: a root that is gone (its disk unplugged) is never made.
    if (const int error = FileSystem::makePathBelow(root, folder))
        return Failure::failure({CreateProjectError::Kind::cannotCreateFolder, folder, error});
    const auto deployed = TemplateDeployer::deploy(folder, deployConfig());
    if (!deployed) return Failure::failure(deployFailure(deployed.error(), folder));

    // There is no editor file yet, so the folder itself stands as the project path.
    const ProjectInfo project{newUuid(), *checked, root, folder, now()};
    QList<ProjectInfo> recent = m_recentProjects;
    recent.prepend(project);
    setRecentProjects(std::move(recent));
    setActiveProject(project);
    return project;
}

// ---- following the editors -------------------------------------------------------------------

void AppState::handleActiveProjectChange(const QString& path) {
    // The media root is read when the queued report is handled, not when it arrived, so the latest
    // one is used. m_jobServer must be set, which initialise does before it connects the reports.
    ActiveProjectFollower::handleActiveProjectChange(*this, path, m_jobServer->resolveMediaRoot());
}

std::optional<QString> AppState::findRealProjectFolder(const QString& name) const {
    return ActiveProjectFollower::findRealProjectFolder(name, m_config.projectRoots);
}

}  // namespace kestrune
