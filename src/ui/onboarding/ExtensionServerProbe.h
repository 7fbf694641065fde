#pragma once

#include <cstdint>
#include <functional>

namespace kestrune {

// Whether the job server answers on this machine, as the browser extension would reach it:
// GET http://127.0.0.1:<port>/health, true only for a 200 answer (a redirect is not followed).
// The answer comes on the main thread after at most `timeoutMs`; the main thread never waits. The
// probe runs to its end whoever asked, so `done` must guard its own receiver.
void checkExtensionServerConnection(std::uint16_t port, int timeoutMs, std::function<void(bool reachable)> done);

}  // namespace kestrune
