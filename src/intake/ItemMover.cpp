#include "intake/ItemMover.h"
#include "core/FileNames.h"
#include "core/PathChecks.h"

#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

std::atomic<int> g_failAfterFiles{-1};

constexpr const char* kTemporarySuffix = ".kestrune-XXXXXX";

struct CopyRun {
    int failAfterFiles = -1;
    int files = 0;
    // The destination's disk: a folder's entries take names it can hold ("Mix: Final.wav" lands
    // as "Mix_ Final.wav" on exFAT), as a download's own name does.
    FileSystemKind disk = FileSystemKind::posix;
};

CopyRun copyRunTo(const QByteArray& target) {
    CopyRun run;
    run.failAfterFiles = g_failAfterFiles.exchange(-1);
    run.disk = FileSystemType::of(QFileInfo(QFile::decodeName(target)).path());
    return run;
}

QByteArray entryNameOnDisk(const char* name, FileSystemKind disk) {
    if (disk == FileSystemKind::posix) return name;
    return QFile::encodeName(PathChecks::nameOnDisk(QFile::decodeName(name), disk));
}

// What a tree holds; a copy is complete when its tree holds the same as the source.
struct TreeSummary {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    bool readable = true;
    bool operator==(const TreeSummary&) const = default;
};

QByteArray child(const QByteArray& folder, const char* name) { return folder + '/' + name; }

void summarize(const QByteArray& folder, TreeSummary& summary) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        summary.readable = false;
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const QByteArray path = child(folder, name);
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            summary.readable = false;
            continue;
        }
        ++summary.entries;
        if (S_ISREG(info.st_mode)) summary.bytes += info.st_size;
        if (S_ISDIR(info.st_mode)) summarize(path, summary);
    }
    ::closedir(dir);
}

TreeSummary summarize(const QByteArray& folder) {
    TreeSummary summary;
    summarize(folder, summary);
    return summary;
}

int writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Copies until the end of `in`; `limit` (>= 0) stops early, for the test hook.
int copyData(int in, int out, std::int64_t limit, std::int64_t& copied) {
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        size_t chunk = 1 << 20;
        if (limit >= 0) {
            if (copied >= limit) return 0;
            chunk = static_cast<size_t>(std::min<std::int64_t>(chunk, limit - copied));
        }
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n > 0) {
                copied += n;
                continue;
            }
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            kernelCopy = false;  // file systems or kernels that cannot: plain reads and writes
            buffer.resize(1 << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), std::min(chunk, buffer.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (const int error = writeAll(out, buffer.data(), n)) return error;
        copied += n;
    }
}

// Creates `to` exclusively and fills it; on failure removes what it created.
int copyFile(const QByteArray& from, const QByteArray& to, CopyRun& run) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    struct stat info {};
    const int statError = ::fstat(in, &info) == 0 ? 0 : errno;
    if (statError || !S_ISREG(info.st_mode)) {
        ::close(in);
        return statError ? statError : EINVAL;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }

    const bool injected = run.failAfterFiles >= 0 && run.files == run.failAfterFiles;
    std::int64_t copied = 0;
    int error = copyData(in, out, injected ? info.st_size / 2 : -1, copied);
    if (!error && injected) error = EIO;
    struct stat written {};
    if (!error && (::fstat(out, &written) != 0 || written.st_size != info.st_size || copied != info.st_size))
        error = EIO;  // the source changed while it was read, or the copy came out short
    if (!error) {
        ::fchmod(out, info.st_mode & 07777);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && !error) error = errno;
    ::close(in);
    if (error) {
        ::unlink(to.constData());
        return error;
    }
    ++run.files;
    return 0;
}

int copyLink(const QByteArray& from, const QByteArray& to) {
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
    if (length < 0) return errno;
    if (length >= target.size()) return ENAMETOOLONG;
    target.truncate(length);
    if (::symlink(target.constData(), to.constData()) != 0) return errno;
    return 0;
}

int copyTree(const QByteArray& from, const QByteArray& to, CopyRun& run);

