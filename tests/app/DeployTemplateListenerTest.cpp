/*
 * Sends deploy signals over a private D-Bus daemon and checks on disk which of them had a template
 * laid out. AppState gets one named connection through its services and the test sends on another,
 * so each request crosses the daemon as it would between two programs. A signal brings no answer
 * back, so the test waits for a folder to appear, and sends the good request last so that its
 * result also bounds the wait for the refused ones.
 */
#include "AppStateFixture.h"

#include "app/DeployTemplateListener.h"
#include "projects/TemplateDeployer.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kestrune::test {
namespace {

// A session bus of the test's own, so nothing reaches the user's desktop.
class PrivateBus {
public:
    // Every early return leaves m_address empty, which is what isUp() reports. The daemon prints
    // its address on standard output once it listens; the wait ends on a whole line, on the
    // daemon's exit or after 5 seconds.
    explicit PrivateBus(const QString& folder) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        m_process.start(daemon, {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + folder + "/bus"});
        if (!m_process.waitForStarted()) return;
        waitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 5000);
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Qt keeps named connections in a process-wide registry, so they are dropped by name here,
    // while the daemon still runs.
    ~PrivateBus() {
        for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_process;
    QString m_address;
    QStringList m_names;
};

// A failed ASSERT leaves only this helper, not the calling test; the test then carries on and
// fails at its own wait.
void sendDeploy(QDBusConnection& bus, const QVariant& argument) {
    QDBusMessage signal = QDBusMessage::createSignal(DeployTemplateListener::kPath, DeployTemplateListener::kInterface,
                                                     DeployTemplateListener::kMember);
    signal << argument;
    ASSERT_TRUE(bus.send(signal));
}

using DeployTemplateListenerTest = AppStateFixture;

TEST_F(DeployTemplateListenerTest, RequestOnTheBusLaysOutTheTemplateInAnExistingFolder) {
    PrivateBus bus(m_home.path());
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    AppState::Services services;
    services.deployTemplateBus = bus.connect(QStringLiteral("kestrune-test-listener"));
    ASSERT_TRUE(services.deployTemplateBus->isConnected());
    startState(services);
    QDBusConnection sender = bus.connect(QStringLiteral("kestrune-test-sender"));
    ASSERT_TRUE(sender.isConnected());

    // The template's first folder is the mark of a deployment: it must turn up under the target
    // and nowhere else.
    const QString firstFolder = TemplateDeployer::standardTemplate().first().name;
    const QString file = writeFile(m_home.path() + "/plain.txt", "x");
    QDir().mkpath(m_home.path() + "/relative");
    const QString missing = m_home.path() + "/Missing";
    const QString target = m_home.path() + "/New Film";
    QDir().mkpath(target);

    // Refused first: they are filtered as they arrive, before the good request is heard.
    sendDeploy(sender, QStringLiteral("relative"));
    sendDeploy(sender, missing);
    sendDeploy(sender, file);
    // The wrong argument type: an int where the other signals carry a string.
    sendDeploy(sender, 42);
    sendDeploy(sender, target);

    ASSERT_TRUE(waitFor([&] { return QFileInfo(target + "/" + firstFolder).isDir(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A relative path could be resolved against the home folder or the current directory, so both
    // places are checked.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/relative/" + firstFolder));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/relative/" + firstFolder));
}

TEST(DeployTemplateListenerRules, NoBusMeansNoListener) {
    DeployTemplateListener listener;
    EXPECT_FALSE(listener.listen(QDBusConnection(QStringLiteral("kestrune-not-connected"))));
}

}  // namespace
}  // namespace kestrune::test
