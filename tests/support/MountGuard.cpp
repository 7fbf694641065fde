#include "support/MountGuard.h"

#include "support/WaitFor.h"

#include <unistd.h>

namespace kestrune::test {

namespace {

// Blocks until the test's end of its standard input closes, whatever ended the test.
constexpr char kScript[] = R"(cat >/dev/null; umount -l "$1" 2>/dev/null; [ -z "$2" ] || losetup -d "$2" 2>/dev/null; exit 0)";

}  // namespace

MountGuard::MountGuard(const QString& mountPoint, const QString& loopDevice) {
    m_guard.setProcessChannelMode(QProcess::ForwardedChannels);
    m_guard.setChildProcessModifier([] { ::setsid(); });
    m_guard.start(QStringLiteral("/bin/sh"), {"-c", kScript, "kestrune-mount-guard", mountPoint, loopDevice});
    m_guard.waitForStarted();
}

MountGuard::~MountGuard() {
    m_guard.closeWriteChannel();
    if (!m_guard.waitForFinished(kDefaultWaitMs)) {
        m_guard.kill();
        m_guard.waitForFinished();
    }
}

}  // namespace kestrune::test
