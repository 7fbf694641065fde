#include "platform/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

int StandardStreams::ensureOpen() {
    int opened = 0;
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // Not close-on-exec: these are the standard streams a child started from here inherits.
        const int fd = ::open("/dev/null", O_RDWR);
        if (fd < 0) return opened;
        // open takes the lowest free number, which is this one while no other thread runs.
        if (fd != stream) {
            const int placed = ::dup2(fd, stream);
            ::close(fd);
            if (placed < 0) return opened;
        }
        ++opened;
    }
    return opened;
}

}  // namespace kestrune
