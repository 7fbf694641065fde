/*
 * Real child processes, python3 and sleep, go through the blocking run and the callback form
 * runAsync. A result holds either the outputs and exit code, or an error when the program did not
 * start or ran out of time. A child ended by terminateAll still gives a value, with crashed set,
 * and not an error.
 */
#include "platform/ProcessRunner.h"

#include "platform/ParentDeath.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace kestrune;
using namespace kestrune::test;

TEST(ProcessRunner, ArgumentsReachTheProgramAsGivenAndOutputsAreSeparate) {
    // A shell would expand or split this string, so getting it back unchanged shows that none
    // stands between.
    const QString tricky = "$HOME; echo 'x' | true `id` *";
    const ProcessResult result = ProcessRunner::run(
        "python3", {"-c", "import sys; print(sys.argv[1]); print('oops', file=sys.stderr); sys.exit(3)", tricky});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, tricky.toUtf8() + "\n");
    EXPECT_EQ(result->standardError, "oops\n");
    EXPECT_EQ(result->exitCode, 3);
    EXPECT_FALSE(result->crashed);
}

TEST(ProcessRunner, MissingProgramFailsToStart) {
    const ProcessResult result = ProcessRunner::run("/nonexistent/tool", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ProcessError::failedToStart);
}

TEST(ProcessRunner, TimeLimitKillsTheChild) {
    QElapsedTimer clock;
    clock.start();
    // The limit is 200 ms against a sleep of 30 s; the 10 s bound leaves room for a busy machine.
    const ProcessResult result = ProcessRunner::run("/bin/sleep", {"30"}, 200);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ProcessError::timedOut);
    EXPECT_LT(clock.elapsed(), 10'000);
}

// The kernel kills the child when the program dies.
TEST(ProcessRunner, ChildAsksForDeathWithItsParent) {
    // The child asks the kernel for its own parent-death signal and prints it, so no parent has to
    // die.
    const ProcessResult result = ProcessRunner::run(
        "python3", {"-c", "import ctypes; v = ctypes.c_int(); "
                          "ctypes.CDLL(None).prctl(2, ctypes.byref(v)); print(v.value)"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput.trimmed().toInt(), SIGKILL);
}

// A tool is known to run (for the next start too, should the program be cut off) until it is gone.
TEST(ProcessRunner, TerminateAllEndsRunningChildrenAndAnswersOnTheMainThread) {
    QTemporaryDir folder;
    const QString marker = folder.filePath("started");
    QObject receiver;
    std::optional<ProcessResult> answer;
    bool onMainThread = false;
    ProcessRunner::runAsync("python3",
                            {"-c", "import sys, time; open(sys.argv[1], 'w').close(); time.sleep(60)", marker},
                            120'000, &receiver, [&](ProcessResult result) {
                                answer = std::move(result);
                                onMainThread = QThread::currentThread() == receiver.thread();
                            });
    // The script itself makes the marker, so from here on a child is surely running for
    // terminateAll to end.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 30'000));
    EXPECT_FALSE(toolsGone());
    ProcessRunner::terminateAll();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 10'000));
    EXPECT_TRUE(toolsGone());
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(*answer);
    EXPECT_TRUE((*answer)->crashed);
}
