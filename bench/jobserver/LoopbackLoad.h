#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>
#include <vector>

// Load shapes that wrk does not make, on 127.0.0.1 only, each bounded in count and time.

// Many connections opened at once, one GET /health each: the time from each connect() to its
// whole answer.
struct BurstFigures {
    int connections = 0;
    int answered = 0;
    int timeouts = 0;  // no answer within the client's time-out
    int errors = 0;    // refused, reset or closed before the answer
    double p99Ms = 0;
    double worstMs = 0;  // of the answered ones
};
BurstFigures connectionBurst(quint16 port, int connections, std::chrono::milliseconds clientTimeout);

// An open loop: GET /health at a fixed rate, spread in turn over established keep-alive
// connections, whatever the answers' pace. Latency counts from when a request was due, so a stall
// is charged to every request it delayed.
struct OpenLoopFigures {
    long long sent = 0;
    long long answered = 0;
    long long errors = 0;  // closed connections, answers other than 200, or none by the end
    double medianMs = 0;
    double p99Ms = 0;
    double p999Ms = 0;
    double worstMs = 0;
};
std::optional<OpenLoopFigures> openLoop(quint16 port, int connections, int requestsPerSecond,
                                        std::chrono::seconds duration);

// Connections to 127.0.0.1:port that send nothing, as panels and browsers leave them open: their
// descriptors, for the caller to close. Fewer than `count` when the system refused more.
std::vector<int> idleConnections(quint16 port, int count);
