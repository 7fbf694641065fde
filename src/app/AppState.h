#pragma once

#include "core/Config.h"
#include "core/ConfigManager.h"
#include "core/DownloadItem.h"
#include "core/FolderTemplate.h"
#include "core/FolderSyncRecords.h"
#include "core/LoadFolderPreset.h"
#include "core/ProjectInfo.h"
#include "core/SettingsSource.h"
#include "intake/UnwatchedFolder.h"
#include "jobserver/JobServer.h"
#include "platform/Result.h"
#include "platform/ProgramThreads.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QDeadlineTimer>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace kestrune {

class AnalyticsService;
class Classifier;
class DeployTemplateService;
class DownloadsWatcher;
class FileProcessor;
class FolderChangeWatch;
class FolderSyncWatcher;
class JobServerJobSink;
class LoginItem;
class PathResolver;
class ProcessingHistoryManager;
class ProjectScanner;
class ProjectTrail;
class ResolveScriptManager;
class UnfinishedFilings;
struct DestinationLine;

struct CreateProjectError {
    enum class Kind {
        invalidName,         // `detail`: why the name cannot be a folder
        outsideRoot,         // `detail`: the folder
        cannotCreateFolder,  // `detail`: the folder the system refused, for `systemError`
        templateRefused,     // `detail`: why the folder template cannot be laid out on the root's disk
        inTheWay,            // `detail`: what has a template folder's name and is no folder
    };
    Kind kind;
    QString detail;
    int systemError = 0;

    // In the interface language, with the system's reason where a system call failed.
    QString message() const;
};

// The one shared state of the program: the download queue, the project lists and the active
// project, the settings, the pause switch, the folder-sync statuses and two requests to the views.
// It owns the settings: code on other threads reads them through the SettingsSource snapshot,
// which is replaced on every change. Lives on the main thread; every call here is made there,
// except snapshot() and update().
class AppState : public QObject, public SettingsSource {
    Q_OBJECT
public:
    // Test hook: the job server's port for a launched program (0: any free port).
    static constexpr const char* kJobServerPortVariable = "KESTRUNE_JOB_SERVER_PORT";
    static constexpr const char* kDidMigrateHashesKey = "didMigrateFolderSyncHashes_v2";
    static constexpr const char* kLanguagesKey = "AppleLanguages";
    static constexpr double kSpotlightCacheSeconds = 30.0;
    // At most one write of config.json per interval; a burst of changes is written once.
    static constexpr int kConfigSaveIntervalMs = 500;
    static constexpr int kJobServerRetryMs = 5000;

    // The services the state works with; a null entry means the program's shared instance.
    struct Services {
        ConfigManager* configManager = nullptr;
        DownloadsWatcher* downloadsWatcher = nullptr;
        ProjectScanner* projectScanner = nullptr;
        JobServer* jobServer = nullptr;
        Classifier* classifier = nullptr;
        AnalyticsService* analytics = nullptr;
        ProcessingHistoryManager* processingHistory = nullptr;
        ResolveScriptManager* resolveScripts = nullptr;
        LoginItem* loginItem = nullptr;
        // Places approved queue items; none: one of the state's own, handing jobs to the job server.
        FileProcessor* fileProcessor = nullptr;
        // The approved items not filed yet, kept through a cut; none: the application folder's.
        UnfinishedFilings* unfinishedFilings = nullptr;
        std::uint16_t jobServerPort = JobServer::kPort;
        int jobServerRetryMs = kJobServerRetryMs;  // a taken port is tried again this often
        // Where the file manager's deploy requests arrive; none: the session bus when there is one.
        std::optional<QDBusConnection> deployTemplateBus;
        FolderSyncWatcher* folderSyncWatcher = nullptr;
        // The recently used editor projects, newest first; empty: the desktop's recent lists.
        std::function<QList<ProjectInfo>()> recentlyUsedProjects;
        // The projects folder of a project file (the folder above its own), empty where there is
        // none to add; called on any thread. Empty: the placement's reading of the disk.
        std::function<QString(const QString& projectFile)> projectsFolderOf;
    };

