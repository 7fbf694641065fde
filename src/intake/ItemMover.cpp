#include "intake/ItemMover.h"

#include "core/CopiedSource.h"
#include "core/FileNames.h"
#include "core/PathChecks.h"
#include "core/StagedWrite.h"
#include "core/StagedWriteJournal.h"
#include "core/UnfinishedMoves.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"
#include "platform/Sha256.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

std::atomic<int> g_failAfterFiles{-1};
QMutex g_midCopyMutex;
std::function<void()> g_midCopy;

// How many numbered names an entry whose name met another's may try.
constexpr int kMaxEntryNumber = 10000;

struct CopyRun {
    int failAfterFiles = -1;
    std::function<void()> midCopy;
    int files = 0;
    // The destination's disk: a folder's entries take names it can hold ("Mix: Final.wav" lands
    // as "Mix_ Final.wav" on exFAT), as a download's own name does.
    FileSystemKind disk = FileSystemKind::posix;
    CopiedSource* read = nullptr;
};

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

// Copies until the end of `in`; `limit` (>= 0) stops early, for the test hook. The bytes pass
// through `digest` as they are written, so that what stands under the copy's name can be judged
// by what it holds (CopiedSource::matchesCopy).
int copyData(int in, int out, std::int64_t limit, std::int64_t& copied, Sha256& digest) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        size_t chunk = buffer.size();
        if (limit >= 0) {
            if (copied >= limit) return 0;
            chunk = static_cast<size_t>(std::min<std::int64_t>(chunk, limit - copied));
        }
        const ssize_t n = ::read(in, buffer.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (const int error = writeAll(out, buffer.data(), n)) return error;
        // The disk starts writing this chunk while the next is read and hashed, so that the flush
        // before the rename waits only for the tail. A disk that cannot start it early (FUSE) is
        // flushed as a whole then.
        ::sync_file_range(out, copied, n, SYNC_FILE_RANGE_WRITE);
        digest.update(buffer.data(), static_cast<size_t>(n));
        copied += n;
    }
}

// Fills `out` with the file `from` and gives it the source's mode and times; what was read is noted
// under `relative`.
int copyFileInto(const QByteArray& from, int out, const QByteArray& relative, CopyRun& run) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    struct stat info {};
    const int statError = ::fstat(in, &info) == 0 ? 0 : errno;
    if (statError || !S_ISREG(info.st_mode)) {
        ::close(in);
        return statError ? statError : EINVAL;
    }
    const bool injected = run.failAfterFiles >= 0 && run.files == run.failAfterFiles;
    std::int64_t copied = 0;
    Sha256 digest;
    const bool pausing = run.midCopy && run.files == 0;
    int error = copyData(in, out, injected || pausing ? info.st_size / 2 : -1, copied, digest);
    if (!error && injected) error = EIO;
    if (!error && pausing) {
        std::exchange(run.midCopy, {})();
        error = copyData(in, out, -1, copied, digest);
    }
    struct stat written {};
    if (!error && (::fstat(out, &written) != 0 || written.st_size != info.st_size || copied != info.st_size))
        error = EIO;  // the source changed while it was read, or the copy came out short
    if (!error) {
        ::fchmod(out, info.st_mode & 07777);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out, times);
        run.read->note(relative, info, digest.hex());
        ++run.files;
    }
    ::close(in);
    return error;
}

int readLink(const QByteArray& path, QByteArray& text) {
    text = QByteArray(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), text.data(), static_cast<size_t>(text.size()));
    if (length < 0) return errno;
    if (length >= text.size()) return ENAMETOOLONG;
    text.truncate(length);
    return 0;
}

