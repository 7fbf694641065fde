/*
 * Runs a private copy of /bin/sleep under a chosen file name, so that a test can make an editor
 * appear and vanish, and picks such processes out of the workspace's application list by pid.
 */
#include "ProcessFixture.h"

#include <QFile>

namespace kestrune::test {

NamedProcess::NamedProcess(const QString& name) {
    const QString copy = m_dir.path() + "/" + name;
    QFile::copy("/bin/sleep", copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The copy ends by itself after 120 seconds, which bounds how long a test can count on it.
    m_process.start(copy, {"120"});
    m_process.waitForStarted();
}

NamedProcess::~NamedProcess() { stop(); }

void NamedProcess::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished();
}

QList<RunningApplication> runningAmong(const QList<const NamedProcess*>& processes) {
    QList<RunningApplication> result;
    for (const RunningApplication& application : Workspace::runningApplications()) {
        for (const NamedProcess* process : processes) {
            if (process->running() && process->pid() == application.pid) result.append(application);
        }
    }
    return result;
}

}  // namespace kestrune::test
