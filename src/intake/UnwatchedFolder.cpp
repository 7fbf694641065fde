#include "intake/UnwatchedFolder.h"

#include <cerrno>

namespace kestrune {

UnwatchedFolder::Reason UnwatchedFolder::reason() const {
    switch (error) {
    case ENOENT: return Reason::missing;
    case ENOTDIR: return Reason::notAFolder;
    case EACCES:
    case EPERM: return Reason::noAccess;
    case ENOSPC: return Reason::outOfWatches;
    // The program raises its own limit of open files at start: what is left is the instances'.
    case EMFILE: return Reason::outOfInstances;
    case ESTALE: return Reason::replaced;
    default: return Reason::other;
    }
}

}  // namespace kestrune
