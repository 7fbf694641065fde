/*
 * Starts the running test binary a second time under dbus-run-session and reports how that copy
 * ended. The marker variable is put into the child's environment alone, so the copy knows it is
 * inside and starts no further one. A missing runner gives nullopt, and judging the result is left
 * to the caller.
 */
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kestrune::test {

namespace {
constexpr char kInsideBusVariable[] = "KESTRUNE_TEST_INSIDE_PRIVATE_BUS";
}

bool insidePrivateBus() { return !qEnvironmentVariableIsEmpty(kInsideBusVariable); }

std::optional<PrivateBusRun> runInPrivateBus(const QString& gtestFilter, int timeoutMs) {
    const QString runner = QStandardPaths::findExecutable("dbus-run-session");
    if (runner.isEmpty()) return std::nullopt;
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kInsideBusVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {"--", QCoreApplication::applicationFilePath(), "--gtest_filter=" + gtestFilter});
    PrivateBusRun run;
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        // The killed child still has to be reaped before its status and output are read; five
        // seconds bound that wait.
        child.waitForFinished(5000);
    }
    run.exitStatus = child.exitStatus();
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

}  // namespace kestrune::test
