#include "core/CopiedSource.h"

#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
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

CopiedSource::CopiedSource(QString source) : m_source(std::move(source)) {}

bool CopiedSource::readContent() const {
    return std::any_of(m_read.cbegin(), m_read.cend(), [](const Identity& read) { return !read.digest.isEmpty(); });
}

void CopiedSource::note(const QByteArray& relative, const struct stat& info, const QByteArray& digest) {
    Identity identity = identityOf(info);
    identity.digest = digest;
    m_read.insert(relative, identity);
}

QJsonObject CopiedSource::toJson() const {
    QJsonObject read;
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
        const Identity& i = it.value();
        QString facts = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(i.device).arg(i.inode).arg(i.size).arg(i.seconds).arg(i.nanoseconds).arg(i.type);
        if (!i.digest.isEmpty()) facts += u' ' + QString::fromLatin1(i.digest);
        read.insert(QFile::decodeName(it.key()), facts);
    }
    return {{QLatin1String(kSourceKey), m_source}, {QLatin1String(kReadKey), read}};
}

std::optional<CopiedSource> CopiedSource::fromJson(const QJsonObject& json) {
    CopiedSource copied(json.value(QLatin1String(kSourceKey)).toString());
    const QJsonObject read = json.value(QLatin1String(kReadKey)).toObject();
    if (copied.m_source.isEmpty() || read.isEmpty()) return std::nullopt;
    for (auto it = read.begin(); it != read.end(); ++it) {
        const QStringList facts = it.value().toString().split(u' ');
        bool ok = facts.size() == 6 || facts.size() == 7;
        Identity i;
        if (ok) i.device = facts[0].toULongLong(&ok);
        if (ok) i.inode = facts[1].toULongLong(&ok);
        if (ok) i.size = facts[2].toLongLong(&ok);
        if (ok) i.seconds = facts[3].toLongLong(&ok);
        if (ok) i.nanoseconds = facts[4].toLongLong(&ok);
        if (ok) i.type = facts[5].toUInt(&ok);
        if (!ok) return std::nullopt;
        if (facts.size() == 7) i.digest = facts[6].toLatin1();
        copied.m_read.insert(QFile::encodeName(it.key()), i);
    }
    return copied;
}

namespace {

QByteArray digestOfFile(const QByteArray& path) { return Sha256::ofFile(QFile::decodeName(path)); }

// Calls `visit` with each entry below `path` (not `path` itself), by its path relative to it;
// false when a folder could not be read or `visit` said to stop.
bool forEachBelow(const QByteArray& path, const QByteArray& relative,
                  const std::function<bool(const QByteArray& path, const QByteArray& relative, const struct stat&)>& visit) {
    DIR* dir = ::opendir(path.constData());
    if (!dir) return false;
    bool whole = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const QByteArray below = path + '/' + name;
        const QByteArray inside = relative.isEmpty() ? QByteArray(name) : relative + '/' + name;
        struct stat info {};
        whole = ::lstat(below.constData(), &info) == 0 && visit(below, inside, info) &&
                (!S_ISDIR(info.st_mode) || forEachBelow(below, inside, visit));
        if (!whole) break;
    }
    ::closedir(dir);
    return whole;
}

}  // namespace

