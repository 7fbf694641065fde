#pragma once

#include <chrono>
#include <cstddef>

namespace kestrune {

// What one client may hold of the server: a connection that stops talking is closed, and beyond
// the cap the connection that has waited longest makes room for the new one.
struct ConnectionLimits {
    static constexpr std::chrono::milliseconds kHeadTimeout{10'000};
    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};
    static constexpr std::size_t kMaxConnections = 256;

    std::chrono::milliseconds headTimeout = kHeadTimeout;  // from a head's first byte to its end
    std::chrono::milliseconds idleTimeout = kIdleTimeout;  // between requests, or without progress
    std::size_t maxConnections = kMaxConnections;
};

}  // namespace kestrune
