/*
 * Runs a FUSE driver as a child process that shows one temporary folder through another, and
 * steers it by starting and ending the process, by unmounting, and by a file that holds an error
 * number. The first mount and each later one use the same process object, so a driver must have
 * ended before the next starts.
 */
#include "support/NoLinkMount.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>

#include <sys/mount.h>

namespace kestrune::test {

NoLinkMount::NoLinkMount(int writeDelayMs, int operationDelayMs) : m_operationDelayMs(operationDelayMs) {
    QDir().mkpath(backing());
    QDir().mkpath(m_dir.path() + "/mount");
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_reason = QStringLiteral("no /dev/fuse on this machine");
        return;
    }
    // Started before the mount, so that the guard is already there when the disk appears.
    m_guard.emplace(m_dir.path() + "/mount");
    mount(writeDelayMs);
}

bool NoLinkMount::mount(int writeDelayMs) {
    const QString mount = m_dir.path() + "/mount";
    m_process.start(QStringLiteral(KESTRUNE_NOLINKFS),
                    {backing(), mount, QString::number(writeDelayMs), m_dir.path() + "/failure",
                     QString::number(m_operationDelayMs)});
    if (!m_process.waitForStarted()) {
        m_reason = QStringLiteral("cannot start ") + QStringLiteral(KESTRUNE_NOLINKFS);
        return false;
    }
    const dev_t below = deviceOf(backing());
    // Until the driver has mounted, the mount point has the same device number as the backing
    // folder beside it. The wait also ends when the driver exits, so both conditions are tested
    // again.
    m_mounted = waitFor([&] { return deviceOf(mount) != below || m_process.state() == QProcess::NotRunning; }) &&
                m_process.state() == QProcess::Running && deviceOf(mount) != below;
    if (!m_mounted) {
        m_process.kill();
        m_process.waitForFinished();
        m_reason = QStringLiteral("FUSE cannot be mounted here: ") +
                   QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
    }
    return m_mounted;
}

void NoLinkMount::pull() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path() + "/mount").constData(), MNT_DETACH);
    m_mounted = false;
    // Files still open on it fail from now on, as on a disk that is gone.
    if (m_process.state() != QProcess::NotRunning) m_process.terminate();
    // plugIn() depends on this wait: QProcess does not start again while its process runs.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kDefaultWaitMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool NoLinkMount::plugIn(int writeDelayMs) {
    pull();
    return mount(writeDelayMs);
}

void NoLinkMount::failWrites(int error) {
    // The file outlives pull() and plugIn(), so an error stays set until 0 removes it.
    const QString file = m_dir.path() + "/failure";
    if (error == 0) QFile::remove(file);
    else writeFile(file, QByteArray::number(error));
}

NoLinkMount::~NoLinkMount() { pull(); }

}  // namespace kestrune::test
