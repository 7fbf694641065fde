#pragma once

namespace kestrune {

// Limits the program sets for itself at start.
class ProcessLimits {
public:
    // Raises the soft limit of open files to the hard one: the usual soft limit of 1,024 is soon
    // reached by many loopback connections, and some libraries abort when they cannot get one.
    // Returns the soft limit now in force (0 when it cannot be read).
    static unsigned long raiseOpenFileLimit();
    // The soft limit of open files in force (0 when it cannot be read).
    static unsigned long openFileLimit();
};

}  // namespace kestrune
