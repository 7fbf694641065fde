#pragma once

#include "core/WatchedFolderLocks.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune::test {

// Another program watching `folder` (with settings of its own): it holds the folder's lock, as
// that program's socket would, until end(), when its process is gone.
class HeldFolder {
public:
    explicit HeldFolder(const QString& folder) {
        const QByteArray name = WatchedFolderLocks::nameOf(folder);
        if (!name.isEmpty()) m_fd = bindTo(name);
    }
    // A socket bound to the abstract `name`, or -1. Allocates nothing: fit for a forked child.
    static int bindTo(const QByteArray& name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ~HeldFolder() { end(); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // False when the folder was missing or someone held it already.
    bool holds() const { return m_fd >= 0; }
    // Whether some process holds the lock of the folder `folder` names now, as the kernel lists
    // the bound names (looked at without taking it).
    static bool isHeld(const QString& folder) { return isNameHeld(WatchedFolderLocks::nameOf(folder)); }
    // The same for the lock name a folder had (WatchedFolderLocks::nameOf), whatever its path names now.
    static bool isNameHeld(const QByteArray& own) {
        if (own.isEmpty()) return false;
        QFile sockets(QStringLiteral("/proc/net/unix"));
        if (!sockets.open(QIODevice::ReadOnly)) return false;
        const QByteArray name = '@' + own;
        for (const QByteArray& line : sockets.readAll().split('\n'))
            if (line.endsWith(' ' + name)) return true;
        return false;
    }
    void end() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

}  // namespace kestrune::test
