#include "ui/queue/QueueProcessor.h"

#include "app/AppState.h"
#include "core/AnalyticsEvent.h"
#include "core/AnalyticsService.h"
#include "core/FileNames.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "intake/DownloadsWatcher.h"
#include "intake/ProcessingHistoryManager.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "projects/NLEChecker.h"
#include "projects/PathResolver.h"
#include "ui/PopoverContext.h"
#include "ui/StatusBarController.h"
#include "ui/common/Text.h"
#include "ui/queue/ConflictDialogWindowController.h"
#include "ui/queue/PetalAnimationWindow.h"
#include "ui/queue/UnknownRootDialogWindowController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace kestrune {

namespace {

constexpr char kContext[] = "file_processing";
constexpr char kResolvedContext[] = "file_processing_resolved";
constexpr char kErrorTypeName[] = "FileProcessorError";

// Something at the path, a dangling link included: the move would refuse it.
bool somethingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "clip.wav" -> "clip_v2.wav" ...; "Stems" -> "Stems_v2"; the first name nothing takes, each one
// the folder's disk can hold.
QString versionedPath(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path();
    const FileSystemKind disk = FileSystemType::of(folder);
    for (int n = 2;; ++n) {
        const QString candidate = folder + u'/' + versionedName(info.fileName(), n, disk);
        if (!somethingAt(candidate)) return candidate;
    }
}

// An import is wanted when an editor's fresh report names this project, its folder or a path
// inside it. Exact text, as the editors report it.
bool matchesActivePath(const ProjectInfo& project, const std::optional<QString>& active, bool fresh) {
    if (!active || !fresh) return false;
    const QString& path = project.projectPath;
    const qsizetype slash = active->lastIndexOf(u'/');
    const QString holder = slash > 0 ? active->left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
    return path == *active || path == holder || active->startsWith(path + u'/');
}

// The item as placed: an archive was extracted into a new folder, which is what lies there now.
DownloadItem placedAt(DownloadItem item, const Placement& placement) {
    if (!placement.destination.isEmpty()) item.targetPath = placement.destination;
    item.sourceStayed = placement.sourceStayed;
    return item;
}

}  // namespace

struct QueueProcessor::Batch {
    QList<DownloadItem> items;  // as handed in, each id once
    QSet<QUuid> claimed;        // the ids this batch holds
    QSet<QUuid> completed;      // placed by this batch
    qsizetype next = 0;
};

QueueProcessor& QueueProcessor::shared() {
    Dependencies dependencies;
    dependencies.appState = &AppState::shared();
    static QueueProcessor* instance = new QueueProcessor(std::move(dependencies));
    return *instance;
}

