/*
 * Runs child processes through QProcess and keeps the pids of those under way in a set shared by
 * all threads. A run adds its pid once the child has started and takes it out when the wait is
 * over, whatever the outcome; the exit handlers kill what is in the set at that moment. The
 * asynchronous form is the same blocking run on a pool thread, its result posted to the main
 * thread.
 */
#include "platform/ProcessRunner.h"

#include "platform/MainThread.h"
#include "platform/ParentDeath.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>

namespace kestrune {

namespace {

// Children that are running now, so that they can be killed when the program ends.
class RunningChildren {
public:
    static RunningChildren& shared() {
        static RunningChildren children;
        return children;
    }

    void add(qint64 pid) {
        QMutexLocker lock(&m_mutex);
        m_pids.insert(pid);
    }
    void remove(qint64 pid) {
        QMutexLocker lock(&m_mutex);
        m_pids.erase(pid);
    }
    void killAll() {
        QMutexLocker lock(&m_mutex);
        // Only signals: each pid stays in the set until the run() waiting for that child removes
        // it.
        for (const qint64 pid : m_pids) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

private:
    QMutex m_mutex;
    std::set<qint64> m_pids;
};

void installExitHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        RunningChildren::shared();  // constructed before the handlers that use it
        // Exit handlers and static destructors run in reverse order, so the set still exists when
        // this one is called.
        std::atexit([] { ProcessRunner::terminateAll(); });
        qAddPostRoutine([] { ProcessRunner::terminateAll(); });
    });
}

}  // namespace

ProcessResult ProcessRunner::run(const QString& program, const QStringList& arguments,
                                 int timeoutMs) {
    installExitHandlers();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A tool that reads its input meets end of file at once instead of waiting until the time
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
    // The kernel ties this to the starting thread; this thread blocks until the child has ended,
    // so in practice it fires only when the program dies.
    endWithParent(process, SIGKILL, true);
    process.start();
    if (!process.waitForStarted(-1)) return ProcessResult::failure(ProcessError::failedToStart);

    const qint64 pid = process.processId();
    RunningChildren::shared().add(pid);
    // Any negative timeout waits without limit. waitForFinished() also returns false for a process
    // that is no longer running, so the state keeps such a child from counting as timed out.
    const bool finished = process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs) ||
                          process.state() == QProcess::NotRunning;
    if (!finished) {
        process.kill();
        // The child is reaped before its pid leaves the set and before the QProcess is destroyed.
        process.waitForFinished(-1);
    }
    RunningChildren::shared().remove(pid);
    if (!finished) return ProcessResult::failure(ProcessError::timedOut);

    ProcessOutput output;
    // A crash or a non-zero exit code still comes back as a success result; callers have to look
    // at both fields.
    output.crashed = process.exitStatus() == QProcess::CrashExit;
    output.exitCode = process.exitCode();
    output.standardOutput = process.readAllStandardOutput();
    output.standardError = process.readAllStandardError();
    return output;
}

void ProcessRunner::runAsync(const QString& program, const QStringList& arguments, int timeoutMs,
                             QObject* receiver, std::function<void(ProcessResult)> done) {
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([=, done = std::move(done)] {
        ProcessResult result = run(program, arguments, timeoutMs);
        postToMainThread(guard, [done, result = std::move(result)] { done(result); });
    });
}

void ProcessRunner::terminateAll() {
    RunningChildren::shared().killAll();
}

}  // namespace kestrune
