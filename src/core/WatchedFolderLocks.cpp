#include "core/WatchedFolderLocks.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune {

namespace watchedFolderLock {

// What a folder path names now, through links; none when that is no folder that can be reached.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return std::pair{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

int bindAbstract(int fd, const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) + 1 > sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));  // sun_path[0] = 0: abstract
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
}

// A folder replaced while it is being locked is looked at again this often, then left to the
// next call.
constexpr int kTries = 3;

}  // namespace watchedFolderLock

WatchedFolderLocks::WatchedFolderLocks(BindCall bind)
    : m_bind(bind ? std::move(bind) : BindCall(watchedFolderLock::bindAbstract)) {}

QByteArray WatchedFolderLocks::nameFor(std::uint64_t device, std::uint64_t inode) {
    return "kestrune/watched-folder/" + QByteArray::number(qulonglong(::getuid())) + '/' +
           QByteArray::number(qulonglong(device), 16) + '/' + QByteArray::number(qulonglong(inode), 16);
}

QString WatchedFolderLocks::take(const QStringList& folders) {
    std::lock_guard guard(m_mutex);
    // Every program takes the folders it wants in the same order, the order of what they are.
    QList<std::pair<Identity, QString>> found;
    QSet<QString> seen;
    for (const QString& given : folders) {
        if (given.isEmpty()) continue;
        const QString folder = QDir::cleanPath(QDir(given).absolutePath());
        if (seen.contains(folder)) continue;
        seen.insert(folder);
        const auto identity = watchedFolderLock::identityOf(folder);
        if (identity) found.append({Identity{identity->first, identity->second}, folder});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.device, a.first.inode) < std::pair(b.first.device, b.first.inode);
    });
    for (const auto& entry : std::as_const(found))
        if (lock(entry.second) == Outcome::held) return entry.second;
    return {};
}

// Close-on-exec: a child (a relaunched program, a tool) never holds a lock.
WatchedFolderLocks::Outcome WatchedFolderLocks::lock(const QString& folder) {
    for (int attempt = 0; attempt < watchedFolderLock::kTries; ++attempt) {
        const auto found = watchedFolderLock::identityOf(folder);
        if (!found) return Outcome::absent;
        const Identity identity{found->first, found->second};
        if (m_owned.contains(identity)) return Outcome::owned;
        const int error = bindName(identity);
        // Checked again: what was locked, or found held, may no longer be the folder at that path;
        // the one there now is what counts.
        const bool same = watchedFolderLock::identityOf(folder) == found;
        if (error == 0) {
            m_owned.insert(identity);
            if (same) return Outcome::owned;
        } else if (error == EADDRINUSE) {
            if (same) return Outcome::held;
        } else {
            if (!m_reported.contains(folder))
                qWarning("Kestrune: cannot lock %s (%s); the program's own folder alone keeps a second run out of it",
                         qPrintable(folder), std::strerror(error));
            m_reported.insert(folder);
            return Outcome::unlockable;
        }
    }
    return Outcome::absent;
}

int WatchedFolderLocks::bindName(const Identity& identity) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int error = m_bind(fd, nameFor(identity.device, identity.inode));
    if (error != 0) ::close(fd);  // else kept open for the life of the process: the lock
    return error;
}

}  // namespace kestrune