    // Made and started on first use; the first use must be on the main thread.
    static AppState& shared();
    // The job server's port in this program: the test hook's, else the designed one.
    static std::uint16_t programJobServerPort();

    // Every field at its initial value; nothing runs until initialise().
    explicit AppState(QObject* parent = nullptr);
    ~AppState() override;

    // The start-up: loads the settings, wires and starts the services and listeners. Once.
    void initialise(Services services);

    // This object as the settings source of the services (not owning it).
    std::shared_ptr<SettingsSource> settingsSource();

    // SettingsSource
    std::shared_ptr<const Config> snapshot() const override;
    void update(Change change) override;

    // Published fields; each setter announces the change (the queue's once per event-loop turn,
    // after the changes of that turn).
    const QList<DownloadItem>& queuedItems() const { return m_queuedItems; }
    void setQueuedItems(QList<DownloadItem> items);
    const Config& config() const { return m_config; }
    // Replaces the settings in memory; saveConfig() persists them.
    void setConfig(Config config);
    const QList<ProjectInfo>& recentProjects() const { return m_recentProjects; }
    void setRecentProjects(QList<ProjectInfo> projects);
    const QList<ProjectInfo>& allFolderProjects() const { return m_allFolderProjects; }
    void setAllFolderProjects(QList<ProjectInfo> projects);
    const QList<ProjectInfo>& nleActiveProjects() const { return m_nleActiveProjects; }
    void setNleActiveProjects(QList<ProjectInfo> projects);
    bool shouldOpenWindow() const { return m_shouldOpenWindow; }
    void setShouldOpenWindow(bool value);
    bool shouldSwitchToCardkeepTab() const { return m_shouldSwitchToCardkeepTab; }
    void setShouldSwitchToCardkeepTab(bool value);
    bool isPaused() const { return m_isPaused; }
    const std::optional<ProjectInfo>& activeProject() const { return m_activeProject; }
    void setActiveProject(std::optional<ProjectInfo> project);
    const QHash<QUuid, FolderSyncStatus>& folderSyncStatuses() const { return m_folderSyncStatuses; }
    void setFolderSyncStatus(const QUuid& syncId, const FolderSyncStatus& status);
    // The job server could not listen (its port is taken) and is being tried again.
    bool isJobServerUnavailable() const { return m_jobServerUnavailable; }
    void setJobServerUnavailable(bool value);
    // The job server listens: the editor panels reach this program.
    bool isServingEditors() const { return m_servingEditors; }
    void setServingEditors(bool value);
    // Another program still owns the user's folders (one that is ending; or, `heldFolder`, one that
    // watches that folder too), or (`cannotLock`) the program's folder cannot be locked, so that no
    // other program could be told apart: this one watches, sweeps, re-offers and files nothing
    // until it owns them.
    bool isWaitingForOwnership() const { return m_waitingForOwnership; }
    bool cannotLockFolders() const { return m_cannotLockFolders; }
    const QString& folderHeldElsewhere() const { return m_folderHeldElsewhere; }
    void setWaitingForOwnership(bool value, bool cannotLock = false, const QString& heldFolder = {});

    // Watched folders (AppStateWatchedFolders.cpp): those the Downloads watcher is to watch and
    // cannot watch now (missing, their disk not connected, no folder, unreadable, out of watches),
    // with why; empty while paused. Said on screen in place of "ready"; each is watched as soon as
    // it can be, and what the last run left listed there is offered then.
    const UnwatchedFolders& unwatchedFolders() const { return m_unwatchedFolders; }

    const std::optional<QString>& lastAutoSelectedNLEPath() const { return m_lastAutoSelectedNLEPath; }

