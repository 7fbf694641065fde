#include "platform/ParentDeath.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr char kToolsLockName[] = "tools.lock";

QByteArray toolsLock() {
    const QString folder = Paths::applicationSupport();
    QDir().mkpath(folder);
    return QFile::encodeName(folder + u'/' + QLatin1String(kToolsLockName));
}

}  // namespace

void endWithParent(QProcess& process, int signal, bool heldUntilGone) {
    const pid_t parent = ::getpid();
    const QByteArray lock = heldUntilGone ? toolsLock() : QByteArray();
    process.setChildProcessModifier([parent, signal, lock] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        // The parent may have died between fork and prctl; then nobody would send the signal.
        if (::getppid() != parent) ::_exit(127);
        // Opened by the child for itself, and kept across exec until it ends: never one of the
        // program's own descriptors.
        if (!lock.isEmpty()) {
            const int fd = ::open(lock.constData(), O_RDONLY | O_CREAT, 0600);
            if (fd >= 0) ::flock(fd, LOCK_SH | LOCK_NB);
        }
    });
}

bool toolsGone() {
    const int fd = ::open(toolsLock().constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // lets the lock go at once
    return !held;
}

}  // namespace kestrune