int copyEntry(const QByteArray& from, const QByteArray& to, CopyRun& run) {
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) return errno;
    if (S_ISREG(info.st_mode)) return copyFile(from, to, run);
    if (S_ISLNK(info.st_mode)) return copyLink(from, to);
    // Pipes, sockets and devices are no media; refusing keeps the source whole.
    if (!S_ISDIR(info.st_mode)) return EOPNOTSUPP;
    if (::mkdir(to.constData(), 0700) != 0) return errno;
    if (const int error = copyTree(from, to, run)) return error;
    ::chmod(to.constData(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int copyTree(const QByteArray& from, const QByteArray& to, CopyRun& run) {
    DIR* dir = ::opendir(from.constData());
    if (!dir) return errno;
    int error = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        error = copyEntry(child(from, name), to + '/' + entryNameOnDisk(name, run.disk), run);
        if (error) break;
        errno = 0;
    }
    if (!error && errno) error = errno;
    ::closedir(dir);
    return error;
}

void removeTree(const QByteArray& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
}

// Flushes the file system of the folder holding `path`, so that a copy is on disk before its
// source goes.
int flushFileSystemOf(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return errno;
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int moveFileAcross(const QByteArray& from, const QByteArray& to, bool isLink, CopyRun& run) {
    const int error = isLink ? copyLink(from, to) : copyFile(from, to, run);
    if (error) return error;
    if (const int flushError = flushFileSystemOf(to)) {
        ::unlink(to.constData());
        return flushError;
    }
    ::unlink(from.constData());  // the copy is complete: a source that stays is only clutter
    return 0;
}

int moveFolderAcross(const QByteArray& from, const QByteArray& to, CopyRun& run) {
    const QFileInfo target(QFile::decodeName(to));
    QByteArray temporary =
        QFile::encodeName(target.path() + u'/' + temporaryName(u'.' + target.fileName(), QLatin1String(kTemporarySuffix)));
    if (!::mkdtemp(temporary.data())) return errno;

    struct stat info {};
    int error = ::lstat(from.constData(), &info) == 0 ? 0 : errno;
    if (!error) error = copyTree(from, temporary, run);
    if (!error) {
        const TreeSummary source = summarize(from);
        if (!source.readable || source != summarize(temporary)) error = EIO;
    }
    if (!error) {
        ::chmod(temporary.constData(), info.st_mode & 07777);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, temporary.constData(), times, 0);
        error = flushFileSystemOf(temporary);
    }
    if (!error) error = FileSystem::renameNoReplace(QFile::decodeName(temporary), QFile::decodeName(to));
    if (error) {
        removeTree(temporary);
        return error;
    }
    removeTree(from);
    return 0;
}

// A free hidden name beside `to`: ".name.kestrune-XXXXXX".
QByteArray hiddenSibling(const QByteArray& to) {
    const QFileInfo target(QFile::decodeName(to));
    for (;;) {
        QByteArray name =
            QFile::encodeName(target.path() + u'/' + temporaryName(u'.' + target.fileName(), QLatin1String(kTemporarySuffix)));
        // mkdtemp picks and claims a free name; the claim is given back for the item to take.
        if (!::mkdtemp(name.data())) return {};
        ::rmdir(name.constData());
        struct stat taken {};
        if (::lstat(name.constData(), &taken) != 0) return name;
    }
}

// Takes the old item out of the way when the file system cannot swap: aside, then the new one in,
// the old one back when that fails.
int swapByRenames(const QByteArray& staged, const QByteArray& to) {
    const QByteArray aside = hiddenSibling(to);
    if (aside.isEmpty()) return errno ? errno : EIO;
    // Through the one rename that keeps a folder whole on every disk.
    if (const int error = FileSystem::renameNoReplace(QFile::decodeName(to), QFile::decodeName(aside))) return error;
    if (const int error = FileSystem::renameNoReplace(QFile::decodeName(staged), QFile::decodeName(to))) {
        FileSystem::renameNoReplace(QFile::decodeName(aside), QFile::decodeName(to));
        return error;
    }
    removeTree(aside);
    return 0;
}

bool cannotSwap(int error) { return error == ENOTSUP || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

int ItemMover::replace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return errno;
    struct stat existing {};
    if (::lstat(target.constData(), &existing) != 0) return move(from, to);
    if (info.st_dev == existing.st_dev && info.st_ino == existing.st_ino) return EINVAL;
    const bool isFolder = S_ISDIR(info.st_mode);

    const QByteArray staged = hiddenSibling(target);
    if (staged.isEmpty()) return errno ? errno : EIO;
    bool copied = false;
    int error = FileSystem::renameNoReplace(from, QFile::decodeName(staged));
    if (error == EXDEV) {
        CopyRun run = copyRunTo(target);
        if (isFolder) {
            if (::mkdir(staged.constData(), 0700) != 0) return errno;
            error = copyTree(source, staged, run);
            if (!error) {
                const TreeSummary summary = summarize(source);
                if (!summary.readable || summary != summarize(staged)) error = EIO;
            }
            if (!error) ::chmod(staged.constData(), info.st_mode & 07777);
        } else {
            error = S_ISLNK(info.st_mode) ? copyLink(source, staged) : copyFile(source, staged, run);
        }
        if (!error) error = flushFileSystemOf(staged);
        if (error) {
            removeTree(staged);
            return error;
        }
        copied = true;
    } else if (error) {
        return error;
    }

    // Puts things back as they were: the source where it came from, no hidden copy left.
    auto undo = [&] {
        if (copied) removeTree(staged);
        else FileSystem::renameNoReplace(QFile::decodeName(staged), from);
    };
    error = FileSystem::exchange(QFile::decodeName(staged), to);
    if (error == 0) {
        removeTree(staged);  // now the old item
    } else if (cannotSwap(error)) {
        if ((error = swapByRenames(staged, target))) {
            undo();
            return error;
        }
    } else {
        undo();
        return error;
    }
    if (copied) removeTree(source);
    return 0;
}

int ItemMover::move(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return errno;
    const bool isFolder = S_ISDIR(info.st_mode);

    const int error = FileSystem::renameNoReplace(from, to);
    if (error != EXDEV) return error;

    // A taken name fails at once rather than after a long copy; the exclusive creation still decides.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0) return EEXIST;
    CopyRun run = copyRunTo(target);
    if (isFolder) return moveFolderAcross(source, target, run);
    return moveFileAcross(source, target, S_ISLNK(info.st_mode), run);
}

void ItemMover::setCopyFailureForTesting(int files) { g_failAfterFiles = files; }

}  // namespace kestrune
