#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrune {

// What one client may hold of the server: a connection that stops talking is closed, a body that
// arrives slower than a minimal rate is cut, and beyond the cap only a connection with nothing in
// progress makes room for a new one.
struct ConnectionLimits {
    static constexpr std::chrono::milliseconds kHeadTimeout{10'000};
    // The largest body (1 MiB) at the minimal rate is in within 4 s: slow bodies on every slot
    // free one well inside an editor panel's heartbeat period.
    static constexpr std::chrono::milliseconds kBodyTimeout{2'000};
    static constexpr std::uint64_t kMinBodyRate = 512 * 1024;
    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};
    static constexpr std::chrono::milliseconds kHeadGrace{1'000};
    // Idle connections cost little (no buffer of their own), so the cap is high; it leaves a
    // quarter of the open-file limit, and at least 256 descriptors, to the rest of the program.
    static constexpr std::size_t kMinConnections = 64;
    static constexpr std::size_t kMaxConnections = 16'384;
    static constexpr std::size_t capForOpenFileLimit(unsigned long limit) {
        const unsigned long reserved = std::max(256UL, limit / 4);
        const unsigned long usable = limit > reserved ? limit - reserved : 0;
        return std::clamp<std::size_t>(usable, kMinConnections, kMaxConnections);
    }

    std::chrono::milliseconds headTimeout = kHeadTimeout;  // from a head's first byte to its end
    std::chrono::milliseconds idleTimeout = kIdleTimeout;  // between requests, or without progress
    // A body has this long from its head's end, and 1 s more for every `minBodyRate` bytes that
    // have come in; one that falls behind is cut.
    std::chrono::milliseconds bodyTimeout = kBodyTimeout;
    std::uint64_t minBodyRate = kMinBodyRate;  // bytes a second
    // How long a new connection may wait for its first byte, or a head for its end, before it
    // may be closed to make room.
    std::chrono::milliseconds headGrace = kHeadGrace;
    std::size_t maxConnections = 0;  // 0: from the open-file limit when the server starts
};

}  // namespace kestrune
