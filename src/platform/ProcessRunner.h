#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrune {

struct ProcessOutput {
    int exitCode = 0;
    bool crashed = false;  // ended by a signal
    QByteArray standardOutput;
    QByteArray standardError;
};

enum class ProcessError { failedToStart, timedOut };

using ProcessResult = Result<ProcessOutput, ProcessError>;

// Runs short-lived tools: an argument list (never a shell), both outputs captured, a time limit.
// A child never outlives the program: it gets SIGKILL when its parent dies, and children still
// running when the application object goes away (or the process exits) are killed. Until it has
// ended it holds the tools' lock (toolsGone), so that a new start knows when the last one's are gone.
class ProcessRunner {
public:
    static constexpr int kDefaultTimeoutMs = 60'000;

    // Blocks the calling thread until the program ends or the time limit passes (the child is then
    // killed). Meant for worker threads; output is read while the child runs, so it cannot stall.
    static ProcessResult run(const QString& program, const QStringList& arguments,
                             int timeoutMs = kDefaultTimeoutMs);

    // Runs on the global thread pool; `done` is called on the main thread with a queued call, and
    // not at all when the receiver (a main-thread object) is gone by then.
    static void runAsync(const QString& program, const QStringList& arguments, int timeoutMs,
                         QObject* receiver, std::function<void(ProcessResult)> done);

    // Kills every child still running. Safe to call more than once and from any thread.
    static void terminateAll();
};

}  // namespace kestrune
