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

constexpr char kSourceKey[] = "source";
constexpr char kReadKey[] = "read";

QMutex g_hookMutex;
std::function<void(const QString&)> g_beforeRemoval;
std::function<void(const QByteArray&)> g_afterClaim;

}  // namespace

void CopiedSource::setBeforeRemovalForTesting(std::function<void(const QString& source)> hook) {
    QMutexLocker lock(&g_hookMutex);
    g_beforeRemoval = std::move(hook);
}

void CopiedSource::setAfterClaimForTesting(std::function<void(const QByteArray& claim)> hook) {
    QMutexLocker lock(&g_hookMutex);
    g_afterClaim = std::move(hook);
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

QJsonObject CopiedSource::toJson() const {
    QJsonObject read;
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
        const Identity& i = it.value();
        read.insert(QFile::decodeName(it.key()), QStringLiteral("%1 %2 %3 %4 %5 %6")
                                                     .arg(i.device).arg(i.inode).arg(i.size).arg(i.seconds)
                                                     .arg(i.nanoseconds).arg(i.type));
    }
    return {{QLatin1String(kSourceKey), m_source}, {QLatin1String(kReadKey), read}};
}

std::optional<CopiedSource> CopiedSource::fromJson(const QJsonObject& json) {
    CopiedSource copied(json.value(QLatin1String(kSourceKey)).toString());
    const QJsonObject read = json.value(QLatin1String(kReadKey)).toObject();
    if (copied.m_source.isEmpty() || read.isEmpty()) return std::nullopt;
    for (auto it = read.begin(); it != read.end(); ++it) {
        const QStringList facts = it.value().toString().split(u' ');
        bool ok = facts.size() == 6;
        Identity i;
        if (ok) i.device = facts[0].toULongLong(&ok);
        if (ok) i.inode = facts[1].toULongLong(&ok);
        if (ok) i.size = facts[2].toLongLong(&ok);
        if (ok) i.seconds = facts[3].toLongLong(&ok);
        if (ok) i.nanoseconds = facts[4].toLongLong(&ok);
        if (ok) i.type = facts[5].toUInt(&ok);
        if (!ok) return std::nullopt;
        copied.m_read.insert(QFile::encodeName(it.key()), i);
    }
    return copied;
}

// Every entry of the claimed tree is one that was read, unchanged, and every one read is there.
bool CopiedSource::stillCopied(const QByteArray& claim) const {
    // Claimed on a disk whose renames remake what they move, each folder is a new one and each file
    // has the time of its move: folders are judged by what they hold, files by all but their time.
    const bool remade = FileSystem::renamesRemake(QFile::decodeName(claim));
    const auto same = [remade](const Identity& now, const Identity& read) {
        if (!remade) return now == read;
        if (now.type == S_IFDIR) return read.type == S_IFDIR;
        return now.device == read.device && now.inode == read.inode && now.size == read.size && now.type == read.type;
    };
    qsizetype seen = 0;
    std::function<bool(const QByteArray&, const QByteArray&)> visit = [&](const QByteArray& path, const QByteArray& relative) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) return false;
        const auto read = m_read.constFind(relative);
        if (read == m_read.cend() || !same(identityOf(info), *read)) return false;
        ++seen;
        if (!S_ISDIR(info.st_mode)) return true;
        DIR* dir = ::opendir(path.constData());
        if (!dir) return false;
        bool whole = true;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const QByteArray below = relative.isEmpty() ? QByteArray(name) : relative + '/' + name;
            if (!(whole = visit(path + '/' + name, below))) break;
        }
        ::closedir(dir);
        return whole;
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
    if (const int error = journal.begin(claim, m_source)) return error;
    if (const int error = FileSystem::renameNoReplace(m_source, QFile::decodeName(claim))) {
        journal.end(claim);
        return error;
    }
    {
        QMutexLocker lock(&g_hookMutex);
        if (g_afterClaim) g_afterClaim(claim);
    }
    return settle(claim);
}

int CopiedSource::removeClaimed(const QByteArray& claim) const {
    if (const int error = StagedWriteJournal::shared().begin(claim, m_source)) return error;
    return settle(claim);
}

int CopiedSource::settle(const QByteArray& claim) const {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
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
