/*
 * Lists processes from /proc and leaves window activation and opening to the helper programs
 * wmctrl and xdg-open. Both requests check what they can up front and return without waiting for
 * the helper: activation makes its blocking calls on a pool thread, while opening starts a process
 * that cleans itself up through signals. Success therefore means that the request was handed over,
 * not that a window came up.
 */
#include "platform/Workspace.h"

#include "platform/MainThread.h"
#include "platform/ParentDeath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <unistd.h>

#include <climits>

namespace kestrune {

namespace {

// Bounds each wait on wmctrl separately, so the two waits of one activation can add up to 6
// seconds.
constexpr int kHelperTimeoutMs = 3000;

QString executableNameOf(const char* pidText) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%s/exe", pidText);
    char target[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length > 0) {
        QString path = QString::fromLocal8Bit(target, length);
        // A binary replaced on disk (an update) still names the old file.
        if (path.endsWith(QLatin1String(" (deleted)"))) path.chop(10);
        // "/usr/bin/foo (deleted)" has become "/usr/bin/foo" by now and gives "foo".
        const qsizetype slash = path.lastIndexOf('/');
        return slash >= 0 ? path.mid(slash + 1) : path;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(QLatin1String(pidText)));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool hasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Finds a window of the process with "wmctrl -lp" and activates it with "wmctrl -i -a".
void activateWithWmctrl(const QString& wmctrl, qint64 pid) {
    QProcess list;
    list.start(wmctrl, {"-lp"});
    if (!list.waitForFinished(kHelperTimeoutMs)) return;
    const QString pidText = QString::number(pid);
    for (const QString& line : QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n')) {
        // "<window id> <desktop> <pid> <host> <title>"
        const QStringList fields = line.simplified().split(' ');
        // The size check skips the empty piece after the last newline. Spaces in a title only add
        // fields behind the three used here. The first window listed for the process is the one
        // activated.
        if (fields.size() >= 3 && fields[2] == pidText) {
            QProcess activate;
            activate.start(wmctrl, {"-i", "-a", fields[0]});
            activate.waitForFinished(kHelperTimeoutMs);
            return;
        }
    }
}

void startOpener(const QString& opener, const QString& target) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    endWithParent(*process, SIGTERM);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that failed to start never emits finished, so it has to be deleted here. Other
    // errors, such as a crash, are left to the connection above.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    process->start(opener, {target});
}

}  // namespace

QString workspaceErrorText(WorkspaceError error) {
    switch (error) {
    case WorkspaceError::notSupported: return QStringLiteral("Not supported here");
    case WorkspaceError::notFound: return QStringLiteral("Not found");
    case WorkspaceError::launchFailed: return QStringLiteral("Could not be started");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about
    // an enumerator missing above.
    return {};
}

QList<RunningApplication> Workspace::runningApplications() {
    QList<RunningApplication> result;
    DIR* proc = ::opendir("/proc");
    if (!proc) return result;
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        char* end = nullptr;
        const long long pid = std::strtoll(name, &end, 10);
        // Only names that are digits throughout are processes: "1234" passes, "12ab" stops at the
        // "a" and is skipped.
        if (*end != '\0') continue;
        QString executable = executableNameOf(name);
        if (executable.isEmpty()) continue;  // the process ended while we looked
        result.append({pid, std::move(executable)});
    }
    ::closedir(proc);
    return result;
}

Status<WorkspaceError> Workspace::activate(qint64 pid) {
    // Checked before the helper, so a process that is gone gives notFound even where activation is
    // not supported.
    if (pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
        return Status<WorkspaceError>::failure(WorkspaceError::notFound);
    }
    const QString wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    if (wmctrl.isEmpty() || !hasDisplay()) return unsupported();
    (void)QtConcurrent::run([wmctrl, pid] { activateWithWmctrl(wmctrl, pid); });
    return Done{};
}

Status<WorkspaceError> Workspace::open(const QString& pathOrUrl) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return Status<WorkspaceError>::failure(WorkspaceError::notFound);
    // launchFailed covers only the hand-over to the main thread; a helper that fails to start
    // later is not reported to the caller.
    if (!runOnMainThread([opener, pathOrUrl] { startOpener(opener, pathOrUrl); }))
        return Status<WorkspaceError>::failure(WorkspaceError::launchFailed);
    return Done{};
}

}  // namespace kestrune
