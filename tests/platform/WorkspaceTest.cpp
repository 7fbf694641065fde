/*
 * Checks the process list and activation against real processes. Sleepers started from renamed
 * copies of one executable give known names to look up by process id, and activation is tried with
 * the desktop's environment variables taken away.
 */
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// Starts a copy of sleep under the given name, so /proc shows that executable.
class NamedSleeper {
public:
    explicit NamedSleeper(const QString& name) {
        const QString copy = m_dir.path() + "/" + name;
        QFile::copy("/bin/sleep", copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.start(copy, {"60"});
        // Until the process has started, pid() would be 0.
        m_process.waitForStarted();
    }
    // This body runs before the members are destroyed, so the process has ended by the time its
    // folder is removed.
    ~NamedSleeper() {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Gives an empty name when the process is not listed.
QString nameOf(qint64 pid) {
    for (const RunningApplication& app : Workspace::runningApplications()) {
        if (app.pid == pid) return app.executableName;
    }
    return {};
}

}  // namespace

TEST(Workspace, ListsProcessesByExecutableBaseName) {
    NamedSleeper resolve("resolve");
    // This name has 16 characters, one more than Linux keeps in /proc/<pid>/comm, so a name taken
    // from there would come back cut.
    NamedSleeper resolved("systemd-resolved");
    ASSERT_GT(resolve.pid(), 0);
    EXPECT_EQ(nameOf(resolve.pid()), "resolve");
    EXPECT_EQ(nameOf(resolved.pid()), "systemd-resolved");
    EXPECT_FALSE(nameOf(QCoreApplication::applicationPid()).isEmpty());
}

TEST(Workspace, ActivationWithoutADesktopIsNotSupported) {
    EXPECT_EQ(Workspace::activate(0).error(), WorkspaceError::notFound);
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const auto result = Workspace::activate(QCoreApplication::applicationPid());
    // Restored before the assertion, which leaves the test when it fails and would let later tests
    // run without a desktop.
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), WorkspaceError::notSupported);
    EXPECT_EQ(workspaceErrorText(Workspace::unsupported().error()), "Not supported here");
}
