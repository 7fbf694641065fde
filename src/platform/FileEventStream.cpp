#include "platform/FileEventStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR |
                                IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kRootLostMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
constexpr size_t kReadBufferSize = 256 * 1024;

// Opens and closes for reading too: an open does not say its mode, so every handle is counted.
constexpr uint32_t kHandleMask = IN_MODIFY | IN_OPEN | IN_CLOSE_NOWRITE;

uint32_t watchMask(const FileEventStream::Options& options, bool watchedFolder) {
    const uint32_t mask = kWatchMask | (options.reportWrites ? kHandleMask : 0);
    return watchedFolder && options.followLinkedFolder ? mask & ~IN_DONT_FOLLOW : mask;
}

bool isAtOrBelow(const QString& path, const QString& folder) {
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

// Each entry directly in `folder` but "." and "..", with its status (links not followed), until
// `visit` returns false; false when the folder cannot be opened.
template <typename Visit>
bool forEachEntry(const QString& folder, Visit visit) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        // The inode from stat, as for events: readdir's can differ (overlay file systems).
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!visit(folder + u'/' + QFile::decodeName(name), info)) break;
    }
    ::closedir(dir);
    return true;
}

bool listInto(const QString& folder, bool recursive, QSet<QString>& entries) {
    return forEachEntry(folder, [&](const QString& path, const struct stat& info) {
        entries.insert(path);
        if (recursive && S_ISDIR(info.st_mode)) listInto(path, recursive, entries);
        return true;
    });
}
}  // namespace

class FileEventStream::Worker {
public:
    Worker(QString folder, EventHandler handler, Options options)
        : m_root(std::move(folder)), m_handler(std::move(handler)), m_options(std::move(options)) {}

    ~Worker() {
        if (m_inotify >= 0) ::close(m_inotify);
        if (m_wake >= 0) ::close(m_wake);
    }

    int open() {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) return errno;
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0) return errno;
        const auto before = FolderIdentity::of(m_root);
        if (m_options.admit && before && !m_options.admit(*before)) return ESTALE;
        if (const int error = addWatch(m_root)) return error;
        if (const auto after = FolderIdentity::of(m_root); after == before) m_identity = after;
        if (m_options.admit && !m_identity) return ESTALE;  // the watch may be on what was not admitted
        for (const auto& [wd, path] : m_paths)
            if (path == m_root) m_rootWatch = wd;
        // Existing entries are the baseline (sub-folders are watched too), never reported, but for
        // those missing from the one the folder was found with. Watched first, then listed: what
        // arrives meanwhile is listed and evented both, and the events of what the listing missed
        // wait in the queue.
        m_firstBaseline = m_options.baseline;
        scanFolder(m_root, m_firstBaseline.has_value(), FileEvent::listed, m_listed);
        m_firstBaseline.reset();
        return 0;
    }

    std::optional<FolderIdentity> identity() const { return m_identity; }

    void requestOverflow() {
        m_overflowRequested = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void requestStop() {
        m_stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void run() {
        if (!m_listed.isEmpty() && !m_stopping) m_handler(std::exchange(m_listed, {}));
        std::vector<char> buffer(kReadBufferSize);
        while (!m_stopping) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (m_stopping) return;
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const auto drained = ::read(m_wake, &count, sizeof count);
                if (m_stopping) return;
                if (m_overflowRequested.exchange(false)) {
                    // What the kernel does when its queue overflows: pending events are lost.
                    while (::read(m_inotify, buffer.data(), buffer.size()) > 0) {}
                    QList<FileEvent> batch;
                    rescan(batch);
                    if (!batch.isEmpty() && !m_stopping) m_handler(batch);
                }
                continue;
            }
            const ssize_t length = ::read(m_inotify, buffer.data(), buffer.size());
            if (length < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return;
            }
            QList<FileEvent> batch;
            handleBuffer(buffer.data(), static_cast<size_t>(length), batch);
            if (!batch.isEmpty() && !m_stopping) m_handler(batch);
        }
    }