QueueProcessor::QueueProcessor(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_appState(*dependencies.appState), m_dependencies(std::move(dependencies)) {
    Dependencies& d = m_dependencies;
    if (!d.closePopover) d.closePopover = [] { StatusBarController::shared().closeTrayPopover(); };
    if (!d.playPetals) d.playPetals = &PetalAnimationWindow::play;
    if (!d.reveal) d.reveal = &FileManager::showItems;
    if (!d.nleChecker) d.nleChecker = &NLEChecker::shared();
    if (!d.defaults) d.defaults = &UserDefaults::standard;
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

QueueProcessor::~QueueProcessor() {
    // Taken first: a closing window reports back into the table.
    const QHash<QUuid, QPointer<FloatingDialogController>> open = std::exchange(m_openDialogs, {});
    for (const QPointer<FloatingDialogController>& dialog : open)
        if (dialog) dialog->close();
}

bool QueueProcessor::isWorkingOn(const QUuid& id) const { return m_appState.isItemClaimed(id); }

// ---- batches ------------------------------------------------------------------------------------

void QueueProcessor::processItems(const QList<DownloadItem>& items) {
    auto batch = std::make_shared<Batch>();
    QList<QUuid> ids;
    for (const DownloadItem& item : items) {
        if (ids.contains(item.id)) continue;
        ids.append(item.id);
        batch->items.append(item);
    }
    // Claimed before the close, whose clearing must spare this batch's skipped items.
    const QList<QUuid> claimed = m_appState.claimItems(ids);
    batch->claimed = QSet<QUuid>(claimed.cbegin(), claimed.cend());
    m_dependencies.closePopover();
    m_batches.append(batch);
    QMetaObject::invokeMethod(this, [this, batch] { runNext(batch); }, Qt::QueuedConnection);
}

bool QueueProcessor::takesUp(const DownloadItem& item) {
    return item.status != ItemStatus::classifying && item.status != ItemStatus::completed &&
           item.previewKind != PreviewKind::refusal;
}

void QueueProcessor::runNext(const std::shared_ptr<Batch>& batch) {
    if (m_quitting) return;  // the rest of the batch waits for the next start's approval
    while (batch->next < batch->items.size()) {
        const QUuid id = batch->items.at(batch->next++).id;
        if (!batch->claimed.contains(id)) {
            // Another batch or an open question holds it: show that question again.
            if (FloatingDialogController* dialog = m_openDialogs.value(id)) dialog->show();
            continue;
        }
        const std::optional<DownloadItem> live = m_appState.queuedItem(id);
        if (!live || !takesUp(*live)) {
            release(id);
            continue;
        }
        // The entry as it is now: an edit made while earlier items were placed is kept.
        processSingleItem(*live, batch, [this, batch] {
            QMetaObject::invokeMethod(this, [this, batch] { runNext(batch); }, Qt::QueuedConnection);
        });
        return;
    }
    finishBatch(batch);
}

void QueueProcessor::finishBatch(const std::shared_ptr<Batch>& batch) {
    m_batches.removeAll(batch);
    bool placedSomething = false;
    for (const QUuid& id : std::as_const(batch->completed)) {
        const std::optional<DownloadItem> live = m_appState.queuedItem(id);
        placedSomething |= live && live->status == ItemStatus::completed;
    }
    if (placedSomething && m_appState.config().showPetalAnimation) m_dependencies.playPetals();
    emit batchFinished();
}

void QueueProcessor::release(const QUuid& id) {
    setOpenDialog(id, nullptr);
    m_appState.releaseItem(id);
    emit itemFinished(id);
}

void QueueProcessor::setOpenDialog(const QUuid& id, FloatingDialogController* dialog) {
    const bool wasWaiting = m_openDialogs.contains(id);
    if (dialog) m_openDialogs.insert(id, dialog);
    else m_openDialogs.remove(id);
    if (wasWaiting != bool(dialog)) emit waitingForAnswerChanged(id);
}

// ---- one item -----------------------------------------------------------------------------------

bool QueueProcessor::resolveDestination(DownloadItem& item) {
    // Folders above the project renamed since its line was read: where it stands now.
    if (const auto now = m_appState.followRenamedProject(item)) item = *now;
    if (item.targetPath) return true;  // chosen by hand or resolved before: not decided again
    std::optional<ProjectInfo> project = item.targetProject;
    if (!project && !m_appState.recentProjects().isEmpty()) project = m_appState.recentProjects().first();
    if (!project) {
        reportEarlyFailure(item, uiText(QStringLiteral("status.failed.no_project")), QStringLiteral("no_project"));
        return false;
    }
    // Planned: the processor makes the folder on its worker, below the project's folder as it is then.
    const auto decision = m_appState.pathResolver().decideDestination(
        PlacementRequest::forItem(item, *project, m_appState.config()), PlacementMode::plan);
    if (!decision) {
        // The decider's own reason: a project folder renamed by hand says so.
        reportEarlyFailure(item, decision.error().message(), QStringLiteral("path_resolve_failed"));
        return false;
    }
    item.targetSubfolder = decision->subfolder;
    item.targetPath = PathChecks::childOnDisk(decision->folder, QFileInfo(QDir::cleanPath(item.path)).fileName());
    item.targetProject = project;
    return true;
}

void QueueProcessor::processSingleItem(DownloadItem item, const std::shared_ptr<Batch>& batch, Done done) {
    const DownloadItem passedIn = item;
    if (!resolveDestination(item)) {
        release(item.id);
        return done();
    }

    if (item.targetProject && !m_rootCheckApprovedItems.contains(item.id) &&
        !m_appState.isProjectInConfiguredRoots(*item.targetProject)) {
        // Asked only where there is a projects folder to add: a project on a disk of its own or in
        // a user's or watched folder goes into its own folder as it is.
        if (const auto root = suggestedRoot(item.targetProject->projectPath, m_appState.config().watchedFolders())) {
            showUnknownRootDialog(item, *root);
            return done();
        }
    }
    if (somethingAt(*item.targetPath)) {
        showConflictDialog(item);
        return done();
    }

    const bool createNLEJob = wantsImportJob(item);
    // The decision goes with the work, not into the entry: a failed item is decided again like a
    // waiting one, a destination chosen by hand stays.
    m_appState.updateQueuedItem(item.id, [&](DownloadItem& entry) { entry.status = ItemStatus::processing; });
    const FileProcessor& processor =
        m_dependencies.fileProcessor ? *m_dependencies.fileProcessor : m_appState.fileProcessor();
    processor.process(item, createNLEJob, PlaceMode::keepExisting, this,
                      [this, item, passedIn, createNLEJob, batch, done](Result<Placement, FileProcessorError> result) {
                          if (result)
                              reportSuccess(placedAt(item, *result), result->recordId, passedIn, createNLEJob, Road::queue, batch);
                          else reportFailure(item, passedIn, result.error(), Road::queue);
                          release(item.id);
                          done();
                      });
}

bool QueueProcessor::wantsImportJob(const DownloadItem& item) const {
    if (!item.targetProject) return false;
    const JobServer& server = m_appState.jobServer();
    return matchesActivePath(*item.targetProject, server.activeProjectPath(), server.isActiveProjectFresh()) ||
           matchesActivePath(*item.targetProject, server.resolveActiveProjectPath(), server.isResolveActiveProjectFresh());
}

// ---- questions ----------------------------------------------------------------------------------

void QueueProcessor::showConflictDialog(const DownloadItem& item) {
    const QPointer<QueueProcessor> self(this);
    auto* controller = new ConflictDialogWindowController(
        item,
        [self, item](ConflictResolution resolution) {
            if (self) self->handleConflictResolution(item, resolution);
        },
        [self, id = item.id] {
            if (self) self->release(id);  // closed unanswered: the item stays as it was
        });
    setOpenDialog(item.id, controller);
    controller->show();
}

void QueueProcessor::showUnknownRootDialog(const DownloadItem& item, const QString& root) {
    const QPointer<QueueProcessor> self(this);
    auto* controller = new UnknownRootDialogWindowController(
        *item.targetProject, root,
        [self, item](const UnknownRootResolution& resolution) {
            if (self) self->handleUnknownRootResolution(item, resolution);
        },
        [self, id = item.id] {
            if (self) self->release(id);
        });
    setOpenDialog(item.id, controller);
    controller->show();
}

void QueueProcessor::handleConflictResolution(const DownloadItem& item, ConflictResolution resolution) {
    setOpenDialog(item.id, nullptr);
    if (!item.targetPath) return release(item.id);
    if (resolution == ConflictResolution::skip) {
        reportSkipped(item, QStringLiteral("conflict_skip"));
        return release(item.id);
    }
    // The entry as it is now: a correction made while the question was open counts. Where it
    // changed the destination, the question was about another place: the item takes its road anew.
    DownloadItem current = m_appState.queuedItem(item.id).value_or(item);
    if (!resolveDestination(current)) return release(item.id);
    if (current.targetPath != item.targetPath || current.targetProject != item.targetProject)
        return processSingleItem(current, nullptr, [this, id = item.id] { celebrateIfCompleted(id); });
    const bool overwrite = resolution == ConflictResolution::overwrite;
    const QString finalPath = overwrite ? *current.targetPath : versionedPath(*current.targetPath);
    processItemWithResolvedPath(current, finalPath, overwrite);
}

void QueueProcessor::processItemWithResolvedPath(const DownloadItem& item, const QString& resolvedPath,
                                                 bool replaceExisting) {
    DownloadItem road = item;
    road.targetPath = resolvedPath;
    m_appState.updateQueuedItem(item.id, [&](DownloadItem& entry) { entry.status = ItemStatus::processing; });
    const FileProcessor& processor =
        m_dependencies.fileProcessor ? *m_dependencies.fileProcessor : m_appState.fileProcessor();
    processor.process(road, true, replaceExisting ? PlaceMode::replaceExisting : PlaceMode::keepExisting, this,
                      [this, road, item](Result<Placement, FileProcessorError> result) {
                          if (result) reportSuccess(placedAt(road, *result), result->recordId, item, true, Road::resolved, nullptr);
                          else reportFailure(road, item, result.error(), Road::resolved);
                          release(item.id);
                      });
}

void QueueProcessor::handleUnknownRootResolution(const DownloadItem& item, const UnknownRootResolution& resolution) {
    setOpenDialog(item.id, nullptr);
    if (resolution.kind == UnknownRootResolution::Kind::cancel) {
        reportSkipped(item, QStringLiteral("unknown_root_cancel"));
        return release(item.id);
    }
    if (resolution.kind == UnknownRootResolution::Kind::proceedAndAddRoot &&
        !m_appState.config().projectRoots.contains(resolution.root)) {
        Config config = m_appState.config();
        config.projectRoots.append(resolution.root);
        m_appState.setConfig(std::move(config));
        m_appState.saveConfig();
    }
    m_rootCheckApprovedItems.insert(item.id);
    // The entry as it is now: a correction made while the question was open counts.
    const DownloadItem current = m_appState.queuedItem(item.id).value_or(item);
    processSingleItem(current, nullptr, [this, id = item.id] { celebrateIfCompleted(id); });
}

void QueueProcessor::celebrateIfCompleted(const QUuid& id) {
    const std::optional<DownloadItem> live = m_appState.queuedItem(id);
    if (live && live->status == ItemStatus::completed && m_appState.config().showPetalAnimation)
        m_dependencies.playPetals();
}

// ---- outcomes -----------------------------------------------------------------------------------

void QueueProcessor::reportSuccess(const DownloadItem& road, const QUuid& recordId, const DownloadItem& passedIn,
                                   bool createNLEJob, Road kind, const std::shared_ptr<Batch>& batch) {
    std::optional<DownloadItem> entry;
    m_appState.updateQueuedItem(road.id, [&](DownloadItem& live) {
        live.status = ItemStatus::completed;
        live.targetPath = road.targetPath;  // where it lies now, so that reveal finds it
        live.targetProject = road.targetProject;
        live.targetSubfolder = road.targetSubfolder;
        live.sourceStayed = road.sourceStayed;
        entry = live;
    });
    // What stayed where it lay is filed: never offered again.
    if (road.sourceStayed) m_appState.downloadsWatcher().leftFiled(road.path);
    // Type, project and destination of the move itself: an edit made meanwhile moved nothing.
    DownloadItem record = entry.value_or(road);
    record.status = ItemStatus::completed;
    record.sourceStayed = road.sourceStayed;
    record.predictedType = road.predictedType;
    record.targetProject = road.targetProject;
    record.targetPath = road.targetPath;
    // Under the id the move carries it by, so that a cut before it is written records it once.
    m_appState.processingHistory().record(record, recordId);
    if (!entry) return;  // gone from the queue: nothing more to report
    if (batch) batch->completed.insert(road.id);

    AnalyticsService& analytics = m_appState.analytics();
    const std::optional<QString> projectName =
        record.targetProject ? std::optional<QString>(record.targetProject->name) : std::nullopt;
    analytics.track(AnalyticsEvent::fileImported(record.predictedType, record.originUrl,
                                                 record.targetSubfolder.has_value(), projectName));
    analytics.incrementImports();
    UserDefaults defaults = m_dependencies.defaults();
    if (!defaults.boolValue(PopoverContext::kFirstImportCompletedKey)) {
        defaults.set(PopoverContext::kFirstImportCompletedKey, true);
        defaults.synchronize();
        analytics.track(AnalyticsEvent::firstImportCompleted(projectName));
    }

    if (m_quitting) return;
    if (kind == Road::resolved && m_appState.config().showPetalAnimation) m_dependencies.playPetals();
    if (createNLEJob) bringEditorForward(passedIn);
    else if (record.targetPath) m_dependencies.reveal({*record.targetPath});
}

void QueueProcessor::reportFailure(const DownloadItem& road, const DownloadItem& passedIn,
                                   const FileProcessorError& error, Road kind) {
    const QString text = error.text();
    std::optional<DownloadItem> entry;
    m_appState.updateQueuedItem(road.id, [&](DownloadItem& live) {
        live.status = ItemStatus::failed;
        live.failureReason = text;
        entry = live;
    });
    DownloadItem record = entry.value_or(road);
    record.status = ItemStatus::failed;
    record.predictedType = road.predictedType;
    record.targetProject = road.targetProject;
    record.targetSubfolder = road.targetSubfolder;
    record.targetPath = road.targetPath;
    m_appState.processingHistory().record(record);
    if (!entry) return;

    AnalyticsService& analytics = m_appState.analytics();
    const std::optional<QString> destination =
        passedIn.targetProject ? std::optional<QString>(passedIn.targetProject->name) : std::nullopt;
    analytics.track(AnalyticsEvent::importFailed(passedIn.path, destination, text));
    analytics.track(AnalyticsEvent::errorOccurred(QString::fromLatin1(kErrorTypeName),
                                                  QString::fromLatin1(kind == Road::queue ? kContext : kResolvedContext)));
    analytics.incrementErrors();
}

void QueueProcessor::reportEarlyFailure(const DownloadItem& item, const QString& reason, const QString& errorType) {
    const bool present = m_appState.updateQueuedItem(item.id, [&](DownloadItem& live) {
        live.status = ItemStatus::failed;
        live.failureReason = reason;
    });
    if (!present) return;
    m_appState.analytics().track(AnalyticsEvent::errorOccurred(errorType, QString::fromLatin1(kContext)));
    m_appState.analytics().incrementErrors();
}

void QueueProcessor::reportSkipped(const DownloadItem& item, const QString& reason) {
    std::optional<DownloadItem> entry;
    m_appState.updateQueuedItem(item.id, [&](DownloadItem& live) {
        live.status = ItemStatus::skipped;
        entry = live;
    });
    if (!entry) return;
    m_appState.processingHistory().record(*entry);
    m_appState.analytics().track(AnalyticsEvent::fileSkipped(entry->predictedType, reason));
}

void QueueProcessor::bringEditorForward(const DownloadItem& passedIn) {
    const Config& config = m_appState.config();
    auto allowed = [&](NLEType type) {
        return type == NLEType::resolve ? config.bringResolveToFront : config.bringPremiereToFront;
    };
    const NLEChecker& checker = *m_dependencies.nleChecker;
    const QString projectPath = passedIn.targetProject ? passedIn.targetProject->projectPath : QString();
    if (const std::optional<NLEType> type = nleTypeFromProjectPath(projectPath)) {
        if (allowed(*type)) checker.bringToFront(*type);
        return;
    }
    for (NLEType type : {NLEType::premiere, NLEType::resolve}) {
        if (!checker.isRunning(type)) continue;
        if (allowed(type)) checker.bringToFront(type);
        return;
    }
}

}  // namespace kestrune
