#pragma once

#include <csignal>

class QProcess;

namespace kestrune {

// Makes a child process receive `signal` when the thread that started it ends, so a child never
// outlives the program. Start such children from the main thread: the kernel ties this to the
// starting thread, not to the whole process.
void endWithParent(QProcess& process, int signal = SIGKILL);

}  // namespace kestrune