private:
    // What the stream saw of the handles on one file (reportWrites).
    struct Handles {
        int open = 0;            // seen opened and not closed yet, whatever their mode
        bool writing = false;    // written, and no close for writing since: a writer still holds it
        bool changed = false;    // written or closed for writing since it was last let go
        bool announced = false;  // `written` reported since it was last let go
    };
    // An entry moved away from a name in the tree, until its new name turns up.
    struct MovedAway {
        QString path;
        bool isDirectory = false;
        std::optional<Handles> handles;
    };

    void handleBuffer(const char* data, size_t length, QList<FileEvent>& batch) {
        std::unordered_map<uint32_t, MovedAway> movedAway;  // by cookie
        const bool countHandles = m_options.reportWrites;
        for (size_t offset = 0; offset + sizeof(inotify_event) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(data + offset);
            offset += sizeof(inotify_event) + event->len;

            if (event->wd == m_rootWatch && (event->mask & kRootLostMask)) {
                // Deleted, moved away or unmounted: the watch is gone and nothing more will come.
                if (!m_rootLost && m_options.onError) m_options.onError(ENOENT, m_root);
                m_rootLost = true;
            }
            if (event->mask & IN_Q_OVERFLOW) {
                rescan(batch);
                continue;
            }
            if (event->mask & IN_IGNORED) {
                m_paths.erase(event->wd);
                continue;
            }
            const auto folder = m_paths.find(event->wd);
            if (folder == m_paths.end() || event->len == 0) continue;
            const QString path = folder->second + u'/' + QFile::decodeName(event->name);
            const bool isDirectory = (event->mask & IN_ISDIR) != 0;
            const unsigned kind = isDirectory ? FileEvent::isDirectory : FileEvent::isFile;

            if (event->mask & (IN_OPEN | IN_CLOSE_NOWRITE)) {
                if (!isDirectory) countHandle(path, event->mask, batch);
                continue;
            }
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) remember(path);
            else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) m_seen.remove(path);

            if (event->mask & IN_CREATE) {
                m_handles.remove(path);  // a new file by that name: nothing of an earlier one holds
                batch.append({path, FileEvent::created | kind});
                // Watch first, then scan: whatever was written before the watch existed is still seen.
                if (isDirectory && m_options.recursive) watchAndScan(path, true, FileEvent::listed, batch);
            } else if (event->mask & IN_MOVED_FROM) {
                batch.append({path, FileEvent::renamed | kind});
                MovedAway moved{path, isDirectory, std::nullopt};
                if (!isDirectory && countHandles) {
                    if (const auto it = m_handles.constFind(path); it != m_handles.cend()) moved.handles = *it;
                    m_handles.remove(path);
                }
                if (isDirectory ? m_options.recursive : countHandles) movedAway[event->cookie] = moved;
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = movedAway.find(event->cookie);
                const bool fromTree = from != movedAway.end();
                if (!isDirectory && countHandles) {
                    movedIn(path, fromTree ? &from->second : nullptr, batch);
                } else {
                    batch.append({path, FileEvent::renamed | kind});
                }
                if (isDirectory && m_options.recursive) {
                    if (fromTree) {
                        renameWatches(from->second.path, path);
                        renameBelow(from->second.path, path);
                    } else {
                        watchAndScan(path, m_options.reportMovedIn, FileEvent::listed, batch);
                    }
                }
                if (fromTree) movedAway.erase(from);
            } else if (event->mask & IN_CLOSE_WRITE) {
                if (countHandles) countHandle(path, event->mask, batch);
                else batch.append({path, FileEvent::modified | FileEvent::isFile});
            } else if (event->mask & IN_DELETE) {
                m_handles.remove(path);
                batch.append({path, FileEvent::removed | kind});
            } else if ((event->mask & IN_MODIFY) && !isDirectory) {
                Handles& handles = m_handles[path];
                handles.writing = true;
                handles.changed = true;
                // Every write() raises one; the first until the file is let go is all a reader needs.
                if (!handles.announced) {
                    handles.announced = true;
                    batch.append({path, FileEvent::written | FileEvent::isFile});
                }
            }
        }
        // Moved out of the tree: folders' watches would report under stale paths, and what was
        // counted of any entry is no longer seen.
        for (const auto& [cookie, moved] : movedAway) {
            if (!moved.isDirectory) continue;
            removeWatches(moved.path);
            dropBelow(moved.path);
        }
    }

    // An open, or a close of either mode (reportWrites).
    void countHandle(const QString& path, uint32_t mask, QList<FileEvent>& batch) {
        if (mask & IN_OPEN) {
            ++m_handles[path].open;
            return;
        }
        const bool forWriting = (mask & IN_CLOSE_WRITE) != 0;
        auto it = m_handles.find(path);
        if (it == m_handles.end()) {
            // Opened before the stream saw it: a reader's close says nothing, a writer's is news.
            if (!forWriting) return;
            it = m_handles.insert(path, Handles{});
        }
        if (it->open > 0) --it->open;
        if (forWriting) {
            it->writing = false;
            it->changed = true;
        }
        if (it->writing) return;
        if (it->open > 0) {
            // Other handles may write yet: their next write is news again.
            if (forWriting) {
                it->announced = false;
                batch.append({path, FileEvent::writerClosed | FileEvent::isFile});
            }
            return;
        }
        if (it->changed) batch.append({path, FileEvent::modified | FileEvent::isFile});
        m_handles.erase(it);
    }

    // A file's new name in the tree (reportWrites): `from` is its old name in the tree, if any.
    void movedIn(const QString& path, const MovedAway* from, QList<FileEvent>& batch) {
        m_handles.remove(path);  // the file it replaced
        batch.append({path, FileEvent::renamed | FileEvent::isFile});
        if (!from || !from->handles) return;
        // Its writer, or the handles it waits for, go on under the new name, and it is let go there.
        Handles handles = *from->handles;
        if (handles.writing) {
            handles.announced = true;
            batch.append({path, FileEvent::written | FileEvent::isFile});
        } else if (handles.changed) {
            batch.append({path, FileEvent::writerClosed | FileEvent::isFile});
        }
        m_handles.insert(path, handles);
    }

    // The counts of files below a folder renamed inside the tree go with them.
    void renameBelow(const QString& from, const QString& to) {
        QHash<QString, Handles> moved;
        for (auto it = m_handles.begin(); it != m_handles.end();) {
            if (!isAtOrBelow(it.key(), from)) {
                ++it;
                continue;
            }
            moved.insert(to + it.key().mid(from.size()), *it);
            it = m_handles.erase(it);
        }
        m_handles.insert(moved);
    }

    void dropBelow(const QString& folder) {
        m_handles.removeIf([&](const auto& item) { return isAtOrBelow(item.key(), folder); });
    }

    int addWatch(const QString& folder) {
        int error = m_options.watchFault ? m_options.watchFault(folder) : 0;
        int wd = -1;
        if (error == 0) {
            wd = inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), watchMask(m_options, folder == m_root));
            if (wd < 0) error = errno;
        }
        if (error != 0) {
            // One report per spell of exhausted watches, not one per folder of a large tree.
            const bool repeat = error == ENOSPC && m_watchLimitReported;
            if (error == ENOSPC) m_watchLimitReported = true;
            if (!repeat && m_options.onError) m_options.onError(error, folder);
            return error;
        }
        m_watchLimitReported = false;
        m_paths[wd] = folder;
        return 0;
    }

    void watchAndScan(const QString& folder, bool report, unsigned extraFlags, QList<FileEvent>& batch) {
        const int error = addWatch(folder);
        if (error == ENOTDIR || error == ENOENT) return;  // gone or replaced meanwhile
        scanFolder(folder, report, extraFlags, batch);
    }

    // After an overflow: whatever is not in the baseline (by name and inode) is new. Opens and
    // closes were lost too: what was counted is dropped.
    void rescan(QList<FileEvent>& batch) {
        m_handles.clear();
        // Said first, for the watched folder itself: what was said of writers before is void.
        if (m_options.reportWrites) batch.append({m_root, FileEvent::rescanned | FileEvent::isDirectory});
        scanFolder(m_root, true, FileEvent::rescanned, batch);
    }

    void remember(const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0) m_seen.insert(path, info.st_ino);
    }

    // Records the entry in the baseline; false when a rescan met it there already.
    bool isNewToBaseline(const QString& path, ino_t inode, bool rescanning) {
        const auto seen = m_seen.constFind(path);
        const bool known = seen != m_seen.cend() && *seen == inode;
        if (!known) m_seen.insert(path, inode);
        return !(rescanning && known);
    }

    // Watches every sub-folder below `folder` (recursive streams); with `report`, every entry is
    // reported as created (in a rescan, only entries missing from the baseline).
    void scanFolder(const QString& folder, bool report, unsigned extraFlags, QList<FileEvent>& batch) {
        forEachEntry(folder, [&](const QString& path, const struct stat& info) {
            const bool isDirectory = S_ISDIR(info.st_mode);
            const bool isNew = isNewToBaseline(path, info.st_ino, (extraFlags & FileEvent::rescanned) != 0) &&
                               (!m_firstBaseline || !m_firstBaseline->contains(path));
            if (report && isNew) {
                batch.append({path, FileEvent::created | extraFlags |
                                        (isDirectory ? FileEvent::isDirectory : FileEvent::isFile)});
            }
            if (isDirectory && m_options.recursive) watchAndScan(path, report, extraFlags, batch);
            return !m_stopping;
        });
    }

    void renameWatches(const QString& from, const QString& to) {
        for (auto& [wd, path] : m_paths) {
            if (isAtOrBelow(path, from)) path = to + path.mid(from.size());
        }
    }

    void removeWatches(const QString& folder) {
        for (auto it = m_paths.begin(); it != m_paths.end();) {
            if (isAtOrBelow(it->second, folder)) {
                inotify_rm_watch(m_inotify, it->first);
                it = m_paths.erase(it);
            } else {
                ++it;
            }
        }
    }

    const QString m_root;
    const EventHandler m_handler;
    const Options m_options;
    int m_inotify = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_overflowRequested{false};
    bool m_watchLimitReported = false;
    // Every entry seen, by path: its inode. A rescan offers only what is not here.
    QHash<QString, ino_t> m_seen;
    QHash<QString, Handles> m_handles;  // files with handles open, or written and not let go (reportWrites)
    int m_rootWatch = -1;
    bool m_rootLost = false;
    std::optional<FolderIdentity> m_identity;
    std::optional<QSet<QString>> m_firstBaseline;  // while the first listing runs: Options::baseline
    QList<FileEvent> m_listed;                     // what it found missing from that, told first
    std::unordered_map<int, QString> m_paths;  // watch descriptor -> folder path
};

