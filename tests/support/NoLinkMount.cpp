#include "support/NoLinkMount.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>

#include <sys/mount.h>

namespace kestrune::test {

NoLinkMount::NoLinkMount() {
    const QString backing = m_dir.path() + "/backing";
    const QString mount = m_dir.path() + "/mount";
    QDir().mkpath(backing);
    QDir().mkpath(mount);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_reason = QStringLiteral("no /dev/fuse on this machine");
        return;
    }
    m_process.start(QStringLiteral(KESTRUNE_NOLINKFS), {backing, mount});
    if (!m_process.waitForStarted()) {
        m_reason = QStringLiteral("cannot start ") + QStringLiteral(KESTRUNE_NOLINKFS);
        return;
    }
    const dev_t below = deviceOf(backing);
    m_mounted = waitFor([&] { return deviceOf(mount) != below || m_process.state() == QProcess::NotRunning; }) &&
                m_process.state() == QProcess::Running && deviceOf(mount) != below;
    if (!m_mounted) {
        m_process.kill();
        m_process.waitForFinished();
        m_reason = QStringLiteral("FUSE cannot be mounted here: ") +
                   QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
    }
}

NoLinkMount::~NoLinkMount() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path() + "/mount").constData(), MNT_DETACH);
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kDefaultWaitMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

}  // namespace kestrune::test
