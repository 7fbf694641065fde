/*
 * Puts HTTP load on a loopback port from one thread, using epoll over non-blocking sockets, and
 * returns counts and latency percentiles. Both load functions keep their connections in a vector
 * and store each one's index in its epoll event, so a wake-up leads straight back to its state.
 * Received bytes go through a Responses per connection: readFrom gathers them, then next hands out
 * one status at a time. The burst closes a connection after its single answer, while the open loop
 * warms its connections first, then sends by timetable and pairs answers with requests by their
 * order.
 */
#include "LoopbackLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRequest[] = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr std::size_t kRequestSize = sizeof kRequest - 1;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Expects ascending order and picks an element without interpolating: 200 values at 990 give index
// 198, and 10 values give index 9, the last. The clamp matters at 1000, which would otherwise
// index one past the end.
double percentile(std::vector<double>& sorted, int perMille) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, sorted.size() * std::size_t(perMille) / 1000)];
}

// A non-blocking socket with its connect to 127.0.0.1:port started; -1 when it failed at once.
int startConnect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the usual result on a non-blocking socket; the real outcome comes later, when
    // epoll reports the socket.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Splits a byte stream into whole responses, framed by Content-Length.
class Responses {
public:
    // Appends what the socket has; false when the peer closed or failed.
    bool readFrom(int fd) {
        char chunk[16 * 1024];
        // Reads until the socket is empty. Bytes that came before a close stay in m_bytes even
        // when the result is false, so callers ask next() before acting on it.
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_bytes.append(chunk, std::size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }
    // The status of the next whole response, or 0 while none is complete.
    int next() {
        const std::size_t headEnd = m_bytes.find("\r\n\r\n");
        if (headEnd == std::string::npos) return 0;
        std::size_t length = 0;
        const std::string head = m_bytes.substr(0, headEnd);
        for (const char* name : {"Content-Length:", "content-length:"}) {
            const std::size_t at = head.find(name);
            if (at != std::string::npos) length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
        }
        // Nothing is removed until the whole body is here, so a partial response is parsed again
        // on the next call. With a 100-byte head and a length of 51, the buffer must hold 100 + 4
        // + 51 = 155 bytes, the 4 being the blank-line separator.
        if (m_bytes.size() < headEnd + 4 + length) return 0;
        // The code follows the 9 characters of "HTTP/1.1 ". A head too short to hold one gives -1,
        // which is not 0 and so counts as an error instead of an incomplete response.
        const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : -1;
        m_bytes.erase(0, headEnd + 4 + length);
        return status;
    }

private:
    std::string m_bytes;
};

}  // namespace

