#include "core/StagedWrite.h"

#include "core/StagedWriteJournal.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr int kNameTries = 100;

bool cannotSwapInOneStep(int error) {
    return error == ENOTSUP || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

// Makes the temporary at `path`: 0, or errno (EEXIST: the name is taken). It gets the modes the
// user's own files and folders get (the umask decides), as what is put in place must have them.
int make(const QByteArray& path, StagedWrite::Kind kind, const QByteArray& linkText, int& fd) {
    switch (kind) {
    case StagedWrite::Kind::file:
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd < 0 ? errno : 0;
    case StagedWrite::Kind::folder: return ::mkdir(path.constData(), 0777) == 0 ? 0 : errno;
    case StagedWrite::Kind::link: return ::symlink(linkText.constData(), path.constData()) == 0 ? 0 : errno;
    }
    return EINVAL;
}

}  // namespace

StagedWrite::StagedWrite(const QString& target, Kind kind, const QByteArray& linkText) : m_kind(kind) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    for (int tries = 0; tries < kNameTries; ++tries) {
        const QByteArray path = StagedWriteJournal::freshName(target, StagedWriteJournal::Kind::temporary);
        // Listed before it exists, so that a cut from here on leaves nothing the journal misses.
        if ((m_error = journal.begin(path))) return;
        m_error = make(path, kind, linkText, m_fd);
        if (m_error == 0) {
            m_path = path;
            return;
        }
        journal.end(path);
        if (m_error != EEXIST) return;
    }
}

StagedWrite::~StagedWrite() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_path.isEmpty()) return;
    if (m_placed) StagedWriteJournal::shared().end(m_path);
    else StagedWriteJournal::shared().discard(m_path);
}

void StagedWrite::flushFolderOf(const QByteArray& path) {
    const int folder = ::open(parentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

int StagedWrite::flush() {
    if (m_path.isEmpty()) return m_error ? m_error : EBADF;
    if (m_kind == Kind::file) {
        if (m_fd < 0) return 0;
        int error = ::fsync(m_fd) == 0 ? 0 : errno;
        if (::close(m_fd) != 0 && !error) error = errno;
        m_fd = -1;
        return error;
    }
    if (m_kind == Kind::link) return 0;
    // Everything a folder holds, in one call rather than one per file.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int StagedWrite::commit(const QString& target, bool overAFile) {
    if (const int error = flush()) return error;
    const int error = overAFile ? (::rename(m_path.constData(), QFile::encodeName(target).constData()) == 0 ? 0 : errno)
                                : FileSystem::renameNoReplace(QFile::decodeName(m_path), target, [&] {
                                      StagedWriteJournal::shared().placing(m_path, target);
                                  });
    if (error) return error;
    flushFolderOf(m_path);
    m_placed = true;
    return 0;
}

int StagedWrite::replace(const QString& target) {
    if (const int error = flush()) return error;
    if (const int error = swapIn(m_path, target)) return error;
    flushFolderOf(m_path);
    return 0;  // what stands at the temporary's name now is the old item, removed with this object
}

int StagedWrite::writeFile(const QString& target, const QByteArray& bytes, bool replacing) {
    StagedWrite staged(target, Kind::file);
    if (staged.error()) return staged.error();
    if (const int error = AtomicFile::writeBytes(staged.descriptor(), bytes)) return error;
    return staged.commit(target, replacing);
}

int StagedWrite::swapIn(const QByteArray& item, const QString& target) {
    const int error = FileSystem::exchange(QFile::decodeName(item), target);
    if (!cannotSwapInOneStep(error)) return error;
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    const QByteArray aside = StagedWriteJournal::freshName(target, StagedWriteJournal::Kind::claim);
    if (const int begun = journal.begin(aside, target)) return begun;
    // Through the one rename that keeps a folder whole on every disk.
    if (const int moved = FileSystem::renameNoReplace(target, QFile::decodeName(aside))) {
        journal.end(aside);
        return moved;
    }
    if (const int placed = FileSystem::renameNoReplace(QFile::decodeName(item), target)) {
        const bool back = FileSystem::renameNoReplace(QFile::decodeName(aside), target) == 0;
        journal.end(aside, !back);  // a sweep puts back what could not be put back now
        return placed;
    }
    journal.discard(aside);
    return 0;
}

}  // namespace kestrune