// Every entry of the claimed tree is one that was read, unchanged, and every one read is there.
bool CopiedSource::stillCopied(const QByteArray& claim, bool mountedSince) const {
    struct stat top {};
    if (::lstat(claim.constData(), &top) != 0) return false;
    const auto root = m_read.constFind(QByteArray());
    // Where the numbers or times did not last (a rename that remade what it moved, a disk mounted
    // again, even under its old device number where it numbers its items anew), what was read is
    // judged by what does: folders by what they hold, files by their size and their content.
    const bool lasting = !FileSystem::renamesRemake(QFile::decodeName(claim)) && root != m_read.cend() &&
                         root->device == static_cast<std::uint64_t>(top.st_dev) &&
                         (!mountedSince || StagedWriteFolderSearch::numbersLast(QFile::decodeName(claim)));
    const auto same = [lasting](const QByteArray& path, const Identity& now, const Identity& read) {
        if (lasting) return now.sameItem(read);
        if (now.type != read.type) return false;
        if (now.type == S_IFDIR) return true;
        if (now.size != read.size) return false;
        if (!read.digest.isEmpty()) return digestOfFile(path) == read.digest;
        return now.type == S_IFLNK;
    };
    const auto seen = [&](const QByteArray& path, const QByteArray& relative, const struct stat& info) {
        const auto read = m_read.constFind(relative);
        return read != m_read.cend() && same(path, identityOf(info), *read);
    };
    qsizetype count = 1;
    if (!seen(claim, {}, top)) return false;
    if (S_ISDIR(top.st_mode) && !forEachBelow(claim, {}, [&](const QByteArray& p, const QByteArray& r, const struct stat& i) {
            ++count;
            return seen(p, r, i);
        }))
        return false;
    return count == m_read.size();
}

bool CopiedSource::matchesCopy(const QString& copy) const {
    const QByteArray path = QFile::encodeName(copy);
    struct stat top {};
    const auto root = m_read.constFind(QByteArray());
    if (::lstat(path.constData(), &top) != 0 || root == m_read.cend()) return false;
    if ((top.st_mode & S_IFMT) != root->type) return false;
    if (!S_ISDIR(top.st_mode)) {
        if (top.st_size != root->size) return false;
        return root->digest.isEmpty() || digestOfFile(path) == root->digest;
    }
    if (m_read.size() == 1) return true;  // what it held was not read (a folder renamed whole)
    // Entries are known by what they are, as the copy's disk may have given them other names: by
    // kind and size first, then by the content of each file whose content was read.
    const auto holdsAll = [&](bool content) {
        QHash<QByteArray, qsizetype> left;
        const auto key = [content](unsigned type, std::int64_t size, const QByteArray& digest) {
            QByteArray k = QByteArray::number(type) + ' ' + QByteArray::number(size);
            if (content && type == S_IFREG) k += ' ' + digest;
            return k;
        };
        for (auto it = m_read.cbegin(); it != m_read.cend(); ++it)
            if (!it.key().isEmpty()) ++left[key(it->type, it->size, it->digest)];
        const bool listed = forEachBelow(path, {}, [&](const QByteArray& entry, const QByteArray&, const struct stat& info) {
            const Identity now = identityOf(info);
            const bool read = content && now.type == S_IFREG;
            const auto found = left.find(key(now.type, now.size, read ? digestOfFile(entry) : QByteArray()));
            if (found == left.end() || found.value() == 0) return false;
            --found.value();
            return true;
        });
        return listed && std::all_of(left.cbegin(), left.cend(), [](qsizetype n) { return n == 0; });
    };
    return holdsAll(false) && (!readContent() || holdsAll(true));
}

int CopiedSource::remove(bool mountedSince) const {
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
    return settle(claim, mountedSince);
}

int CopiedSource::removeClaimed(const QByteArray& claim) const {
    if (const int error = StagedWriteJournal::shared().begin(claim, m_source)) return error;
    return settle(claim, true);
}

int CopiedSource::settle(const QByteArray& claim, bool mountedSince) const {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    // The source's name in the folder the claim stands in, which the user may have renamed since.
    const QString source = QFile::decodeName(claim.left(claim.lastIndexOf('/'))) + u'/' + QFileInfo(m_source).fileName();
    if (stillCopied(claim, mountedSince)) {
        // Renamed to a temporary first: a removal cut off half-way is then swept away, not put back.
        const QByteArray doomed = StagedWriteJournal::freshName(source, StagedWriteJournal::Kind::temporary);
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
    journal.end(claim, !StagedWriteJournal::putBack(claim, source));
    return ESTALE;
}

}  // namespace kestrune
