#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>

namespace kestrune {

// One running process as the workspace sees it.
struct RunningApplication {
    qint64 pid = 0;
    // Base name of the executable (/proc/PID/exe), or the kernel's command name when the
    // executable cannot be read (another user's process, a kernel thread).
    QString executableName;
};

enum class WorkspaceError {
    notSupported,   // the desktop offers no way to do this here
    notFound,       // no such process, or the helper tool is missing
    launchFailed,
};

QString workspaceErrorText(WorkspaceError error);

// Running applications, activation and opening things with the user's programs.
class Workspace {
public:
    // Reads /proc afresh on every call; safe from any thread.
    static QList<RunningApplication> runningApplications();

    // Brings the windows of a process to the front where the desktop allows it (wmctrl on X11).
    // Best effort: the request runs in the background and its outcome is not known to the caller.
    static Status<WorkspaceError> activate(qint64 pid);

    // Opens a file, folder or URL with the user's preferred program (xdg-open). The helper is
    // started from the main thread (queued there when called from another thread).
    static Status<WorkspaceError> open(const QString& pathOrUrl);

    // For the macOS tools that have no Linux counterpart (osascript, launchctl, pluginkit, lsregister).
    static Status<WorkspaceError> unsupported() { return Status<WorkspaceError>::failure(WorkspaceError::notSupported); }
};

}  // namespace kestrune