    ConfigManager& configManager() const { return *m_configManager; }
    DownloadsWatcher& downloadsWatcher() const { return *m_downloadsWatcher; }
    JobServer& jobServer() const { return *m_jobServer; }
    // The program's one destination resolver, reading these settings.
    PathResolver& pathResolver() const { return *m_pathResolver; }
    // The program's one placement service (after initialise()).
    FileProcessor& fileProcessor() const { return *m_fileProcessor; }
    AnalyticsService& analytics() const { return *m_analytics; }
    ProcessingHistoryManager& processingHistory() const { return *m_processingHistory; }

    // Hand-off and queue. `handOver`: the download's entry in the list kept through a cut, let go
    // once its row is offered (classified) or gone.
    void handleNewDownload(const QString& path, const std::optional<QString>& originURL, const QUuid& handOver = {});
    // A handed-over file or folder was renamed or moved within Downloads (newPath), or left it or
    // was deleted (none): the row waiting for it follows it, or leaves the queue with it. Rows
    // being placed or placed are the placement's business.
    void followDownload(const QString& oldPath, const std::optional<QString>& newPath);
    bool isCloudStorageDownload(const std::optional<QString>& originURL) const;
    // Drops completed and skipped entries, sparing those a batch has claimed.
    void clearFinishedItems();
    // Changes the first entry with the id in place and announces it once; false when it is gone.
    bool updateQueuedItem(const QUuid& id, const std::function<void(DownloadItem&)>& change);
    // The first entry with the id, when there is one.
    std::optional<DownloadItem> queuedItem(const QUuid& id) const;
    // Removes every entry whose id is given, announced once; returns how many went.
    qsizetype removeQueuedItems(const QList<QUuid>& ids);
    // Asks the placement again for every waiting row's destination line (coalesced, off the main
    // thread); called whenever something a line depends on may have changed.
    void requestDestinationRefresh();
    // The item with its project, and the destination it carries, where they stand now once folders
    // above the project were renamed since a line was read for it; the row is changed alike. None
    // when nothing moved. Reads the disk.
    std::optional<DownloadItem> followRenamedProject(const DownloadItem& item);
    // Items a placement batch is working on: claimItems returns the ids it now holds (those no
    // other batch holds, in the given order); releaseItem gives one back at its outcome. Until
    // then a cut leaves the item to be queued again at the next start.
    QList<QUuid> claimItems(const QList<QUuid>& ids);
    void releaseItem(const QUuid& id);
    bool isItemClaimed(const QUuid& id) const { return m_claimedItems.contains(id); }
    void togglePause();

    // Projects. `onDone` runs on the main thread when this refresh has written the lists (each
    // refresh also announces projectListsRefreshed, whoever started it).
    void refreshRecentProjects(std::function<void()> onDone = {});
    // Follows the configured projects folders renamed in their place (while the program runs) into
    // the settings, and finds those that are not there; off the main thread. `onDone` runs on the
    // main thread after, as projectRootsChecked is announced.
    void checkProjectRoots(std::function<void()> onDone = {});
    // The configured projects folders not there at the last check, as the settings spell them.
    const QSet<QString>& missingProjectRoots() const { return m_missingProjectRoots; }
    std::optional<ProjectInfo> preferredProject();
    ProjectInfo findOrCreateNLEProject(const QString& nleFilePath) const;
    bool isProjectInConfiguredRoots(const ProjectInfo& project) const;
    // The projects folder a project file lies in when none of the configured ones holds it: the
    // folder above its own folder, spelled as the path is (a linked folder where the user keeps
    // it); empty where there is none to add or offer. Reads the disk; any thread.
    QString projectsFolderOf(const QString& projectFile) const;
    void updateActiveProject();
    // A new folder `name` (a single plain component) in `root`, with the folder template laid out
    // in it; becomes the active project. Nothing is saved.
    Result<ProjectInfo, CreateProjectError> createNewProject(const QString& name, const QString& root);

    // Following the editors.
    void handleActiveProjectChange(const QString& path);
    std::optional<QString> findRealProjectFolder(const QString& name) const;

