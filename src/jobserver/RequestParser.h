#pragma once

#include "jobserver/HttpRequest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kestrune {

// Incremental HTTP/1.1 request parser (llhttp) for one connection. It reports each request as its
// head, its body parts and its end, in the order they arrive; several pipelined requests may come
// out of one feed.
class RequestParser {
public:
    // Request line plus header fields; a larger head, or one with more fields, is malformed.
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    static constexpr std::size_t kMaxHeaderFields = 100;
    // Requests completed by one feed before the parser yields, so that a client pipelining many
    // requests does not hold the one event-loop thread while others wait.
    static constexpr int kMaxRequestsPerFeed = 16;

    class Listener {
    public:
        virtual ~Listener() = default;
        // Each returns false to stop parsing (the connection is closing).
        virtual bool onRequestHead(HttpRequest head, std::optional<std::uint64_t> declaredLength) = 0;
        virtual bool onRequestBody(std::string_view bytes) = 0;
        virtual bool onRequestEnd(bool keepAlive) = 0;
    };

    // yielded: bytes are left over; resume() goes on with them.
    enum class Outcome { needMore, yielded, stopped, malformed };

    explicit RequestParser(Listener& listener);
    ~RequestParser();
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    Outcome feed(const char* data, std::size_t size);
    Outcome resume();
    // Part of a request head has arrived and its end has not.
    bool inHead() const;
    // Part of a request has arrived and its end has not.
    bool inMessage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kestrune
