#pragma once

#include "platform/Workspace.h"

#include <QProcess>
#include <QTemporaryDir>

namespace kestrune::test {

// A copy of /bin/sleep started under the given name, so /proc shows that executable
// (a stand-in for an editor). Killed when it goes out of scope.
class NamedProcess {
public:
    explicit NamedProcess(const QString& name);
    ~NamedProcess();
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The running applications that are among the given processes only, so tests do not see the
// machine's other processes (or another test's).
QList<RunningApplication> runningAmong(const QList<const NamedProcess*>& processes);

}  // namespace kestrune::test
