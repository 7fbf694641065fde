/*
 * Runs a gnome-keyring-daemon process that lives no longer than its object. start() launches it,
 * unlocks it through its standard input and returns once the Secret Service can be reached by
 * name; the destructor ends it, by force if it lingers.
 */
#include "support/KeyringDaemon.h"

#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>

namespace kestrune::test {

namespace {
constexpr char kSecretsBusName[] = "org.freedesktop.secrets";
}

bool KeyringDaemon::start(QString* problem) {
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (daemon.isEmpty()) {
        *problem = "gnome-keyring-daemon is not installed";
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
    if (!m_process.waitForStarted(10000)) {
        *problem = "gnome-keyring-daemon did not start";
        return false;
    }
    // The daemon reads the password up to the end of its input, so the unlock completes only once
    // the channel is closed.
    m_process.write("throwaway-test-password\n");
    m_process.closeWriteChannel();
    auto* bus = QDBusConnection::sessionBus().interface();
    // A started process may not own its bus name yet, and clients find the service by that name.
    if (!bus || !waitFor([&] { return bus->isServiceRegistered(kSecretsBusName).value(); }, 20000)) {
        *problem = "the keyring never appeared on the bus: " + QString::fromLocal8Bit(m_process.readAll());
        return false;
    }
    return true;
}

KeyringDaemon::~KeyringDaemon() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill(), m_process.waitForFinished(2000);
}

}  // namespace kestrune::test