    // Settings. A save takes effect at once in memory; the file follows, coalesced (see above).
    // Gives the outcome when this call wrote config.json; nothing when the write waits for the
    // interval (the timer makes it then).
    std::optional<Status<ConfigSaveError>> saveConfig();
    // Writes a save still waiting for its interval now (at quit); gives its outcome, nothing when
    // none was waiting.
    std::optional<Status<ConfigSaveError>> flushConfigSave();
    // A save whose outcome the caller shows: saveConfig(), then the waiting write at once.
    Status<ConfigSaveError> saveConfigNow();
    void syncDeployConfigToSharedContainer();


    // Folder syncs (AppStateFolderSync.cpp). An id that is not in the settings changes nothing.
    FolderSyncWatcher& folderSyncWatcher() const { return *m_folderSyncWatcher; }
    // Starts watching every enabled folder sync and marks it idle.
    void startAllFolderSyncs();
    // A new enabled sync, saved, watched and idle; gives its id.
    QUuid addFolderSync(const QString& folderPath, const QString& projectPath, const QString& premiereBinRoot);
    void toggleFolderSync(const QUuid& syncId);
    // Saved only; the next batch reads it, nothing restarts.
    void updateFolderSyncBinRoot(const QUuid& syncId, const QString& binRoot);
    // Saved, then the sync restarts from the stored record.
    void updateFolderSyncProject(const QUuid& syncId, const QString& projectPath);
    // Queues the whole folder again, enabled or not.
    void forceFolderSync(const QUuid& syncId);
    // Stream stopped, status dropped, every record with the id removed, saved. Jobs stay.
    void removeFolderSync(const QUuid& syncId);

    // Load-folder presets (AppStateLoadFolders.cpp).
    void addLoadFolderPreset(const QString& folderPath, const QString& displayName,
                             const std::optional<QString>& premiereBinPath);
    void updateLoadFolderPreset(const QUuid& presetId, const QString& displayName,
                                const std::optional<QString>& premiereBinPath);
    void removeLoadFolderPreset(const QUuid& presetId);
    // Files one job per folder of the preset into the preferred project. Loads run one after the
    // other in start order, each to its end; `onDone` runs when this one ended, unless `context`
    // is gone by then. Ends silently when the folder or a project is missing.
    void loadFolderIntoProject(const LoadFolderPreset& preset, QObject* context, std::function<void()> onDone);

    // The quit path: the job server takes no new connection from its first moment; finished items
    // cleared, the analytics session ended (bounded), the Resolve bridge stopped. Connected to the
    // application's aboutToQuit.
    void handleWillTerminate();
    // The end of the quit, once the event loop has returned: the job server's loop, the download
    // checks, every pool and detached thread of the program and the analytics worker end, the work
    // under way given until `deadline`. None may run on while the program's static objects are
    // destroyed after main. The placements that ended meanwhile are reported (history included)
    // on this thread. False when some work was still running at the deadline.
    bool endWorkers(QDeadlineTimer deadline);
    // Writes what is still pending of the settings and the history, the history until `deadline`:
    // for a program that ends without its teardown.
    void flushWrites(QDeadlineTimer deadline);
    // After endWorkers(): the quit leaves work to the next start (an approved download not filed,
    // a download or an archive's folder not offered yet).
    bool quitLeftWorkUndone() const;

signals:
    void queuedItemsChanged();
    void configChanged();
    void recentProjectsChanged();
    void allFolderProjectsChanged();
    void nleActiveProjectsChanged();
    void shouldOpenWindowChanged();
    void shouldSwitchToCardkeepTabChanged();
    void isPausedChanged();
    void activeProjectChanged();
    void folderSyncStatusesChanged();
    void jobServerStatusChanged();
    void ownershipChanged();
    void watchStatusChanged();
    // saveConfig() has run (whether or not the file could be written).
    void configSaved();
    // A refresh of the project lists has written all of them.
    void projectListsRefreshed();
    void projectRootsChecked();
    // A classification result has come back for a queue entry, whether it was written or dropped.
    void classificationFinished(const QUuid& itemId);

private:
    friend class ActiveProjectFollower;

