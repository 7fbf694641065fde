#include "core/CopiedSource.h"

#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QMutex>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrune {

namespace {

QMutex g_hookMutex;
std::function<void(const QString&)> g_beforeRemoval;

}  // namespace

void CopiedSource::setBeforeRemovalForTesting(std::function<void(const QString& source)> hook) {
    QMutexLocker lock(&g_hookMutex);
    g_beforeRemoval = std::move(hook);
}

CopiedSource::Identity CopiedSource::identityOf(const struct stat& info) {
    Identity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.type = info.st_mode & S_IFMT;
    // A folder's own size is the disk's business; what it holds is compared entry by entry.
    identity.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::int64_t>(info.st_size);
    identity.seconds = info.st_mtim.tv_sec;
    identity.nanoseconds = info.st_mtim.tv_nsec;
    return identity;
}

void CopiedSource::note(const QByteArray& relative, const struct stat& info) { m_read.insert(relative, identityOf(info)); }

// Every entry of the claimed tree is one that was read, unchanged, and every one read is there.
bool CopiedSource::stillCopied(const QByteArray& claim) const {
    qsizetype seen = 0;
    std::function<bool(const QByteArray&, const QByteArray&)> visit = [&](const QByteArray& path, const QByteArray& relative) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) return false;
        const auto read = m_read.constFind(relative);
        if (read == m_read.cend() || !(*read == identityOf(info))) return false;
        ++seen;
        if (!S_ISDIR(info.st_mode)) return true;
        DIR* dir = ::opendir(path.constData());
        if (!dir) return false;
        bool same = true;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const QByteArray below = relative.isEmpty() ? QByteArray(name) : relative + '/' + name;
            if (!(same = visit(path + '/' + name, below))) break;
        }
        ::closedir(dir);
        return same;
    };
    return visit(claim, QByteArray()) && seen == m_read.size();
}

int CopiedSource::remove() const {
    {
        QMutexLocker lock(&g_hookMutex);
        if (g_beforeRemoval) g_beforeRemoval(m_source);
    }
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    const QByteArray claim = StagedWriteJournal::freshName(m_source, StagedWriteJournal::Kind::claim);
    if (const int error = journal.begin(claim)) return error;
    if (const int error = FileSystem::renameNoReplace(m_source, QFile::decodeName(claim))) {
        journal.end(claim);
        return error;
    }
    if (stillCopied(claim)) {
        // Renamed to a temporary first: a removal cut off half-way is then swept away, not put back.
        const QByteArray doomed = StagedWriteJournal::freshName(m_source, StagedWriteJournal::Kind::temporary);
        if (journal.begin(doomed) == 0) {
            if (FileSystem::renameNoReplace(QFile::decodeName(claim), QFile::decodeName(doomed)) == 0) {
                journal.end(claim);
                return journal.discard(doomed) ? 0 : EIO;
            }
            journal.end(doomed);
        }
        return journal.discard(claim) ? 0 : EIO;
    }
    // Not what was copied (a new download under the old name): it goes back as it came.
    journal.end(claim, !StagedWriteJournal::putBack(claim, m_source));
    return ESTALE;
}

}  // namespace kestrune
