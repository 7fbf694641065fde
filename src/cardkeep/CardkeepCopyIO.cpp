/*
 * Carries out the file operations of the verified copy as thin POSIX wrappers that put the error
 * into the return value, so callers need not read errno. Opening, reading and writing start again
 * when a signal interrupts them. Short reads and writes are passed on as they are, so a caller has
 * to loop until its data is through.
 */
#include "cardkeep/CardkeepCopyIO.h"

#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

int CardkeepCopyIO::open(const QByteArray& path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

ssize_t CardkeepCopyIO::read(int fd, void* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

ssize_t CardkeepCopyIO::write(int fd, const void* buffer, size_t size) {
    ssize_t n;
    do n = ::write(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

int CardkeepCopyIO::fsync(int fd) { return ::fsync(fd) == 0 ? 0 : -errno; }

// posix_fadvise returns the error number itself and does not set errno, hence the plain negation.
int CardkeepCopyIO::dropCache(int fd) { return -::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

int CardkeepCopyIO::renameNoReplace(const QByteArray& from, const QByteArray& to) {
    return -FileSystem::renameNoReplace(QFile::decodeName(from), QFile::decodeName(to),
                                        [&] { StagedWriteJournal::shared().placing(from, QFile::decodeName(to)); });
}

// Not repeated on EINTR: Linux has already released the descriptor, and a second close could hit
// one that another thread has just opened.
int CardkeepCopyIO::close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

CardkeepCopyIO& CardkeepCopyIO::system() {
    static CardkeepCopyIO* io = new CardkeepCopyIO;  // never destroyed: copies may still run at exit
    return *io;
}

}  // namespace kestrune