    void loadConfig();
    // Encodes and writes config.json only (no cache drop, classifier update or template copy).
    Status<ConfigSaveError> writeConfigFile();
    void editConfig(const std::function<void(Config&)>& change);
    Status<ConfigSaveError> writePendingConfig();
    // The folder-template settings of m_config.
    DeployConfig deployConfig() const;
    void migrateHashesIfNeeded();
    void alignLoginItem();
    void setupWatchers();
    void startJobServer();
    void tryStartJobServer();
    void stopServing();
    void setupActiveProjectListener();
    void setupDeployTemplateListener();
    void setupFileProcessor();
    // Takes over the user's folders now, or once the program that owns them has ended; until
    // then the Downloads watch only notes what arrives.
    void waitForOwnership();
    // The folders the program watches or sweeps as the user's Downloads: locked as its own.
    QStringList userFolders() const;
    // What only the owner of the user's folders does (AppStateOwnership.cpp): the sweep, what the
    // last run left to offer, the watches. `afterWait`: another program owned them until now.
    void takeOverUserFolders(bool afterWait);
    void queueUnfinishedFilings();
    // The quit: what the last run left listed and this one has not offered yet stays listed only
    // where its download still is.
    void stopClearingFilings();
    void handOverOffered(const QUuid& handOver);
    // Watched folders (AppStateWatchedFolders.cpp): follows the watcher's status.
    void followWatchStatus();
    // What the last run left listed in a watched folder that was not there is judged again (a
    // folder came back); called whenever a watched folder's watch changes.
    void retryWaitingFilings();
    void setupFolderSyncWatcher();
    void removeFolderSyncStatus(const QUuid& syncId);
    std::optional<qsizetype> folderSyncIndex(const QUuid& syncId) const;
    void runNextLoad();

    // One queuedItemsChanged per event-loop turn however many changes it saw: a burst of 1,000
    // downloads must not rebuild the views 1,000 times.
    void announceQueueChange();
    // Gives the row as queued (its id is that of the row it refreshed, if any).
    DownloadItem appendNewDownload(DownloadItem record);
    std::optional<qsizetype> rowHoldingPath(const QString& path) const;
    // Drops the rows whose file waits at `path`, all but `except`; true when one went.
    bool dropRowsWaitingAt(const QString& path, const QUuid& except = {});
    // AppStateDestinations.cpp
    struct DestinationAnswer;
    void startDestinationRefresh();
    void applyDestinationLines(const QList<DestinationAnswer>& answers, quint64 round);
    void writeBackClassification(const DownloadItem& record, const DownloadItem& result, quint64 handOff);
    // Runs `then` on the main thread with what `scan` found, once it ended.
    void whenScanned(const QFuture<QList<ProjectInfo>>& scan, std::function<void(const QList<ProjectInfo>&)> then);
    void continueRefresh(const QList<ProjectInfo>& folderProjects, std::function<void()> onDone);
    void finishRefresh(QList<ProjectInfo> scanned, QList<ProjectInfo> spot, const std::function<void()>& onDone);
    QList<ProjectInfo> spotlightProjects();
    std::function<QList<ProjectInfo>()> recentlyUsedProjectsReader() const;
    std::optional<QString> freshPremierePath() const;
    std::optional<QString> freshResolvePath() const;

    // Published.
    QList<DownloadItem> m_queuedItems;
    bool m_queueChangePending = false;
    Config m_config;
    QList<ProjectInfo> m_recentProjects;
    QList<ProjectInfo> m_allFolderProjects;
    QList<ProjectInfo> m_nleActiveProjects;
    bool m_shouldOpenWindow = false;
    bool m_shouldSwitchToCardkeepTab = false;
    bool m_isPaused = false;
    std::optional<ProjectInfo> m_activeProject;
    QHash<QUuid, FolderSyncStatus> m_folderSyncStatuses;
    QSet<QUuid> m_claimedItems;
    // The latest hand-off of each row still being classified: only its result is written back.
    QHash<QUuid, quint64> m_handOffs;
    quint64 m_lastHandOff = 0;
    // Hand-offs whose size and files are being read before their row is made: where each one's
    // file is now (none: gone), so that a move heard meanwhile reaches the row.
    QHash<quint64, std::optional<QString>> m_readings;
    quint64 m_lastReading = 0;
    bool m_destinationRefreshPending = false;
    std::shared_ptr<std::atomic<quint64>> m_latestDestinationRound = std::make_shared<std::atomic<quint64>>(0);

