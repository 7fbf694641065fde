#pragma once

#include <csignal>

class QProcess;

namespace kestrune {

// Makes a child process receive `signal` when the thread that started it ends, so a child never
// outlives the program. Start such children from the main thread: the kernel ties this to the
// starting thread, not to the whole process.
//
// A tool busy in a write to a slow disk ends only once that write returns, after the program is
// gone. With `heldUntilGone` the child holds a lock on a file of the program's own folder until it
// has ended, so that the next start can tell when the tools of the last run are gone (toolsGone).
void endWithParent(QProcess& process, int signal = SIGKILL, bool heldUntilGone = false);

// Whether no child started with `heldUntilGone` (of this run or an earlier one) still runs; asks
// without waiting.
bool toolsGone();

}  // namespace kestrune
