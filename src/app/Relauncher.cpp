/*
 * Covers both sides of a restart. In the old process relaunch() starts the program with the
 * current pid on its command line and then asks to quit; in the new one relaunchPid() reads that
 * pid back, and waitForProcessEnd() polls until the process has ended or the limit is reached.
 * Process state comes from signal 0 and from /proc, so the checks rely on Linux.
 */
#include "app/Relauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace kestrune {

namespace {

bool isAlive(pid_t pid) {
    // Signal 0 delivers nothing and only tests the pid. A failure with EPERM still means that the
    // process exists, so ESRCH alone counts as ended.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    // An ended child that nobody reaped is still listed: its state letter says it is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may contain ")" itself, so the last one is taken:
    // in "42 (a) b) S 1" the state S is two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

}  // namespace

Relauncher::Relauncher() = default;

Relauncher::Relauncher(Options options) : m_options(std::move(options)) {}

bool Relauncher::relaunch() {
    const QString program =
        m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program;
    const qint64 pid = m_options.pid > 0 ? m_options.pid : QCoreApplication::applicationPid();
    const QStringList arguments{QString::fromLatin1(kRelaunchAfterArgument), QString::number(pid)};
    const bool started = m_options.start ? m_options.start(program, arguments)
                                         : QProcess::startDetached(program, arguments);
    // A failed start leaves m_quitRequested unset, so a later successful call can still quit.
    if (!started || m_quitRequested) return started;
    m_quitRequested = true;
    if (m_options.quit)
        m_options.quit();
    else
        QCoreApplication::quit();
    return true;
}

std::optional<pid_t> Relauncher::relaunchPid(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QString::fromLatin1(kRelaunchAfterArgument));
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    bool ok = false;
    const qlonglong value = arguments.at(at + 1).toLongLong(&ok);
    // For kill(), 0 and negative numbers address process groups, larger values do not fit a 32-bit
    // pid_t, and waiting for our own pid could only run into the limit.
    if (!ok || value <= 0 || value > 0x7fffffff || value == ::getpid()) return std::nullopt;
    return static_cast<pid_t>(value);
}

bool Relauncher::isSameProgram(pid_t pid) {
    const QString theirs = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // An unreadable link gives an empty target, which must not count as a match.
    return !theirs.isEmpty() && theirs == QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool Relauncher::waitForProcessEnd(pid_t pid, int limitMs, int pollMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (isAlive(pid)) {
        if (elapsed.elapsed() >= limitMs) return false;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

}  // namespace kestrune
