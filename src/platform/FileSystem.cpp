#include "platform/FileSystem.h"

#include "platform/FileSystemType.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace kestrune {

namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISLNK(mode)) return FileKind::link;
    return FileKind::other;
}

struct Walk {
    const std::function<bool(const WalkEntry&)>& visit;
    const FileSystem::WalkOptions& options;
    std::int64_t visited = 0;

    // False: stop the whole walk.
    bool folder(int folderFd, const QString& path, int depth) {
        DIR* dir = ::fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            return depth > 0;  // an unreadable sub-folder is skipped
        }
        std::vector<QByteArray> names;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (name[0] == '.' && !options.includeHidden) continue;
            names.emplace_back(name);
        }
        std::sort(names.begin(), names.end());
        bool go = true;
        for (const QByteArray& name : names) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (++visited > options.maxEntries) {
                go = false;
                break;
            }
            WalkEntry entry;
            entry.name = QFile::decodeName(name);
            entry.path = path + u'/' + entry.name;
            entry.kind = kindOf(info.st_mode);
            entry.size = static_cast<std::int64_t>(info.st_size);
            entry.depth = depth;
            if (!visit(entry)) {
                go = false;
                break;
            }
            if (entry.kind == FileKind::directory && options.recursive) {
                // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
                const int child = ::openat(::dirfd(dir), name.constData(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0 && !folder(child, entry.path, depth + 1)) {
                    go = false;
                    break;
                }
            }
        }
        ::closedir(dir);
        return go;
    }
};

}  // namespace

