#include "intake/FileProcessor.h"

#include "core/FileNames.h"
#include "core/Localization.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "core/SystemErrorText.h"
#include "intake/ItemMover.h"
#include "intake/UnfinishedFilings.h"
#include "intake/Unzipper.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"
#include "projects/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>

#include <cerrno>
#include <cstring>


namespace kestrune {

namespace {

using PlacementResult = Result<Placement, FileProcessorError>;

constexpr const char* kArchiveExtension = "zip";

PlacementResult failure(FileProcessorError::Kind kind, QString detail, int systemError = 0, bool isFolder = false) {
    return PlacementResult::failure({kind, std::move(detail), systemError, isFolder});
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }
QString parentFolder(const QString& path) { return QFileInfo(path).path(); }

FileProcessorError projectGone(const QString& projectFolder) {
    return {FileProcessorError::Kind::missingTarget,
            QStringLiteral("The project folder %1 no longer exists").arg(projectFolder), ENOENT};
}

// Folders are made only below the project's main folder as it is, never that folder or anything
// above it: a project folder that is gone (removed, its disk unplugged) fails the placement
// instead of being made again, possibly on the disk underneath.
// `made` is told the folders made.
std::optional<FileProcessorError> makeFolder(const QString& folder, const Result<QString, PathResolverError>& main,
                                             QStringList& made) {
    if (!main) {
        if (main.error().kind == PathResolverError::Kind::projectGone) return projectGone(main.error().subject);
        return FileProcessorError{FileProcessorError::Kind::missingTarget, main.error().message(), ENOENT};
    }
    const int error = FileSystem::makePathBelow(*main, folder, false, &made);
    if (!error) return std::nullopt;
    if (error == ENOENT && !QFileInfo(*main).isDir()) return projectGone(*main);
    const QString reason = error == EINVAL ? QStringLiteral("it lies outside the project folder %1").arg(*main)
                                           : systemText(error);
    return FileProcessorError{FileProcessorError::Kind::moveFailed,
                              QStringLiteral("Cannot create %1: %2").arg(folder, reason), error};
}

// The folders from `folder` up to (not including) the main folder that are not there yet, outermost first.
QStringList foldersToMake(const QString& folder, const QString& main) {
    QStringList missing;
    const QString root = QDir::cleanPath(main);
    for (QString path = QDir::cleanPath(folder);
         path != root && PathChecks::isUnder(path, root) && FileSystem::status(path).kind == FileKind::missing;
         path = PathChecks::parentOf(path))
        missing.prepend(path);
    return missing;
}

std::optional<FileProcessorError> moveItem(const QString& from, const QString& to, PlaceMode mode, const QByteArray& note,
                                           const QUuid& key, const std::function<void()>& beforeNaming, bool& sourceStayed) {
    const int error = mode == PlaceMode::replaceExisting ? ItemMover::replace(from, to, note, key, beforeNaming, &sourceStayed)
                                                         : ItemMover::move(from, to, note, key, beforeNaming, &sourceStayed);
    if (!error) return std::nullopt;
    // The source went away between the check and the move.
    if (error == ENOENT && !QFileInfo::exists(from))
        return FileProcessorError{FileProcessorError::Kind::missingTarget, QStringLiteral("Nothing at %1").arg(from), error};
    if (error == EINVAL && mode == PlaceMode::replaceExisting)
        return FileProcessorError{FileProcessorError::Kind::moveFailed,
                                  QStringLiteral("%1 and %2 are the same item").arg(from, to), error};
    return FileProcessorError{FileProcessorError::Kind::moveFailed,
                              QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, systemText(error)), error};
}

}  // namespace

// The answers of ended work, in the order the work ended, until the main thread takes them.
class FileProcessor::Answers {
public:
    void add(std::function<void()> work) {
        QMutexLocker lock(&m_mutex);
        m_waiting.append(std::move(work));
    }
    // Main thread.
    void deliver() {
        for (;;) {
            std::function<void()> next;
            {
                QMutexLocker lock(&m_mutex);
                if (m_waiting.isEmpty()) return;
                next = m_waiting.takeFirst();
            }
            next();
        }
    }

private:
    QMutex m_mutex;
    QList<std::function<void()>> m_waiting;
};

