#pragma once

#include <QProcess>
#include <QString>

#include <optional>

namespace kestrune::test {

// A test that needs a session bus of its own runs its program again under dbus-run-session,
// with a variable set so the copy inside knows where it is.
bool insidePrivateBus();

struct PrivateBusRun {
    bool finished = false;  // within the time limit
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QString output;  // standard output and error, merged
};

// Runs this test program inside a private session bus with `gtestFilter` and waits for it.
// Nothing when dbus-run-session is not installed.
std::optional<PrivateBusRun> runInPrivateBus(const QString& gtestFilter, int timeoutMs);

}  // namespace kestrune::test
