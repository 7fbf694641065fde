/*
 * Reads the process's soft limit on open files and raises it to the hard one.
 */
#include "platform/ProcessLimits.h"

#include <sys/resource.h>

namespace kestrune {

unsigned long ProcessLimits::raiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        // Taken over only on success: when the raise is refused, the old soft limit is returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    return static_cast<unsigned long>(files.rlim_cur);
}

unsigned long ProcessLimits::openFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    return static_cast<unsigned long>(files.rlim_cur);
}

}  // namespace kestrune