// Makes an entry of a folder's copy under the name the disk holds, numbered ("kick_2.wav") where
// an entry made before met that name: one differing only in case on a disk that ignores case, or
// one mapped to the same name ("Hat: open.wav" and "Hat? open.wav" on exFAT).
int makeEntry(const QByteArray& folder, const char* name, FileSystemKind disk,
              const std::function<int(const QByteArray&)>& make, QByteArray& made) {
    QString onDisk = QFile::decodeName(name);
    if (disk != FileSystemKind::posix) onDisk = PathChecks::nameOnDisk(onDisk, disk);
    for (int n = 1; n <= kMaxEntryNumber; ++n) {
        const QByteArray path = folder + '/' + QFile::encodeName(n == 1 ? onDisk : numberedName(onDisk, n));
        const int error = make(path);
        if (error == 0) {
            made = path;
            return 0;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int copyTree(const QByteArray& from, const QByteArray& to, const QByteArray& relative, CopyRun& run);

// Copies `from` into the folder `into` under its name `name` as the disk holds it.
int copyEntry(const QByteArray& from, const QByteArray& into, const char* name, const QByteArray& relative, CopyRun& run) {
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) return errno;
    QByteArray made;
    if (S_ISREG(info.st_mode)) {
        int out = -1;
        const auto create = [&out](const QByteArray& path) {
            out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return out < 0 ? errno : 0;
        };
        if (const int error = makeEntry(into, name, run.disk, create, made)) return error;
        int error = copyFileInto(from, out, relative, run);
        if (::close(out) != 0 && !error) error = errno;
        return error;
    }
    if (S_ISLNK(info.st_mode)) {
        QByteArray text;
        if (const int error = readLink(from, text)) return error;
        const auto link = [&text](const QByteArray& path) { return ::symlink(text.constData(), path.constData()) == 0 ? 0 : errno; };
        if (const int error = makeEntry(into, name, run.disk, link, made)) return error;
        run.read->note(relative, info);
        return 0;
    }
    // Pipes, sockets and devices are no media; refusing keeps the source whole.
    if (!S_ISDIR(info.st_mode)) return EOPNOTSUPP;
    const auto folder = [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0 ? 0 : errno; };
    if (const int error = makeEntry(into, name, run.disk, folder, made)) return error;
    if (const int error = copyTree(from, made, relative, run)) return error;
    ::chmod(made.constData(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, made.constData(), times, AT_SYMLINK_NOFOLLOW);
    run.read->note(relative, info);
    return 0;
}

// Entries in name order, so that of two names that meet the same one keeps its name every time.
int copyTree(const QByteArray& from, const QByteArray& to, const QByteArray& relative, CopyRun& run) {
    DIR* dir = ::opendir(from.constData());
    if (!dir) return errno;
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.emplace_back(name);
        errno = 0;
    }
    const int listError = errno;
    ::closedir(dir);
    if (listError) return listError;
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QByteArray below = relative.isEmpty() ? name : relative + '/' + name;
        if (const int error = copyEntry(from + '/' + name, to, name.constData(), below, run)) return error;
    }
    return 0;
}

// Copies `from` (as lstat saw it: `info`) beside `to` and puts the copy there, in the place of
// what lies there when `replacing`; then removes the source if it still is what was copied.
int moveAcross(const QString& from, const QString& to, const struct stat& info, bool replacing, const QByteArray& note,
               const QUuid& key, const std::function<void()>& beforeNaming, bool* sourceStayed) {
    const QByteArray source = QFile::encodeName(from);
    CopiedSource read(from);
    CopyRun run;
    run.failAfterFiles = g_failAfterFiles.exchange(-1);
    {
        QMutexLocker lock(&g_midCopyMutex);
        run.midCopy = std::exchange(g_midCopy, {});
    }
    run.disk = FileSystemType::of(QFileInfo(to).path());
    run.read = &read;

    QByteArray linkText;
    StagedWrite::Kind kind = StagedWrite::Kind::file;
    if (S_ISDIR(info.st_mode)) kind = StagedWrite::Kind::folder;
    if (S_ISLNK(info.st_mode)) {
        kind = StagedWrite::Kind::link;
        if (const int error = readLink(source, linkText)) return error;
    }
    QUuid unfinished;
    {
        StagedWrite staged(to, kind, linkText);
        if (staged.error()) return staged.error();
        int error = 0;
        switch (kind) {
        case StagedWrite::Kind::file: error = copyFileInto(source, staged.descriptor(), {}, run); break;
        case StagedWrite::Kind::link: read.note({}, info); break;
        case StagedWrite::Kind::folder:
            error = copyTree(source, staged.path(), {}, run);
            if (!error) {
                ::chmod(staged.path().constData(), info.st_mode & 07777);
                const struct timespec times[2] = {info.st_atim, info.st_mtim};
                ::utimensat(AT_FDCWD, staged.path().constData(), times, 0);
                read.note({}, info);
            }
            break;
        }
        if (error) return error;
        // From here a cut is finished at the next start: the copy in place, the source gone.
        unfinished = UnfinishedMoves::begin(read, staged.path(), to, note, key);
        if (beforeNaming) beforeNaming();
        if ((error = replacing ? staged.replace(to) : staged.commit(to))) {
            UnfinishedMoves::end(unfinished);
            return error;
        }
    }  // the copy's temporary has ended, before anything else is begun
    // The copy is in place: a source that stays is no loss. One changed meanwhile is another
    // download; one that could not be claimed (its disk read-only, its folder away: a link that
    // flapped) is this one, left behind, and the caller says so.
    const int removal = read.remove();
    if (sourceStayed)
        *sourceStayed = removal != 0 && removal != ESTALE && (removal != ENOENT || !QFileInfo(QFileInfo(from).path()).isDir());
    if (key.isNull()) UnfinishedMoves::end(unfinished);
    return 0;
}

// Runs `rename`, which puts the item at `staged` (the source `from` as lstat saw it: `info`, or
// where it went first) at `to` within one disk; with a key, in the journal from before the rename
// until its record is written.
int renameJournaled(const QString& from, const QByteArray& staged, const QString& to, const struct stat& info,
                    const QByteArray& note, const QUuid& key, const std::function<void()>& beforeNaming,
                    const std::function<int()>& rename) {
    if (key.isNull()) {
        if (beforeNaming) beforeNaming();
        return rename();
    }
    CopiedSource read(from);
    read.note({}, info);
    const QUuid unfinished = UnfinishedMoves::begin(read, staged, to, note, key);
    if (beforeNaming) beforeNaming();
    const int error = rename();
    if (error) UnfinishedMoves::end(unfinished);
    return error;
}

bool onOneDisk(const struct stat& info, const QString& to) {
    struct stat folder {};
    return ::stat(QFile::encodeName(QFileInfo(to).path()).constData(), &folder) == 0 && folder.st_dev == info.st_dev;
}

}  // namespace