    std::optional<QString> m_lastAutoSelectedNLEPath;
    std::optional<QList<ProjectInfo>> m_cachedSpotlightProjects;
    std::optional<TimeStamp> m_spotlightProjectsCacheTime;
    std::optional<QString> m_latestResolvePath;

    QTimer* m_configSaveTimer = nullptr;
    QElapsedTimer m_lastConfigWrite;
    std::optional<DeployConfig> m_syncedDeployConfig;  // as last written to its shared locations
    QTimer* m_jobServerRetryTimer = nullptr;
    bool m_jobServerUnavailable = false;
    bool m_servingEditors = false;
    bool m_waitingForOwnership = false;
    bool m_cannotLockFolders = false;
    UnwatchedFolders m_unwatchedFolders;
    QString m_folderHeldElsewhere;
    bool m_tookOver = false;  // this program has owned the user's folders (it may wait again)
    bool m_quitting = false;  // the quit has begun (handleWillTerminate)
    struct FilingsClearing;   // what the last run left listed, offered again after the sweep
    std::shared_ptr<FilingsClearing> m_clearing;
    static void clearFilings(DownloadsWatcher* watcher, UnfinishedFilings* filings,
                             const std::shared_ptr<FilingsClearing>& clearing);

    // The snapshot other threads read; replaced whenever m_config changes.
    mutable QMutex m_snapshotLock;
    std::shared_ptr<const Config> m_snapshot;

    Services m_services;
    bool m_initialised = false;
    ConfigManager* m_configManager = nullptr;
    DownloadsWatcher* m_downloadsWatcher = nullptr;
    ProjectScanner* m_projectScanner = nullptr;
    JobServer* m_jobServer = nullptr;
    Classifier* m_classifier = nullptr;
    AnalyticsService* m_analytics = nullptr;
    ProcessingHistoryManager* m_processingHistory = nullptr;
    ResolveScriptManager* m_resolveScripts = nullptr;
    LoginItem* m_loginItem = nullptr;
    FolderSyncWatcher* m_folderSyncWatcher = nullptr;
    UnfinishedFilings* m_unfinishedFilings = nullptr;
    std::unique_ptr<UnfinishedFilings> m_ownUnfinishedFilings;
    struct PendingLoad;
    QList<std::shared_ptr<PendingLoad>> m_loads;  // waiting, in start order
    bool m_loadRunning = false;
    std::unique_ptr<PathResolver> m_pathResolver;
    // The folders the waiting rows' lines were read from: a change there asks for them again.
    std::unique_ptr<FolderChangeWatch> m_destinationWatch;
    // The folders above the waiting rows' projects and the open one, known by what they are.
    std::shared_ptr<ProjectTrail> m_projectTrail;
    // The configured projects folders, themselves and the folders above them, known by what they are.
    std::shared_ptr<ProjectTrail> m_rootTrail;
    QSet<QString> m_missingProjectRoots;
    std::unique_ptr<JobServerJobSink> m_jobSink;
    std::unique_ptr<FileProcessor> m_ownFileProcessor;
    FileProcessor* m_fileProcessor = nullptr;
    DeployTemplateService* m_deployService = nullptr;
    // Sizes and listings of new downloads, one at a time so entries keep their hand-off order.
    ProgramThreadPool m_inspectPool;
    // Destination lines, one round at a time.
    ProgramThreadPool m_destinationPool;
};

}  // namespace kestrune