QString FileEventStream::watchedFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

std::optional<QSet<QString>> FileEventStream::list(const QString& folder, bool recursive) {
    QSet<QString> entries;
    if (!listInto(watchedFolder(folder), recursive, entries)) return std::nullopt;
    return entries;
}

FileEventStream::FileEventStream(const QString& folder, EventHandler handler, Options options)
    : m_folder(watchedFolder(folder)),
      m_handler(std::move(handler)),
      m_options(std::move(options)) {}

FileEventStream::FileEventStream(const QString& folder, EventHandler handler)
    : FileEventStream(folder, std::move(handler), Options{}) {}

FileEventStream::~FileEventStream() { stop(); }

int FileEventStream::start() {
    if (m_worker) return 0;
    const int error = watch();
    deliver();
    return error;
}

int FileEventStream::watch() {
    if (m_worker) return 0;
    QFileInfo info(m_folder);
    if (!info.exists()) return ENOENT;
    if (!info.isDir()) return ENOTDIR;
    auto worker = std::make_shared<Worker>(m_folder, m_handler, m_options);
    if (const int error = worker->open()) return error;
    m_identity = worker->identity();
    m_worker = std::move(worker);
    return 0;
}

void FileEventStream::deliver() {
    if (!m_worker || m_thread.joinable()) return;
    m_thread = std::thread([worker = m_worker] { worker->run(); });
}

void FileEventStream::stopSoon() {
    if (m_worker) m_worker->requestStop();
}

void FileEventStream::stop() {
    if (!m_worker) return;
    m_worker->requestStop();
    if (m_thread.joinable()) m_thread.join();
    m_worker.reset();
    m_identity.reset();
}

void FileEventStream::simulateOverflow() {
    if (m_worker) m_worker->requestOverflow();
}

bool FileEventStream::isRunning() const { return m_worker != nullptr; }

QString FileEventStream::folder() const { return m_folder; }

}  // namespace kestrune
