#include "browserhost/NativeMessagingHost.h"

#include "platform/StandardStreams.h"
#include "platform/SystemLog.h"

#include <unistd.h>

// Started by a browser with its own arguments (the caller's origin, or the manifest path and the
// extension's ID), which the host does not need. Standard output carries only frames.
int main() {
    kestrune::StandardStreams::ensureOpen();
    kestrune::SystemLog::open(QStringLiteral("kestrune-browser-host"));
    kestrune::NativeMessagingHost host(STDIN_FILENO, STDOUT_FILENO, &kestrune::SystemLog::write);
    return host.run();
}
