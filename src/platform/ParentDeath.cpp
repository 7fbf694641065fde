#include "platform/ParentDeath.h"

#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

namespace kestrune {

void endWithParent(QProcess& process, int signal) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, signal] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        // The parent may have died between fork and prctl; then nobody would send the signal.
        if (::getppid() != parent) ::_exit(127);
    });
}

}  // namespace kestrune
