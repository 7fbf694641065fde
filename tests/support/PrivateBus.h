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

// The first lines of a test that needs a private session bus: outside one, the test runs again
// inside one (the filter names it), its outcome becomes this test's, and the body is left.
#define KESTRUNE_RUN_INSIDE_PRIVATE_BUS(filter, timeoutMs)                                                   \
    if (!::kestrune::test::insidePrivateBus()) {                                                              \
        const auto child = ::kestrune::test::runInPrivateBus(filter, timeoutMs);                              \
        if (!child) GTEST_SKIP() << "dbus-run-session is not installed";                                      \
        ASSERT_TRUE(child->finished) << "the test inside the private bus did not finish";                     \
        EXPECT_EQ(child->exitCode, 0) << child->output.toStdString();                                         \
        EXPECT_TRUE(child->output.contains("[  PASSED  ]")) << child->output.toStdString();                   \
        return;                                                                                               \
    }