QString FileProcessorError::localizationKey() const {
    switch (kind) {
    case Kind::missingTarget: return QStringLiteral("status.failed.missing_target");
    case Kind::moveFailed: return QStringLiteral("status.failed.move_failed");
    case Kind::extractionFailed:
    case Kind::destinationFailed: break;
    }
    return {};
}

QString FileProcessorError::text() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::missingTarget:
        return strings.text(isFolder ? QStringLiteral("status.failed.folder_missing_target") : localizationKey());
    case Kind::moveFailed:
        if (systemError)
            return strings.format(isFolder ? QStringLiteral("status.failed.folder_move_failed_because %@")
                                           : QStringLiteral("status.failed.move_failed_because %@"),
                                  {systemErrorText(systemError)});
        return strings.text(isFolder ? QStringLiteral("status.failed.folder_move_failed") : localizationKey());
    case Kind::extractionFailed:
    case Kind::destinationFailed: break;
    }
    return detail;
}

FileProcessor::FileProcessor(Dependencies dependencies)
    : m_settings(std::move(dependencies.settings)),
      m_pathResolver(*m_settings),
      m_jobs(dependencies.jobs),
      m_moveLog(dependencies.moveLog ? dependencies.moveLog : &Logger::shared()),
      m_history(dependencies.history ? dependencies.history : &ProcessingHistoryManager::shared()),
      m_filings(dependencies.filings),
      m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now)),
      m_sourceLeft(std::move(dependencies.sourceLeft)),
      m_ownWork(std::move(dependencies.ownWork)),
      m_answers(std::make_shared<Answers>()) {}

void FileProcessor::answer(std::function<void()> work) const {
    m_answers->add(std::move(work));
    runOnMainThread([answers = m_answers] { answers->deliver(); });
}

void FileProcessor::deliverEnded() const { m_answers->deliver(); }

PlacementResult FileProcessor::place(const DownloadItem& item, bool createNLEJob, PlaceMode mode) const {
    const QString& source = item.path;
    const QFileInfo info(source);
    const auto failed = [isFolder = info.isDir()](FileProcessorError error) {
        error.isFolder = isFolder;
        return PlacementResult::failure(std::move(error));
    };
    if (!item.targetProject || !item.targetPath)
        return failed({FileProcessorError::Kind::missingTarget, QStringLiteral("The item has no destination")});
    const QString& target = *item.targetPath;
    const QString folder = parentFolder(target);

    if (!QFileInfo::exists(source))
        return failed({FileProcessorError::Kind::missingTarget, QStringLiteral("Nothing at %1").arg(source)});
    const auto main = m_pathResolver.mainFolder(*item.targetProject);
    // Named before anything is made; what a failure did not make is given back at every return.
    QStringList ownWork;
    if (m_ownWork.willCreate && main) {
        ownWork = foldersToMake(folder, *main) << QDir::cleanPath(target);
        for (const QString& path : ownWork) m_ownWork.willCreate(path);
    }
    const auto giveBack = qScopeGuard([&] {
        for (const QString& path : ownWork)
            if (m_ownWork.notCreated && FileSystem::status(path).kind == FileKind::missing) m_ownWork.notCreated(path);
    });
    // A filing that fails leaves none of the folders it made (removed before they are given back).
    QStringList made;
    auto unmake = qScopeGuard([&made] { FileSystem::removeMadeFolders(made); });
    if (auto error = makeFolder(folder, main, made)) return failed(*error);
    // Listed before anything moves: a cut from here on offers it again or finishes its move.
    if (m_filings) m_filings->waitForEntry(item.id);

    Placement placement;
    placement.recordId = newUuid();
    // With its history record, should a cut leave the move or its record for the next start. The
    // approved item's entry names them too, on disk before the item takes its name, so that the
    // next start knows where it went whatever the journal kept; written meanwhile, as the journal is.
    const auto move = [&] {
        const QByteArray note = ProcessingHistoryManager::placementNote(item, m_clock(), placement.recordId);
        if (!m_filings) return moveItem(source, target, mode, note, placement.recordId, {}, placement.sourceStayed);
        m_filings->filingTo(item.id, target, *main, note);
        return moveItem(source, target, mode, note, placement.recordId, [&] { m_filings->waitForEntry(item.id); },
                        placement.sourceStayed);
    };
    if (info.isDir()) {
        if (auto error = move()) return failed(*error);
        unmake.dismiss();
        for (const QString& file : Unzipper::visibleFiles(target)) ExtendedAttributes::removeQuarantine(file);
        placement.destination = target;
        placement.placedPaths = {target};
        m_moveLog->logMove(source, target, item.id);
        if (m_sourceLeft) m_sourceLeft(source);
    } else if (info.suffix().toLower() != QLatin1String(kArchiveExtension)) {
        if (auto error = move()) return failed(*error);
        unmake.dismiss();
        // The move is done: whatever the remover reports, the item is placed, logged and imported.
        ExtendedAttributes::removeQuarantine(target);
        placement.destination = target;
        placement.placedPaths = {target};
        m_moveLog->logMove(source, target, item.id);
        if (m_sourceLeft) m_sourceLeft(source);
    } else {
        // The archive stays where it was; its files go into a new folder of its name.
        auto extracted = Unzipper::unzip(source, folder, m_ownWork);
        if (!extracted)
            return failure(FileProcessorError::Kind::extractionFailed, extracted.error().message(), extracted.error().systemError);
        unmake.dismiss();
        for (const QString& file : extracted->files) {
            m_moveLog->logMove(source, file, item.id);
            ExtendedAttributes::removeQuarantine(file);
        }
        placement.destination = extracted->folder;
        placement.placedPaths = extracted->files;
    }

    if (!createNLEJob) return placement;
    return handOver(*item.targetProject, folder, item.predictedType, std::move(placement));
}

