#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrune {

// What one client may hold of the server: a connection that stops talking is closed, a body that
// arrives slower than a minimal rate is cut, an answer the client does not take up in time is
// dropped with its connection, and beyond the cap only a connection with nothing in progress, or
// one kept waiting on its client, makes room for a new one.
struct ConnectionLimits {
    static constexpr std::chrono::milliseconds kHeadTimeout{10'000};
    // The largest body (1 MiB) at the minimal rate is in within 4 s: slow bodies on every slot
    // free one well inside an editor panel's heartbeat period.
    static constexpr std::chrono::milliseconds kBodyTimeout{2'000};
    static constexpr std::uint64_t kMinBodyRate = 512 * 1024;
    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};
    // A client that pipelines requests and does not read the answers holds its slot and our
    // memory; on loopback a reading client takes any answer of ours at once.
    static constexpr std::chrono::milliseconds kWriteTimeout{5'000};
    static constexpr std::chrono::milliseconds kStallGrace{1'000};
    // The kernel's buffer for a connection's answers. Left to grow by itself it takes megabytes of
    // answers from a client that reads none, which is then answered at length before its answers
    // back up to us, where their wait is seen and bounded. A client that reads takes any answer
    // through a small one at loopback speed.
    static constexpr int kSendBufferBytes = 64 * 1024;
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
    // From an answer's first wait for the client to take it until its last byte is taken.
    std::chrono::milliseconds writeTimeout = kWriteTimeout;
    // How long a connection may keep us waiting on its client (for its first byte, for the end of
    // a head, or to take an answer) before it may be closed to make room.
    std::chrono::milliseconds stallGrace = kStallGrace;
    std::size_t maxConnections = 0;  // 0: from the open-file limit when the server starts
};

}  // namespace kestrune