// Each connection ends up in exactly one of answered, errors or timeouts, so the three add up to
// connections. The latency figures cover only answers with status 200.
BurstFigures connectionBurst(quint16 port, int connections, std::chrono::milliseconds clientTimeout) {
    struct Connection {
        int fd = -1;
        Clock::time_point start;
        bool sent = false;
        Responses responses;
    };
    BurstFigures figures;
    figures.connections = connections;
    std::vector<Connection> all(static_cast<std::size_t>(connections));
    std::vector<double> latencies;
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    int open = 0;
    // Must run once per open connection: the count of open ones drives the main loop, and fd -1
    // keeps the final sweep from counting this one as a timeout.
    auto finish = [&](Connection& c) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
        --open;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].start = Clock::now();
        all[i].fd = startConnect(port);
        if (all[i].fd < 0) {
            ++figures.errors;
            continue;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, all[i].fd, &event);
        ++open;
    }
    // Counted from after the last connect was started, so the earliest connections get a little
    // longer than clientTimeout.
    const Clock::time_point end = Clock::now() + clientTimeout;
    std::vector<epoll_event> events(256);
    while (open > 0 && Clock::now() < end) {
        const int ready = ::epoll_wait(poller, events.data(), int(events.size()), 10);
        for (int e = 0; e < ready; ++e) {
            Connection& c = all[events[std::size_t(e)].data.u64];
            if (c.fd < 0) continue;
            const std::uint32_t what = events[std::size_t(e)].events;
            if (!c.sent && (what & EPOLLOUT)) {
                // Writability only says that the connect has ended; SO_ERROR tells whether it
                // succeeded. A partial send counts as an error.
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0 || ::send(c.fd, kRequest, kRequestSize, MSG_NOSIGNAL) != ssize_t(kRequestSize)) {
                    ++figures.errors;
                    finish(c);
                    continue;
                }
                c.sent = true;
                epoll_event event{};
                // A connected socket is writable nearly all the time, so keeping EPOLLOUT would
                // wake the loop without pause.
                event.events = EPOLLIN;
                event.data.u64 = events[std::size_t(e)].data.u64;
                ::epoll_ctl(poller, EPOLL_CTL_MOD, c.fd, &event);
            }
            if (what & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
                const bool alive = c.responses.readFrom(c.fd);
                // Asked before alive is looked at, so that an answer followed at once by a close
                // still counts.
                const int status = c.responses.next();
                if (status != 0) {
                    if (status == 200) {
                        ++figures.answered;
                        latencies.push_back(msBetween(c.start, Clock::now()));
                    } else {
                        ++figures.errors;
                    }
                    finish(c);
                } else if (!alive) {
                    ++figures.errors;
                    finish(c);
                }
            }
        }
    }
    for (Connection& c : all) {
        if (c.fd < 0) continue;
        ++figures.timeouts;
        finish(c);
    }
    ::close(poller);
    std::sort(latencies.begin(), latencies.end());
    figures.p99Ms = percentile(latencies, 990);
    figures.worstMs = latencies.empty() ? 0 : latencies.back();
    return figures;
}

