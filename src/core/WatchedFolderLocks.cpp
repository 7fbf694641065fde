#include "core/WatchedFolderLocks.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>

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

// The inodes of the sockets bound to the abstract `name`, as the kernel lists them; nothing when
// the list cannot be read.
std::optional<QSet<quint64>> socketsNamed(const QByteArray& name) {
    QSet<quint64> inodes;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray listed = '@' + name;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields[7] == listed) inodes.insert(fields[6].toULongLong());
    }
    return inodes;
}

// The effective user of process `pid`, as its status tells (readable whoever runs it).
std::optional<uid_t> effectiveUserOf(int proc, const char* pid) {
    const int fd = ::openat(proc, (QByteArray(pid) + "/status").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[4096];
    const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (read <= 0) return std::nullopt;
    const QByteArray status(buffer, read);
    const qsizetype at = status.indexOf("\nUid:");
    if (at < 0) return std::nullopt;
    const qsizetype from = at + 5;
    const QList<QByteArray> ids = status.mid(from, status.indexOf('\n', from) - from).simplified().split(' ');
    bool ok = false;
    const uid_t effective = ids.size() >= 2 ? uid_t(ids[1].toUInt(&ok)) : 0;
    return ok ? std::optional(effective) : std::nullopt;
}

}  // namespace watchedFolderLock

// Any user can bind any name in the abstract namespace: a name of this user's taken by another
// user's process locks nothing. Told by this user's processes alone: one of them holding a socket
// of that name, or one whose descriptors cannot be read, keeps it held.
WatchedFolderLocks::Holder WatchedFolderLocks::holderOf(const QByteArray& name) {
    const auto listed = watchedFolderLock::socketsNamed(name);
    if (!listed) return Holder::unknown;
    if (listed->isEmpty()) return Holder::gone;
    const QSet<quint64>& sockets = *listed;
    // The same sockets are held by the same processes: a start waiting on them asks this often.
    const auto known = m_holders.constFind(name);
    if (known != m_holders.cend() && known->first == sockets) return known->second;
    const Holder holder = holderAmongProcesses(name, sockets);
    if (holder == Holder::thisUser || holder == Holder::otherUser) m_holders.insert(name, {sockets, holder});
    return holder;
}

