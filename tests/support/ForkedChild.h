#pragma once

#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <string>

#include <signal.h>
#include <sys/wait.h>

namespace kestrune::test {

// A forked child's work (a filing cut off at a moment) takes several times longer on a busy
// machine; it still ends well within a test's own bound.
inline constexpr int kChildBoundMs = 4 * kDefaultWaitMs;

// Waits for a forked child to end, at most `timeoutMs`: one still running then is killed. Empty
// when it exited with status 0; otherwise how it ended, for the failure message. The parent's
// event loop is not run meanwhile, so that nothing of the parent reacts to what the child does.
inline std::string endOfChild(pid_t child, int timeoutMs = kChildBoundMs) {
    const QDeadlineTimer deadline(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return "cannot wait for it: errno " + std::to_string(errno);
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return "still running after " + std::to_string(timeoutMs / 1000) + " s, killed";
        }
        QThread::msleep(2);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? std::string() : "status " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace kestrune::test