// Opens and warms all connections, then runs the timetable; it returns nothing if the first part
// fails. connections and requestsPerSecond must be above zero, since both serve as divisors.
std::optional<OpenLoopFigures> openLoop(quint16 port, int connections, int requestsPerSecond,
                                        std::chrono::seconds duration) {
    struct Connection {
        int fd = -1;
        std::deque<Clock::time_point> due;  // of the requests sent and not yet answered
        Responses responses;
    };
    std::vector<Connection> all(static_cast<std::size_t>(connections));
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    auto closePoller = [&] {
        for (Connection& c : all)
            if (c.fd >= 0) ::close(c.fd);
        ::close(poller);
    };
    // Established first, each with one answered request, so that only the steady load is timed.
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].fd = startConnect(port);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        if (all[i].fd < 0 || ::epoll_ctl(poller, EPOLL_CTL_ADD, all[i].fd, &event) != 0) {
            std::fprintf(stderr, "open loop: connection %zu failed\n", i);
            closePoller();
            return std::nullopt;
        }
    }
    {
        int warm = 0;
        std::vector<bool> sent(all.size(), false);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        std::vector<epoll_event> events(256);
        for (std::size_t i = 0; i < all.size(); ++i) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.u64 = i;
            ::epoll_ctl(poller, EPOLL_CTL_MOD, all[i].fd, &event);
        }
        while (warm < connections && Clock::now() < end) {
            const int ready = ::epoll_wait(poller, events.data(), int(events.size()), 10);
            for (int e = 0; e < ready; ++e) {
                const std::size_t i = events[std::size_t(e)].data.u64;
                Connection& c = all[i];
                if (!sent[i] && (events[std::size_t(e)].events & EPOLLOUT)) {
                    sent[i] = ::send(c.fd, kRequest, kRequestSize, MSG_NOSIGNAL) == ssize_t(kRequestSize);
                    epoll_event event{};
                    // From here on only input needs to wake the loop. The timed part below relies
                    // on this, as EPOLLOUT would end its waits at once.
                    event.events = EPOLLIN;
                    event.data.u64 = i;
                    ::epoll_ctl(poller, EPOLL_CTL_MOD, c.fd, &event);
                }
                if (events[std::size_t(e)].events & EPOLLIN) {
                    c.responses.readFrom(c.fd);
                    if (c.responses.next() == 200) ++warm;
                }
            }
        }
        if (warm < connections) {
            std::fprintf(stderr, "open loop: only %d of %d connections answered their first request\n", warm,
                         connections);
            closePoller();
            return std::nullopt;
        }
    }

    OpenLoopFigures figures;
    std::vector<double> latencies;
    const long long total = (long long)requestsPerSecond * duration.count();
    latencies.reserve(std::size_t(total));
    // Rounded down to whole nanoseconds: 3,000 a second gives 333,333 ns.
    const Clock::duration interval = std::chrono::nanoseconds(1'000'000'000 / requestsPerSecond);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(10);
    const Clock::time_point giveUp = start + duration + std::chrono::seconds(5);
    long long outstanding = 0;
    long long next = 0;
    std::vector<epoll_event> events(256);
    // Charges every request in flight on this connection as an error and keeps outstanding in
    // step. Later turns of the connection find fd -1 and count as errors too.
    auto fail = [&](Connection& c) {
        figures.errors += (long long)c.due.size();
        outstanding -= (long long)c.due.size();
        c.due.clear();
        ::epoll_ctl(poller, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
    };
    for (;;) {
        Clock::time_point now = Clock::now();
        // Sends everything already due, so a late wake-up is made good with a burst. Due times
        // come from start, not from the previous send, so delays do not add up: with a 1 ms
        // interval and 3 connections, request 4 is due at start + 4 ms on connection 1.
        for (; next < total && start + next * interval <= now; ++next) {
            Connection& c = all[std::size_t(next % connections)];
            // Counts attempts, failed sends included, so that at the end sent equals answered plus
            // errors.
            ++figures.sent;
            if (c.fd < 0 || ::send(c.fd, kRequest, kRequestSize, MSG_NOSIGNAL) != ssize_t(kRequestSize)) {
                ++figures.errors;
                continue;
            }
            c.due.push_back(start + next * interval);
            ++outstanding;
        }
        if ((next >= total && outstanding == 0) || now > giveUp) break;
        // Once all is sent there is no next due time, so the loop wakes at least every 10 ms to
        // check giveUp.
        const Clock::time_point wake =
            next < total ? Clock::time_point(start + next * interval) : Clock::time_point(now + std::chrono::milliseconds(10));
        const auto wait = std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), wake - now);
        const timespec timeout{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
        // Takes its time-out in nanoseconds, where epoll_wait counts whole milliseconds, too
        // coarse for an interval such as 333 µs.
        const int ready = ::epoll_pwait2(poller, events.data(), int(events.size()), &timeout, nullptr);
        now = Clock::now();
        for (int e = 0; e < ready; ++e) {
            Connection& c = all[events[std::size_t(e)].data.u64];
            if (c.fd < 0) continue;
            const bool alive = c.responses.readFrom(c.fd);
            while (const int status = c.responses.next()) {
                if (c.due.empty()) break;
                if (status == 200) {
                    ++figures.answered;
                    // Answers on one connection come in the order of its requests, so the oldest
                    // due time belongs to this one.
                    latencies.push_back(msBetween(c.due.front(), now));
                } else {
                    ++figures.errors;
                }
                c.due.pop_front();
                --outstanding;
            }
            // Comes after the loop, so answers received before the close are counted first.
            if (!alive) fail(c);
        }
    }
    figures.errors += outstanding;  // never answered
    closePoller();
    std::sort(latencies.begin(), latencies.end());
    figures.medianMs = percentile(latencies, 500);
    figures.p99Ms = percentile(latencies, 990);
    figures.p999Ms = percentile(latencies, 999);
    figures.worstMs = latencies.empty() ? 0 : latencies.back();
    return figures;
}

std::vector<int> idleConnections(quint16 port, int count) {
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is blocking, so success here means an established connection. The first
        // failure ends the run but keeps those already open.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        held.push_back(fd);
    }
    return held;
}