namespace {

// fusefat loses what a folder holds when it renames it (the folder arrives empty), and a file it
// renames over the claim of its new name takes the claim's time.
constexpr char kFolderEmptyingDriver[] = "fuse.fusefat";

std::function<void(const QByteArray&)> g_afterNameClaim;

void nameClaimed(const QByteArray& claim) {
    if (g_afterNameClaim) g_afterNameClaim(claim);
}

// Where the file system has no rename flags (FUSE FAT and exFAT say EINVAL), a hard link claims
// the name; where links are refused too, the name is claimed with an exclusive create (a folder
// for a folder), and the rename then replaces only that claim. `beforeClaim` runs before a claim
// is made, so that a cut between claim and rename can be finished later.
int renameEntryNoReplace(const QByteArray& f, const QByteArray& t, const std::function<void()>& beforeClaim = {}) {
    if (::syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat source {};
    if (::lstat(f.constData(), &source) != 0) return errno;
    if (!S_ISDIR(source.st_mode)) {
        if (::link(f.constData(), t.constData()) == 0) {
            ::unlink(f.constData());
            return 0;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) return errno;
    }
    if (beforeClaim) beforeClaim();
    struct stat claim {};
    if (S_ISDIR(source.st_mode)) {
        if (::mkdir(t.constData(), 0700) != 0 || ::lstat(t.constData(), &claim) != 0) return errno;
    } else {
        const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        ::fstat(fd, &claim);
        ::close(fd);
    }
    nameClaimed(t);
    if (::rename(f.constData(), t.constData()) == 0) return 0;
    const int error = errno;
    // Only the claim goes, and only while it is still the empty entry made above.
    struct stat now {};
    if (::lstat(t.constData(), &now) == 0 && now.st_ino == claim.st_ino && now.st_dev == claim.st_dev) {
        if (S_ISDIR(now.st_mode)) ::rmdir(t.constData());
        else if (now.st_size == 0) ::unlink(t.constData());
    }
    return error == ENOTEMPTY ? EEXIST : error;  // a claimed folder filled meanwhile: the name is taken
}

int moveEntryByEntries(const QByteArray& from, const QByteArray& to);

// A folder moved without renaming it: its new folder is made exclusively (a folder of that name
// is never entered or replaced), what it holds is moved in, and the emptied folder goes last. A
// failure moves back what was moved and removes the new folder, so the folder stays whole.
int moveFolderByEntries(const QByteArray& from, const QByteArray& to, const std::function<void()>& beforeClaim = {}) {
    struct stat source {};
    if (::lstat(from.constData(), &source) != 0) return errno;
    if (beforeClaim) beforeClaim();
    if (::mkdir(to.constData(), source.st_mode & 07777) != 0) return errno;
    nameClaimed(to);
    std::vector<QByteArray> names;
    if (DIR* dir = ::opendir(from.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
    } else {
        const int error = errno;
        ::rmdir(to.constData());
        return error;
    }
    std::vector<QByteArray> moved;
    int error = 0;
    for (const QByteArray& name : names) {
        if ((error = moveEntryByEntries(from + '/' + name, to + '/' + name))) break;
        moved.push_back(name);
    }
    if (!error && ::rmdir(from.constData()) != 0) error = errno;
    if (!error) return 0;
    for (const QByteArray& name : moved) moveEntryByEntries(to + '/' + name, from + '/' + name);
    ::rmdir(to.constData());
    return error;
}

int moveEntryByEntries(const QByteArray& from, const QByteArray& to) {
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? moveFolderByEntries(from, to) : renameEntryNoReplace(from, to);
}

std::optional<std::vector<QByteArray>> entriesOf(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// What stands at `t` is the claim a cut rename left for `f`: an empty file for anything but a
// folder; for a folder, a folder (the entries moved into it so far, on a disk that moves folders
// by their entries).
bool isClaimFor(const struct stat& f, const struct stat& t) {
    if (S_ISDIR(f.st_mode)) return S_ISDIR(t.st_mode);
    return S_ISREG(t.st_mode) && t.st_size == 0;
}

// Puts the rest of `f` at `t`, entry by entry where a folder was being moved so.
int finishClaimed(const QByteArray& f, const QByteArray& t) {
    struct stat source {}, claim {};
    if (::lstat(f.constData(), &source) != 0) return errno;
    if (::lstat(t.constData(), &claim) != 0) return errno == ENOENT ? moveEntryByEntries(f, t) : errno;
    if (!isClaimFor(source, claim)) return EEXIST;
    if (!S_ISDIR(source.st_mode)) return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
    const auto names = entriesOf(f);
    if (!names) return errno;
    for (const QByteArray& name : *names)
        if (const int error = finishClaimed(f + '/' + name, t + '/' + name)) return error;
    return ::rmdir(f.constData()) == 0 ? 0 : errno;
}

}  // namespace

// Never replaces what lies at `to`. A folder on a disk whose driver empties renamed folders is
// moved by what it holds instead.
int FileSystem::renameNoReplace(const QString& from, const QString& to, const std::function<void()>& beforeClaim) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (movesFoldersByEntries(from)) return moveFolderByEntries(f, t, beforeClaim);
    return renameEntryNoReplace(f, t, beforeClaim);
}

bool FileSystem::holdsNameClaim(const QString& from, const QString& to) {
    struct stat source {}, claim {};
    return ::lstat(QFile::encodeName(from).constData(), &source) == 0 &&
           ::lstat(QFile::encodeName(to).constData(), &claim) == 0 && isClaimFor(source, claim);
}

int FileSystem::finishRenameNoReplace(const QString& from, const QString& to) {
    if (!holdsNameClaim(from, to)) return EEXIST;
    return finishClaimed(QFile::encodeName(from), QFile::encodeName(to));
}

void FileSystem::setAfterNameClaimForTesting(std::function<void(const QByteArray& claim)> hook) {
    g_afterNameClaim = std::move(hook);
}

bool FileSystem::movesFoldersByEntries(const QString& folder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) && renamesRemake(folder);
}

bool FileSystem::renamesRemake(const QString& path) {
    return FileSystemType::driverOf(path) == QLatin1String(kFolderEmptyingDriver);
}

bool FileSystem::isLastingError(int error) {
    switch (error) {
    case EPERM: case EACCES: case EINVAL: case ENOTSUP: case ENOSYS: case EXDEV: case EROFS:
    case ENAMETOOLONG: case ENOTDIR: case EISDIR: case ELOOP: case ENOSPC: case EDQUOT: case EFBIG:
        return true;
    default:
        return false;
    }
}

int FileSystem::makePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/') continue;
        const QByteArray part = bytes.left(i);
        if (::mkdir(part.constData(), 0777) == 0) continue;  // the umask decides, as for the user's own
        if (errno != EEXIST) return errno;
        struct stat st {};
        if (::stat(part.constData(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

int FileSystem::makePathBelow(const QString& root, const QString& path, bool lastIsNew, QStringList* made) {
    const QString cleanRoot = QDir::cleanPath(root);
    const QString relative = QDir(cleanRoot).relativeFilePath(QDir::cleanPath(path));
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) return EINVAL;
    QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    int fd = ::open(QFile::encodeName(cleanRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (lastIsNew && parts.isEmpty()) {  // the root itself
        ::close(fd);
        return EEXIST;
    }
    QString reached = cleanRoot;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        reached = reached == u"/" ? reached + parts[i] : reached + u'/' + parts[i];
        if (::mkdirat(fd, name.constData(), 0777) == 0) {
            if (made) made->append(reached);
        } else if (errno != EEXIST || (lastIsNew && i == parts.size() - 1)) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        if (next < 0) return error;
        fd = next;
    }
    ::close(fd);
    return 0;
}

void FileSystem::removeMadeFolders(const QStringList& made) {
    for (auto it = made.crbegin(); it != made.crend(); ++it) ::rmdir(QFile::encodeName(*it).constData());
}

int FileSystem::exchange(const QString& a, const QString& b) {
    const QByteArray x = QFile::encodeName(a);
    const QByteArray y = QFile::encodeName(b);
    if (::syscall(SYS_renameat2, AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}

FileStatus FileSystem::status(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {kindOf(info.st_mode), static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_dev)};
}

// The mount's own id where the kernel gives one that is never reused: a disk mounted again, or
// another one in its place, can get the old device number back.
std::optional<std::uint64_t> FileSystem::deviceOf(const QString& path) {
    constexpr unsigned kUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE, Linux 6.8
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BASIC_STATS | kUniqueMountId, &info) != 0)
        return std::nullopt;
    if (info.stx_mask & kUniqueMountId) return static_cast<std::uint64_t>(info.stx_mnt_id);
    return static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
}

bool FileSystem::isMountPoint(const QString& path) {
    constexpr unsigned kMountId = 0x1000;  // STATX_MNT_ID: a bind mount of the same disk has its own
    const QByteArray entry = QFile::encodeName(QDir::cleanPath(path));
    const qsizetype slash = entry.lastIndexOf('/');
    if (slash < 0 || entry == "/") return false;
    const QByteArray parent = slash == 0 ? QByteArray("/") : entry.left(slash);
    struct statx here {};
    struct statx above {};
    if (::statx(AT_FDCWD, entry.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | kMountId, &here) != 0 ||
        ::statx(AT_FDCWD, parent.constData(), 0, STATX_BASIC_STATS | kMountId, &above) != 0)
        return false;
    if ((here.stx_mask & kMountId) && (above.stx_mask & kMountId)) return here.stx_mnt_id != above.stx_mnt_id;
    return here.stx_dev_major != above.stx_dev_major || here.stx_dev_minor != above.stx_dev_minor;
}

int FileSystem::openRegularFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FileWriters FileSystem::writers(const QString& path) {
    // A writer that opens the file while the lease is held makes the kernel signal its holder;
    // SIGIO would end the program. A handler, not SIG_IGN, so that child processes keep the default.
    static std::once_flag absorbLeaseBreaks;
    std::call_once(absorbLeaseBreaks, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        struct sigaction absorb {};
        absorb.sa_handler = [](int) {};
        sigemptyset(&absorb.sa_mask);
        absorb.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &absorb, nullptr);
    });
    const int fd = openRegularFile(path);
    if (fd < 0) return FileWriters::unknown;
    FileWriters answer = FileWriters::unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        answer = FileWriters::none;
    } else if (errno == EAGAIN) {
        answer = FileWriters::writing;
    }
    ::close(fd);
    return answer;
}

bool FileSystem::walk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit,
                      const WalkOptions& options) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Walk walk{visit, options};
    return walk.folder(fd, folder, 0);
}

}  // namespace kestrune
