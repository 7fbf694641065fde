/*
 * Saves a file by filling a hidden temporary beside it and renaming that into place, so the target
 * name shows either the old content or the complete new one. write and writeNew share this path
 * and differ only in the final rename. The other functions move a file aside under a free name and
 * clear temporaries left behind. A process-wide test limit applies to each run of the write loop.
 */
#include "platform/AtomicFile.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {
std::atomic<qint64> g_failAfterBytes{-1};

// The limit counts from zero in each call. With a limit of 10 and 25 bytes to write, the first
// chunk is cut to 10, the next comes to 0 and the call fails with ENOSPC. Data that fits the limit
// is written normally.
bool writeAll(int fd, const char* data, qint64 size) {
    const qint64 limit = g_failAfterBytes.load();
    qint64 written = 0;
    while (written < size) {
        qint64 chunk = size - written;
        if (limit >= 0 && written + chunk > limit) {
            chunk = limit - written;
            if (chunk <= 0) {
                errno = ENOSPC;
                return false;
            }
        }
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(chunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += n;
    }
    return true;
}

}  // namespace

int AtomicFile::writeBytes(int fd, const QByteArray& bytes) {
    return writeAll(fd, bytes.constData(), bytes.size()) ? 0 : errno;
}

namespace {

std::optional<AtomicFileError> writeThroughTemporary(const QString& path, const QByteArray& bytes, bool replace,
                                                     int* errorCode) {
    const auto fail = [errorCode](AtomicFileError error, int code) {
        if (errorCode) *errorCode = code;
        return error;
    };
    const QByteArray target = QFile::encodeName(path);
    QByteArray pattern = AtomicFile::hiddenName(path, ".tmp-XXXXXX");
    // mkostemp puts the name it chose into pattern, which the later rename and unlink rely on. It
    // creates the file for the owner alone; fchmod then opens it for reading by others.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(AtomicFileError::cannotCreateTemporary, errno);
    ::fchmod(fd, 0644);
    // The flush must come before the rename, or a crash could leave the target name on data that
    // never reached the disk.
    const bool written = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    // Saved at once, since close and unlink may change errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(pattern.constData());
        return fail(AtomicFileError::writeFailed, writeError);
    }
    const int renameError = replace ? (::rename(pattern.constData(), target.constData()) == 0 ? 0 : errno)
                                    : FileSystem::renameNoReplace(QFile::decodeName(pattern), path);
    if (renameError != 0) {
        ::unlink(pattern.constData());
        return fail(AtomicFileError::renameFailed, renameError);
    }
    return std::nullopt;
}

}  // namespace

std::optional<AtomicFileError> AtomicFile::write(const QString& path, const QByteArray& bytes, int* errorCode) {
    return writeThroughTemporary(path, bytes, true, errorCode);
}

std::optional<AtomicFileError> AtomicFile::writeNew(const QString& path, const QByteArray& bytes, int* errorCode) {
    return writeThroughTemporary(path, bytes, false, errorCode);
}

std::optional<QString> AtomicFile::keepAside(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    const QString base = path + ".unreadable-" + stamp;
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? base : base + "-" + QString::number(n);
        // The rename itself tests whether the name is free, so no other process can take it
        // between a check and the move. Only EEXIST leads on to the next number.
        const int error = FileSystem::renameNoReplace(path, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

QByteArray AtomicFile::hiddenName(const QString& target, const QByteArray& suffix) {
    constexpr qsizetype kMaxName = 255;
    constexpr qsizetype kMaxExtension = 16;
    const QFileInfo info(target);
    QByteArray name = QFile::encodeName(info.fileName());
    // One byte goes to the leading dot. With the 11-byte suffix ".tmp-XXXXXX" 243 remain, so a
    // 250-byte name ending in ".json" is cut to 238 bytes plus those 5.
    const qsizetype room = kMaxName - 1 - suffix.size();
    if (name.size() > room) {
        // Cut before its extension, which stays: what the name stands for stays readable.
        const qsizetype dot = name.lastIndexOf('.');
        // A dot at the very start begins no extension, and a tail longer than 16 bytes, dot
        // included, is cut like the rest.
        const QByteArray extension = dot > 0 && name.size() - dot <= kMaxExtension ? name.mid(dot) : QByteArray();
        name.truncate(room - extension.size());
        while (!name.isEmpty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.chop(1);
        // With its continuation bytes gone, the last character's lead byte goes too, even if that
        // character was whole.
        if (!name.isEmpty() && (static_cast<unsigned char>(name.back()) & 0x80)) name.chop(1);  // a lead byte
        name += extension;
    }
    return QFile::encodeName(info.absolutePath()) + "/." + name + suffix;
}

int AtomicFile::removeStaleTemporaries(const QString& folder) {
    static const QRegularExpression temporaryName(QStringLiteral("^\\..+\\.tmp-[A-Za-z0-9]{6}$"));
    int removed = 0;
    // Hidden entries, links not followed: a link with such a name is left alone.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!temporaryName.match(entry.fileName()).hasMatch()) continue;
        if (QFile::remove(entry.absoluteFilePath())) ++removed;
    }
    return removed;
}

void AtomicFile::setFailAfterBytesForTesting(qint64 bytes) { g_failAfterBytes = bytes; }

}  // namespace kestrune
