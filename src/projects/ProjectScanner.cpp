/*
 * Finds editing projects under a list of root folders and delivers them newest first, either as
 * project files met on a bounded walk or as the roots' direct subfolders. A scan copies the
 * settings into a detached thread, turns each root into a clean local path and works through the
 * roots in turn, each on a further thread with a time limit. The lists are then merged, thinned
 * out and cut to size, and reach the caller as one result of the future. A root's result and
 * cancel flag are shared with its thread, which may outlive the wait.
 */
#include "projects/ProjectScanner.h"

#include "core/PathChecks.h"
#include "platform/Paths.h"
#include "platform/ProgramThreads.h"
#include "projects/FolderRoles.h"
#include "projects/PremiereRecentProjectsReader.h"
#include "projects/ResolveRecentProjectsReader.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrune {

namespace {

using FolderHook = std::function<void(const QString&)>;
using CancelFlag = std::atomic<bool>;

// Matched anywhere in a name with case ignored, so "Old Backups" is left out as well as "backup".
const char* const kExcludingWords[] = {"auto-save", "backup"};
const char* const kTopLevelNamesLeftOut[] = {"Auto-Save", "Backup", ".Trash", "Adobe Premiere Pro Auto-Save"};
constexpr char kAutoSavePattern[] =
    R"(--[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}-\d{4}-\d{2}-\d{2})";

bool containsExcludingWord(const char* name) {
    for (const char* word : kExcludingWords) {
        if (::strcasestr(name, word)) return true;
    }
    return false;
}

// What the system or a network disk fills by itself (a recycle bin, a share's snapshots of whole
// projects) holds no project and is never searched.
bool isSystemFolder(const char* name) { return folder_roles::isSystemFolderName(QFile::decodeName(name)); }

// Only the text after the last dot counts: "Gala.PRPROJ" is a project file, "Gala.prproj.bak" is
// not.
bool isProjectFileName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && (::strcasecmp(dot + 1, "prproj") == 0 || ::strcasecmp(dot + 1, "drp") == 0);
}