WatchedFolderLocks::Holder WatchedFolderLocks::holderAmongProcesses(const QByteArray& name, const QSet<quint64>& sockets) {
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* processes = proc >= 0 ? ::fdopendir(proc) : nullptr;
    if (!processes) {
        if (proc >= 0) ::close(proc);
        return Holder::unknown;
    }
    Holder holder = Holder::otherUser;
    while (const dirent* process = ::readdir(processes)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
        if (watchedFolderLock::effectiveUserOf(proc, process->d_name) != ::getuid()) continue;
        const QByteArray fds = QByteArray(process->d_name) + "/fd";
        const int fdFolder = ::openat(proc, fds.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* descriptors = fdFolder >= 0 ? ::fdopendir(fdFolder) : nullptr;
        if (!descriptors) {
            if (fdFolder >= 0) ::close(fdFolder);
            // Not to be read (rather than gone meanwhile): it may be the holder.
            if (::faccessat(proc, process->d_name, F_OK, 0) == 0) holder = Holder::unknown;
            continue;
        }
        while (const dirent* descriptor = ::readdir(descriptors)) {
            char target[64];
            const ssize_t length = ::readlinkat(::dirfd(descriptors), descriptor->d_name, target, sizeof target - 1);
            if (length <= 9 || std::strncmp(target, "socket:[", 8) != 0) continue;
            if (sockets.contains(QByteArray(target + 8, length - 9).toULongLong())) {
                holder = Holder::thisUser;
                break;
            }
        }
        ::closedir(descriptors);
        if (holder == Holder::thisUser) break;
    }
    ::closedir(processes);
    // A holder of this user closing its socket leaves the descriptor table before the kernel's
    // list: a socket no longer listed was being let go.
    if (holder == Holder::otherUser) {
        const auto still = watchedFolderLock::socketsNamed(name);
        if (!still || !still->intersects(sockets)) return Holder::gone;
    }
    return holder;
}

WatchedFolderLocks::WatchedFolderLocks(BindCall bind)
    : m_bind(bind ? std::move(bind) : BindCall(watchedFolderLock::bindAbstract)) {}

QByteArray WatchedFolderLocks::nameFor(const FolderIdentity& identity) {
    return "kestrune/watched-folder/" + QByteArray::number(qulonglong(::getuid())) + '/' +
           QByteArray::number(qulonglong(identity.device), 16) + '/' + QByteArray::number(qulonglong(identity.inode), 16) +
           '/' + QByteArray::number(qulonglong(identity.birth), 16) + '/' +
           QByteArray::number(qulonglong(identity.mount), 16);
}

QByteArray WatchedFolderLocks::nameOf(const QString& folder) {
    const auto identity = FolderIdentity::of(folder);
    return identity ? nameFor(*identity) : QByteArray();
}

QString WatchedFolderLocks::take(const QStringList& folders) {
    std::lock_guard guard(m_mutex);
    // Every program takes the folders it wants in the same order, the order of what they are.
    QList<std::pair<FolderIdentity, QString>> found;
    QSet<QString> seen;
    for (const QString& given : folders) {
        if (given.isEmpty()) continue;
        const QString folder = QDir::cleanPath(QDir(given).absolutePath());
        if (seen.contains(folder)) continue;
        seen.insert(folder);
        const auto identity = FolderIdentity::of(folder);
        if (identity) found.append({*identity, folder});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : std::as_const(found))
        if (lock(entry.second) == Outcome::held) return entry.second;
    return {};
}

std::optional<WatchedFolderLocks::Named> WatchedFolderLocks::takeOne(const QString& folder) {
    std::lock_guard guard(m_mutex);
    Named named;
    const Outcome outcome = lock(QDir::cleanPath(QDir(folder).absolutePath()), &named.identity);
    if (outcome == Outcome::absent) return std::nullopt;
    named.heldElsewhere = outcome == Outcome::held;
    return named;
}

bool WatchedFolderLocks::holds(const FolderIdentity& folder) const {
    std::lock_guard guard(m_settledMutex);
    return m_owned.contains(folder) || m_unlockable.contains(folder);
}

// Close-on-exec: a child (a relaunched program, a tool) never holds a lock.
WatchedFolderLocks::Outcome WatchedFolderLocks::lock(const QString& folder, FolderIdentity* locked) {
    for (int attempt = 0; attempt < watchedFolderLock::kTries; ++attempt) {
        const auto found = FolderIdentity::of(folder);
        if (!found) return Outcome::absent;
        const FolderIdentity identity = *found;
        if (locked) *locked = identity;
        if (m_owned.contains(identity)) return Outcome::owned;
        const int error = bindName(identity);
        // Checked again: what was locked, or found held, may no longer be the folder at that path;
        // the one there now is what counts.
        const bool same = FolderIdentity::of(folder) == found;
        if (error == 0) {
            std::lock_guard guard(m_settledMutex);
            m_owned.insert(identity);
            if (same) return Outcome::owned;
        } else if (error != EADDRINUSE) {
            return unlockable(folder, identity, std::strerror(error));
        } else {
            const Holder holder = holderOf(nameFor(identity));
            if (holder == Holder::otherUser) return unlockable(folder, identity, "its lock is taken by another user");
            if (holder != Holder::gone && same) return Outcome::held;
            // Let go meanwhile, or what was found held is no longer the folder there: tried again.
        }
    }
    return Outcome::absent;
}

WatchedFolderLocks::Outcome WatchedFolderLocks::unlockable(const QString& folder, const FolderIdentity& identity,
                                                           const char* why) {
    {
        std::lock_guard guard(m_settledMutex);
        m_unlockable.insert(identity);
    }
    if (!m_reported.contains(folder))
        qWarning("Kestrune: cannot lock %s (%s); the program's own folder alone keeps a second run out of it",
                 qPrintable(folder), why);
    m_reported.insert(folder);
    return Outcome::unlockable;
}

int WatchedFolderLocks::bindName(const FolderIdentity& identity) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int error = m_bind(fd, nameFor(identity));
    if (error != 0) ::close(fd);  // else kept open for the life of the process: the lock
    return error;
}

}  // namespace kestrune