void FileProcessor::process(const DownloadItem& item, bool createNLEJob, QObject* receiver,
                            Completion completion) const {
    process(item, createNLEJob, PlaceMode::keepExisting, receiver, std::move(completion));
}

void FileProcessor::process(const DownloadItem& item, bool createNLEJob, PlaceMode mode, QObject* receiver,
                            Completion completion) const {
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([this, item, createNLEJob, mode, guard, completion = std::move(completion)] {
        auto result = std::make_shared<PlacementResult>(place(item, createNLEJob, mode));
        answer([guard, result, completion] {
            if (guard) completion(std::move(*result));
        });
    });
}

PlacementResult FileProcessor::refile(const HistoryItem& record, const ProjectInfo& project, AssetType assetType,
                                      const std::optional<QString>& subfolder, std::optional<MusicMode> musicMode,
                                      const std::optional<QString>& sfxCategory) const {
    if (!record.destinationPath || !QFileInfo::exists(*record.destinationPath))
        return failure(FileProcessorError::Kind::missingTarget, QStringLiteral("The placed item is gone"), 0, record.isFolder);
    const QString current = *record.destinationPath;

    const QString sub = subfolder ? *subfolder : sfxCategory.value_or(QString());
    const MusicMode mode = musicMode.value_or(MusicMode::mood);
    // Moving it beside itself under a new name, or out of a subfolder of its own type, would make
    // the editor import it twice and undo the filing.
    const auto stays = [&] {
        Placement placement;
        placement.destination = current;
        placement.placedPaths = {current};
        placement.alreadyThere = true;
        return placement;
    };
    if (sub.isEmpty() && isFiledAs(current, project, assetType, mode)) return stays();
    auto resolved = m_pathResolver.resolveTarget(project, assetType, sub, mode, std::nullopt);
    if (!resolved) {
        if (resolved.error().kind == PathResolverError::Kind::projectGone)
            return PlacementResult::failure(projectGone(resolved.error().subject));
        return failure(FileProcessorError::Kind::destinationFailed, resolved.error().message());
    }
    const QString folder = resolved->url.toLocalFile();
    if (QDir::cleanPath(folder) == QDir::cleanPath(parentFolder(current))) return stays();

    // The name is taken by the move itself, so a name that gets taken meanwhile is skipped too;
    // it is the name the new folder's disk can hold.
    const FileSystemKind disk = FileSystemType::of(folder);
    const QString name = PathChecks::nameOnDisk(nameOf(current), disk);
    QString target = childPath(folder, name);
    const QUuid key = newUuid();
    for (int counter = 2;; ++counter) {
        const int error = ItemMover::move(
            current, target, ProcessingHistoryManager::refilingNote(record.id, target, project.name, assetType, key), key);
        if (!error) break;
        if (error != EEXIST || counter > kMaxNumberedNames)
            return failure(FileProcessorError::Kind::moveFailed,
                           QStringLiteral("Cannot move %1 to %2: %3").arg(current, target, systemText(error)), error,
                           record.isFolder);
        target = childPath(folder, numberedName(name, counter, disk));
    }

    ExtendedAttributes::removeQuarantine(target);
    m_moveLog->logMove(current, target, record.id);
    Placement placement;
    placement.destination = target;
    placement.placedPaths = {target};
    placement.recordId = key;
    return handOver(project, folder, assetType, std::move(placement));
}