double secondsOf(const struct stat& info) {
    return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

// Some file systems report no entry type, so those entries are looked up one by one. A link is no
// folder on either path, which keeps the walk from running in circles.
bool isFolderEntry(DIR* dir, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat info;
    return ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// An opened directory stream that closes itself.
struct DirStream {
    DIR* dir = nullptr;
    explicit DirStream(int fd) {
        // On success the stream owns the descriptor and closedir releases it; when fdopendir fails
        // the descriptor is still ours and must be closed here. A negative descriptor leaves `dir`
        // null, which callers treat as a folder that cannot be read.
        if (fd >= 0 && !(dir = ::fdopendir(fd))) ::close(fd);
    }
    ~DirStream() {
        if (dir) ::closedir(dir);
    }
};

// Links are followed here, unlike in the openat calls below, so a root may itself be a link to a
// folder.
int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The walk for project files of one root.
class ProjectFileWalk {
public:
    ProjectFileWalk(QString rootPath, const CancelFlag& cancelled, FolderHook hook)
        : m_rootPath(std::move(rootPath)), m_cancelled(cancelled), m_hook(std::move(hook)),
          m_autoSave(kAutoSavePattern, QRegularExpression::UseUnicodePropertiesOption) {}

    QList<ProjectInfo> run() {
        const QByteArray rootName = QFile::encodeName(m_rootPath.mid(m_rootPath.lastIndexOf('/') + 1));
        // The root "/" is passed on as empty text so that appending '/' and a name gives "/Jobs",
        // not "//Jobs". A root whose own name holds an excluding word loses the project files
        // directly in it, but its subfolders are still walked.
        walk(openFolder(m_rootPath), m_rootPath == "/" ? QString() : m_rootPath, containsExcludingWord(rootName), 0);
        return std::move(m_found);
    }

private:
    // Takes over `folderFd` and closes it on every way out, also when the depth limit or a cancel
    // ends the walk at once. Each level keeps its stream open during the recursion, so the depth
    // limit also bounds the descriptors held.
    void walk(int folderFd, const QString& folderPath, bool holderExcluded, int depth) {
        if (depth >= ProjectScanner::kMaxDepth || m_cancelled) {
            if (folderFd >= 0) ::close(folderFd);
            return;
        }
        if (m_hook) m_hook(folderPath.isEmpty() ? QStringLiteral("/") : folderPath);
        DirStream stream(folderFd);
        if (!stream.dir) return;
        while (const dirent* entry = ::readdir(stream.dir)) {
            if (m_cancelled) return;
            const char* name = entry->d_name;
            if (name[0] == '.') continue;
            if (isProjectFileName(name)) {
                if (!holderExcluded) addProjectFile(stream.dir, name, folderPath);
                continue;  // never walked into, even when it is a bundle folder
            }
            // Excluded subfolders are dropped here, before they are opened; that is why the
            // recursion can pass false for `holderExcluded`, which matters for the root alone.
            if (!isFolderEntry(stream.dir, entry) || containsExcludingWord(name) || isSystemFolder(name)) continue;
            // The root is depth 0, so a limit of 3 would read the root and two levels below it.
            // Checking here spares opening a folder whose walk would end immediately.
            if (depth + 1 >= ProjectScanner::kMaxDepth) continue;
            const int childFd = ::openat(::dirfd(stream.dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) walk(childFd, folderPath + '/' + QFile::decodeName(name), false, depth + 1);
        }
    }

    void addProjectFile(DIR* dir, const char* name, const QString& folderPath) {
        const QString fileName = QFile::decodeName(name);
        const QString baseName = fileName.left(fileName.lastIndexOf('.'));
        // Searched for anywhere in the base name: two hyphens, an id in lowercase hex groups and a
        // date mark an auto-saved copy, which is not listed as a project.
        if (m_autoSave.match(baseName).hasMatch()) return;
        struct stat info;
        // Links are followed here: a linked project file carries the time of its target, and a
        // dangling link is dropped.
        if (::fstatat(::dirfd(dir), name, &info, 0) != 0) return;
        m_found.append({newUuid(), baseName, m_rootPath, folderPath + '/' + fileName, secondsOf(info)});
    }

    QString m_rootPath;
    // Refers to the flag in the state shared with the waiting caller; the thread running the walk
    // must hold that state until the walk ends.
    const CancelFlag& m_cancelled;
    FolderHook m_hook;
    QRegularExpression m_autoSave;
    QList<ProjectInfo> m_found;
};

// The newest modification time among a folder's visible entries, if any.
std::optional<double> newestEntryTime(int folderFd) {
    DirStream stream(folderFd);
    if (!stream.dir) return std::nullopt;
    std::optional<double> newest;
    while (const dirent* entry = ::readdir(stream.dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info;
        if (::fstatat(::dirfd(stream.dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        newest = std::max(newest.value_or(secondsOf(info)), secondsOf(info));
    }
    return newest;
}

QList<ProjectInfo> scanTopLevelFolders(const QString& rootPath, const CancelFlag& cancelled, const FolderHook& hook) {
    QList<ProjectInfo> found;
    if (hook) hook(rootPath);
    DirStream stream(openFolder(rootPath));
    if (!stream.dir) return found;
    const QString base = rootPath == "/" ? QString() : rootPath;
    while (const dirent* entry = ::readdir(stream.dir)) {
        if (cancelled) break;
        const char* name = entry->d_name;
        if (name[0] == '.' || containsExcludingWord(name) || isSystemFolder(name)) continue;
        if (std::any_of(std::begin(kTopLevelNamesLeftOut), std::end(kTopLevelNamesLeftOut),
                        [name](const char* leftOut) { return std::strcmp(name, leftOut) == 0; })) {
            continue;
        }
        struct stat own;
        // The folder's own status is read even where the entry type is known, because its time is
        // the fallback date.
        if (::fstatat(::dirfd(stream.dir), name, &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(own.st_mode)) continue;
        const int fd = ::openat(::dirfd(stream.dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that could not be opened is still listed, with its own time. Otherwise the
        // newest entry decides even when the folder itself is newer: entries at 100 and 300 in a
        // folder changed at 500 give 300.
        const double date = newestEntryTime(fd).value_or(secondsOf(own));
        const QString folderName = QFile::decodeName(name);
        found.append({newUuid(), folderName, rootPath, base + '/' + folderName, date});
    }
    return found;
}

// A "file:" URL or a plain path; nothing for other URL schemes and empty text.
std::optional<QString> locateRoot(const QString& root) {
    if (root.isEmpty()) return std::nullopt;
    QString path = root;
    if (!root.startsWith('/')) {
        const QUrl url(root);
        if (url.isValid() && !url.scheme().isEmpty()) {
            if (!url.isLocalFile()) return std::nullopt;
            path = url.toLocalFile();
        }
    }
    return QDir::cleanPath(path);
}

using RootWork = std::function<QList<ProjectInfo>(const QString& rootPath, const CancelFlag& cancelled)>;

// Runs one root's work on its own thread and waits at most `limit` for it. A root cut short
// contributes nothing; its thread is told to stop and ends on its own (a hung network folder may
// keep it for a while, but never the caller).
QList<ProjectInfo> underTimeLimit(const QString& rootPath, std::chrono::milliseconds limit, const RootWork& work) {
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        QList<ProjectInfo> result;
        CancelFlag cancelled{false};
    };
    auto shared = std::make_shared<Shared>();
    // Everything is captured by value, since the thread can go on after this function has
    // returned. The work runs without the lock; only handing over the result takes it.
    ProgramThreads::startDetached([shared, rootPath, work] {
        QList<ProjectInfo> result = work(rootPath, shared->cancelled);
        std::lock_guard guard(shared->lock);
        shared->result = std::move(result);
        shared->done = true;
        shared->finished.notify_all();
    });
    std::unique_lock guard(shared->lock);
    // The `done` test covers both a thread that finished before the wait began and a wake-up
    // without cause.
    if (shared->finished.wait_for(guard, limit, [&] { return shared->done; })) return std::move(shared->result);
    // The work looks at this flag between entries, so a thread stuck in a system call notices it
    // only once that call returns.
    shared->cancelled = true;
    return {};
}

void sortNewestFirstAndLimit(QList<ProjectInfo>& records, int limit) {
    // Stable, so records with equal times keep the order in which their roots were given. A limit
    // of zero or below leaves nothing.
    std::stable_sort(records.begin(), records.end(),
                     [](const ProjectInfo& a, const ProjectInfo& b) { return a.lastModified > b.lastModified; });
    const qsizetype kept = std::max(limit, 0);
    if (records.size() > kept) records.resize(kept);
}

// The folders worth asking the recent lists about: only projects on mounted volumes are filtered.
QStringList mountedPartsOf(const QStringList& rootPaths, const QStringList& mountRoots) {
    QStringList parts;
    for (const QString& root : rootPaths) {
        for (const QString& mount : mountRoots) {
            // With a mount at "/media/ed/Disk", the root "/media/ed/Disk/Jobs" is kept as it is,
            // while the root "/media/ed" contributes just the mount below it.
            if (PathChecks::isUnder(root, mount)) parts.append(root);
            else if (PathChecks::isUnder(mount, root)) parts.append(mount);
        }
    }
    parts.removeDuplicates();
    return parts;
}

template <typename Body>
QFuture<QList<ProjectInfo>> runInBackground(Body body) {
    QPromise<QList<ProjectInfo>> promise;
    QFuture<QList<ProjectInfo>> future = promise.future();
    promise.start();  // so that waiting on the future before the thread runs really waits
    // A shared promise: the thread's work is a copyable function.
    auto shared = std::make_shared<QPromise<QList<ProjectInfo>>>(std::move(promise));
    ProgramThreads::startDetached([shared, body = std::move(body)]() mutable {
        shared->addResult(body());
        shared->finish();
    });
    return future;
}

}  // namespace

ProjectScanner& ProjectScanner::shared() {
    static ProjectScanner instance;
    return instance;
}

ProjectScanner::ProjectScanner(ProjectScannerSettings settings) : m_settings(std::move(settings)) {}

QFuture<QList<ProjectInfo>> ProjectScanner::scanRecentProjects(const QStringList& roots, int limit,
                                                               bool filterToLocal) const {
    // The settings are copied, so the running scan does not depend on the scanner object.
    return runInBackground([settings = m_settings, roots, limit, filterToLocal] {
        const RootWork walk = [hook = settings.folderHook](const QString& rootPath, const CancelFlag& cancelled) {
            return ProjectFileWalk(rootPath, cancelled, hook).run();
        };
        QList<ProjectInfo> records;
        QStringList rootPaths;
        for (const QString& root : roots) {
            const auto rootPath = locateRoot(root);
            if (!rootPath) continue;
            rootPaths.append(*rootPath);
            // Roots are waited for one after another: three hung roots cost three full time limits
            // before the future finishes.
            records += underTimeLimit(*rootPath, settings.rootTimeLimit, walk);
        }
        if (filterToLocal) {
            const QStringList mountRoots = settings.mountRoots.value_or(Paths::mountRoots());
            const QStringList mounted = mountedPartsOf(rootPaths, mountRoots);
            const QSet<QString> recent = PremiereRecentProjectsReader::getRecentProjectPaths(mounted) +
                                         ResolveRecentProjectsReader::getRecentProjectPaths(mounted);
            records.removeIf([&](const ProjectInfo& record) {
                const bool onVolume = std::any_of(mountRoots.begin(), mountRoots.end(), [&](const QString& mount) {
                    return PathChecks::isUnder(record.projectPath, mount);
                });
                // Projects outside the mounted volumes always stay; one on a volume stays only
                // when a recent list names exactly the same path.
                return onVolume && !recent.contains(record.projectPath);
            });
        }
        sortNewestFirstAndLimit(records, limit);
        return records;
    });
}

QFuture<QList<ProjectInfo>> ProjectScanner::scanAllFolderProjects(const QStringList& roots, int limit) const {
    return runInBackground([settings = m_settings, roots, limit] {
        const RootWork scan = [hook = settings.folderHook](const QString& rootPath, const CancelFlag& cancelled) {
            return scanTopLevelFolders(rootPath, cancelled, hook);
        };
        QList<ProjectInfo> records;
        for (const QString& root : roots) {
            if (const auto rootPath = locateRoot(root)) records += underTimeLimit(*rootPath, settings.rootTimeLimit, scan);
        }
        // The same root can be given twice, as a path and as a "file:" URL. Records are compared
        // by path because each gets a fresh id, and the first one met is kept. This comes before
        // the cut, so duplicates do not use up the limit.
        QSet<QString> seen;
        records.removeIf([&](const ProjectInfo& record) {
            if (seen.contains(record.projectPath)) return true;
            seen.insert(record.projectPath);
            return false;
        });
        sortNewestFirstAndLimit(records, limit);
        return records;
    });
}

}  // namespace kestrune
