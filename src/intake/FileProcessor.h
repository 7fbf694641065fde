#pragma once

#include "core/AssetType.h"
#include "core/Config.h"
#include "core/DownloadItem.h"
#include "core/JobRequest.h"
#include "core/JsonValues.h"
#include "core/Logger.h"
#include "core/MusicMode.h"
#include "core/ProjectInfo.h"
#include "core/SettingsSource.h"
#include "intake/HistoryItem.h"
#include "intake/JobSink.h"
#include "intake/Unzipper.h"
#include "intake/ProcessingHistoryManager.h"
#include "platform/Result.h"
#include "projects/PathResolver.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class UnfinishedFilings;

struct FileProcessorError {
    enum class Kind {
        missingTarget,     // no project or target path, or nothing at the path to move
        moveFailed,        // the file system refused a folder or the move (EEXIST: the target is taken)
        extractionFailed,  // the archive could not be extracted at its destination
        destinationFailed, // re-filing could not resolve the new folder
    };
    Kind kind;
    QString detail;        // an explanation; the extraction's and the resolver's in the interface language
    int systemError = 0;   // the errno of a file-system failure
    bool isFolder = false; // the item is a folder download, and its texts say so

    // "status.failed.missing_target" or "status.failed.move_failed"; the other kinds show `detail`.
    QString localizationKey() const;
    // What the user reads, in the interface language: a failed move with the system's reason.
    QString text() const;
};

// Whether a placement may take the place of what lies at its destination (the user chose to
// overwrite it). An archive is always extracted into a fresh folder.
enum class PlaceMode { keepExisting, replaceExisting };

// What a placement did.
struct Placement {
    QString destination;             // what now lies there: the file, the folder, an archive's new folder
    QStringList placedPaths;         // a file or folder: its new path; an archive: the extracted files
    std::optional<JobRequest> job;   // the import job handed to the editor
    std::optional<QString> jobRefusal;  // why a wanted job was not handed on
    bool alreadyThere = false;       // re-filing found the item in its new folder: nothing was done
    bool sourceStayed = false;       // placed, but the download could not be removed where it lay
    // What its history record is known by: the id a placement's record takes, a re-filing's key.
    // The move stays in the journal until the history holds that record (ProcessingHistoryManager).
    QUuid recordId;
};

// The last step of a download's road: puts an approved item at the path the queue chose (an
// archive is extracted there instead), logs each placed item in the move log and hands an import
// job to the editor. Re-filing moves an item placed earlier into another project or type under a
// free numbered name. Never replaces anything at a destination, also across file systems. The
// file work blocks, so the queue's entry points run it on a worker thread and answer on the main
// thread; the history is only touched there. The processor must outlive the work it started (the
// program keeps one for its whole life).
class FileProcessor {
public:
    using Clock = std::function<TimeStamp()>;
    using Completion = std::function<void(Result<Placement, FileProcessorError>)>;

    static constexpr int kMaxNumberedNames = 10000;

    struct Dependencies {
        std::shared_ptr<SettingsSource> settings;      // required: the mappings and the folder preset
        JobSink* jobs = nullptr;                       // null: jobs are built but go nowhere
        Logger* moveLog = nullptr;                     // null: Logger::shared()
        ProcessingHistoryManager* history = nullptr;   // null: ProcessingHistoryManager::shared()
        // Told where each approved item goes before it is moved, so that a cut is seen for what it
        // left at the next start. Null: nobody.
        UnfinishedFilings* filings = nullptr;
        Clock clock;                                   // null: now
        // Hears of each download that left its place for a project (on the placing thread), so that
        // what the program made around it in Downloads can be tidied. Null: nobody.
        std::function<void(const QString& source)> sourceLeft;
        // Told of each folder a placement makes below the project's main folder and of the item's
        // new path before they are made, and again of those not made after all, so that a watcher
        // of a folder the project lies in never takes them for downloads. None: nobody.
        Unzipper::FolderClaim ownWork;
    };

    explicit FileProcessor(Dependencies dependencies);

    // Places the item at exactly its targetPath (blocking; any thread). With createNLEJob the
    // import job is built and handed on; a job whose paths cannot travel is refused, not sent.
    Result<Placement, FileProcessorError> place(const DownloadItem& item, bool createNLEJob,
                                                PlaceMode mode = PlaceMode::keepExisting) const;
    // place() on a worker thread; `completion` runs on the main thread unless `receiver` is gone.
    void process(const DownloadItem& item, bool createNLEJob, QObject* receiver, Completion completion) const;
    void process(const DownloadItem& item, bool createNLEJob, PlaceMode mode, QObject* receiver,
                 Completion completion) const;

    // Moves the record's item into the folder resolved for project and type, under its name or the
    // next free "name_2.ext", logs it and always hands on a job (blocking; any thread). The history
    // is not touched. The placed path is the new full path. An item already filed there stays as it
    // is, with no move, log line or job, and the placement says alreadyThere: one in that folder,
    // or, without a subfolder or category, anywhere in the type's folder tree of that project
    // ("Mood/Happy" below the audio folder) outside another type's folder within it.
    Result<Placement, FileProcessorError> refile(const HistoryItem& record, const ProjectInfo& project,
                                                 AssetType assetType, const std::optional<QString>& subfolder,
                                                 std::optional<MusicMode> musicMode,
                                                 const std::optional<QString>& sfxCategory) const;
    // refile() on a worker thread, then, on the main thread, the history record is rewritten and
    // `completion` runs (unless `receiver` is gone).
    void moveExistingFile(const HistoryItem& record, const ProjectInfo& project, AssetType assetType,
                          const std::optional<QString>& subfolder, std::optional<MusicMode> musicMode,
                          const std::optional<QString>& sfxCategory, QObject* receiver, Completion completion) const;

    // The editor bin for a destination folder: a mapped bin of the project, else the folder's path
    // below the project's main folder.
    QString binPath(const QString& folder, const ProjectInfo& project, AssetType assetType) const;

    // Runs now, on the main thread, the answers of placements and re-filings that have ended but
    // that the main thread has not taken yet: the end of the quit calls it once the workers have
    // ended, since the event loop that would take them no longer turns.
    void deliverEnded() const;

private:
    class Answers;
    // Hands the answer of work that ended on a worker to the main thread.
    void answer(std::function<void()> work) const;

    // The item lies in the type's folder of the project or below it, but not in another type's
    // folder there (voice-over below the audio folder).
    bool isFiledAs(const QString& path, const ProjectInfo& project, AssetType assetType, MusicMode musicMode) const;
    // Builds the import job for the placed paths and hands it on.
    Placement handOver(const ProjectInfo& project, const QString& folder, AssetType assetType,
                       Placement placement) const;

    std::shared_ptr<SettingsSource> m_settings;
    PathResolver m_pathResolver;
    JobSink* m_jobs;
    Logger* m_moveLog;
    ProcessingHistoryManager* m_history;
    UnfinishedFilings* m_filings;
    Clock m_clock;
    std::function<void(const QString&)> m_sourceLeft;
    Unzipper::FolderClaim m_ownWork;
    std::shared_ptr<Answers> m_answers;
};

}  // namespace kestrune
