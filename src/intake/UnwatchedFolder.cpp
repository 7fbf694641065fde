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
    default: return Reason::other;
    }
}

}  // namespace kestrune