void FileProcessor::moveExistingFile(const HistoryItem& record, const ProjectInfo& project, AssetType assetType,
                                     const std::optional<QString>& subfolder, std::optional<MusicMode> musicMode,
                                     const std::optional<QString>& sfxCategory, QObject* receiver,
                                     Completion completion) const {
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([=, this] {
        auto result = std::make_shared<PlacementResult>(
            refile(record, project, assetType, subfolder, musicMode, sfxCategory));
        // The record follows the item also when the window that asked is gone.
        answer([this, guard, result, record, project, assetType, completion] {
            if (result->ok() && !result->value().alreadyThere)
                m_history->updateRecord(record.id, result->value().placedPaths.value(0), project.name, assetType,
                                        result->value().recordId);
            if (guard) completion(std::move(*result));
        });
    });
}

bool FileProcessor::isFiledAs(const QString& path, const ProjectInfo& project, AssetType assetType,
                              MusicMode musicMode) const {
    const auto folderOf = [&](AssetType type) { return m_pathResolver.findTargetFolder(project, type, musicMode, std::nullopt); };
    const auto own = folderOf(assetType);
    const QString holder = parentFolder(QDir::cleanPath(path));
    if (!own || !PathChecks::isUnder(holder, *own)) return false;
    for (AssetType other : kAllAssetTypes) {
        if (other == assetType || other == AssetType::unknown) continue;
        const auto theirs = folderOf(other);
        if (theirs && *theirs != *own && PathChecks::isUnder(*theirs, *own) && PathChecks::isUnder(holder, *theirs))
            return false;
    }
    return true;
}

Placement FileProcessor::handOver(const ProjectInfo& project, const QString& folder, AssetType assetType,
                                  Placement placement) const {
    JobRequest job;
    job.id = newUuid();
    job.projectPath = project.projectPath;
    job.finderTargetDir = folder;
    job.premiereBinPath = binPath(folder, project, assetType);
    job.files = placement.placedPaths;
    job.createdAt = m_clock();
    job.assetType = rawValue(assetType);
    job.nleType = jobNLEType(project.projectPath);

    // A path that is not valid UTF-8 would name another file at the editor.
    if (const auto travels = checkJobPathsTravel(job); !travels) {
        placement.jobRefusal = travels.error();
        return placement;
    }
    if (m_jobs) m_jobs->addJob(job);
    placement.job = std::move(job);
    return placement;
}

QString FileProcessor::binPath(const QString& folder, const ProjectInfo& project, AssetType assetType) const {
    const std::shared_ptr<const Config> settings = m_settings->snapshot();
    if (const auto mapping = settings->mappings.constFind(project.projectPath); mapping != settings->mappings.cend()) {
        for (auto it = mapping->finderToPremiere.cbegin(); it != mapping->finderToPremiere.cend(); ++it)
            if (!it.key().isEmpty() && folder.contains(it.key())) return it.value();
    }

    // The bin names the folders from the project's main folder down to the file's folder, as the
    // placement filed it; a folder outside it keeps its whole path, and a project without a
    // folder of its own gives the folder's name.
    if (const auto below = m_pathResolver.binPathBelowMain(project, folder)) return *below;
    if (!m_pathResolver.mainFolder(project)) return nameOf(folder);
    return folder.startsWith(u'/') ? folder.mid(1) : folder;
}

}  // namespace kestrune
