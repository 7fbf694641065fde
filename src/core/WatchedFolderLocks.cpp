#include "core/WatchedFolderLocks.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune {

namespace watchedFolderLock {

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

// What a folder path names now, through links; none when that is no folder that can be reached.
std::optional<WatchedFolderLocks::Identity> WatchedFolderLocks::identityOf(const QString& folder) {
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0 ||
        !S_ISDIR(status.stx_mode))
        return std::nullopt;
    Identity identity;
    identity.device = std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = status.stx_ino;
    if (status.stx_mask & STATX_BTIME)
        identity.birth = std::uint64_t(status.stx_btime.tv_sec) * 1'000'000'000u + status.stx_btime.tv_nsec;
    return identity;
}

QByteArray WatchedFolderLocks::nameFor(const Identity& identity) {
    return "kestrune/watched-folder/" + QByteArray::number(qulonglong(::getuid())) + '/' +
           QByteArray::number(qulonglong(identity.device), 16) + '/' + QByteArray::number(qulonglong(identity.inode), 16) +
           '/' + QByteArray::number(qulonglong(identity.birth), 16);
}

QByteArray WatchedFolderLocks::nameOf(const QString& folder) {
    const auto identity = identityOf(folder);
    return identity ? nameFor(*identity) : QByteArray();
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
        const auto identity = identityOf(folder);
        if (identity) found.append({*identity, folder});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.first.device, a.first.inode, a.first.birth) < std::tuple(b.first.device, b.first.inode, b.first.birth);
    });
    for (const auto& entry : std::as_const(found))
        if (lock(entry.second) == Outcome::held) return entry.second;
    return {};
}

// Close-on-exec: a child (a relaunched program, a tool) never holds a lock.
WatchedFolderLocks::Outcome WatchedFolderLocks::lock(const QString& folder) {
    for (int attempt = 0; attempt < watchedFolderLock::kTries; ++attempt) {
        const auto found = identityOf(folder);
        if (!found) return Outcome::absent;
        const Identity identity = *found;
        if (m_owned.contains(identity)) return Outcome::owned;
        const int error = bindName(identity);
        // Checked again: what was locked, or found held, may no longer be the folder at that path;
        // the one there now is what counts.
        const bool same = identityOf(folder) == found;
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
    const int error = m_bind(fd, nameFor(identity));
    if (error != 0) ::close(fd);  // else kept open for the life of the process: the lock
    return error;
}

}  // namespace kestrune