int ItemMover::replace(const QString& from, const QString& to, const QByteArray& note, const QUuid& key,
                       const std::function<void()>& beforeNaming, bool* sourceStayed) {
    if (sourceStayed) *sourceStayed = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return errno;
    struct stat existing {};
    if (::lstat(target.constData(), &existing) != 0) return move(from, to, note, key, beforeNaming, sourceStayed);
    if (info.st_dev == existing.st_dev && info.st_ino == existing.st_ino) return EINVAL;

    // On one disk the source itself goes beside the old item, under a claim that a sweep would put
    // back were the program cut off, and is swapped in.
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    const QByteArray claim = StagedWriteJournal::freshName(to, StagedWriteJournal::Kind::claim);
    if (beforeNaming) beforeNaming();  // the source leaves its name here already
    if (const int error = journal.begin(claim, to)) return error;
    int error = FileSystem::renameNoReplace(from, QFile::decodeName(claim));
    if (error) {
        journal.end(claim);
        return error == EXDEV ? moveAcross(from, to, info, true, note, key, beforeNaming, sourceStayed) : error;
    }
    error = renameJournaled(from, claim, to, info, note, key, beforeNaming, [&] { return StagedWrite::swapIn(claim, to); });
    if (error) {
        journal.end(claim, FileSystem::renameNoReplace(QFile::decodeName(claim), from) != 0);
        return error;
    }
    journal.discard(claim);  // the old item, or nothing where it went aside and was removed there
    return 0;
}

int ItemMover::move(const QString& from, const QString& to, const QByteArray& note, const QUuid& key,
                    const std::function<void()>& beforeNaming, bool* sourceStayed) {
    if (sourceStayed) *sourceStayed = false;
    const QByteArray source = QFile::encodeName(from);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return errno;
    const auto rename = [&] { return FileSystem::renameNoReplace(from, to); };
    // Across disks the rename fails at once; the copy's own renaming into place waits instead.
    const int error = onOneDisk(info, to) ? renameJournaled(from, source, to, info, note, key, beforeNaming, rename) : rename();
    if (error != EXDEV) return error;
    // A taken name fails at once rather than after a long copy; the rename into place still decides.
    struct stat existing {};
    if (::lstat(QFile::encodeName(to).constData(), &existing) == 0) return EEXIST;
    return moveAcross(from, to, info, false, note, key, beforeNaming, sourceStayed);
}

void ItemMover::setCopyFailureForTesting(int files) { g_failAfterFiles = files; }

void ItemMover::setMidCopyForTesting(std::function<void()> hook) {
    QMutexLocker lock(&g_midCopyMutex);
    g_midCopy = std::move(hook);
}

}  // namespace kestrune
