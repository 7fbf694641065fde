#pragma once

#include "jobserver/ConnectionLimits.h"
#include "jobserver/ConnectionManager.h"
#include "jobserver/HttpRequest.h"
#include "jobserver/RequestParser.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrune {

class Router;

// One accepted socket: reads a chunk, parses it, answers the requests it completes in arrival
// order (a bounded number before other connections get a turn), writes the answers, and only then
// reads again. A GET is answered at its head, any other method at the end of its body. A head that
// takes too long, a body slower than the minimal rate, an answer the client does not take up in
// time, or a connection idle too long, is closed. It tells the manager what it is doing whenever it
// waits, so that the manager knows which connections have nothing in progress.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>, private RequestParser::Listener {
public:
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    HttpConnection(asio::ip::tcp::socket socket, const Router& router, ConnectionManager& manager,
                   const ConnectionLimits& limits);
    // Called by the manager once the connection is registered at `place`.
    void start(ConnectionManager::Place place);
    // Closes the socket at once and unregisters. Pending operations end with errors; a completion
    // already queued before the stop is ignored when it runs.
    void stop();
    // The client has sent bytes that have not been read yet.
    bool hasUnreadBytes() const;

private:
    void readSome();
    void readReady();
    void handleRead(const char* data, std::size_t size);
    void handleOutcome(RequestParser::Outcome outcome);
    void continueWith();
    void writeOutput();
    void outputWritten();
    void closeGracefully();
    void drainUntilClosed();
    void armDeadline();
    void setDeadline(std::chrono::steady_clock::time_point at);
    void waitForDeadline();
    void deadlinePassed();
    void setActivity(ConnectionManager::Activity activity);

    bool onRequestHead(HttpRequest head, std::optional<std::uint64_t> declaredLength) override;
    bool onRequestBody(std::string_view bytes) override;
    bool onRequestEnd(bool keepAlive) override;
    void respond(const HttpRequest& request);
    bool refuseTooLarge(const HttpRequest* request);

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_lingerTimer;
    asio::steady_timer m_deadline;
    const Router& m_router;
    ConnectionManager& m_manager;
    const ConnectionLimits& m_limits;
    ConnectionManager::Place m_place;
    RequestParser m_parser;
    std::string m_output;
    std::optional<HttpRequest> m_current;  // a non-GET request waiting for its body's end
    std::uint64_t m_bodyBytes = 0;
    bool m_closing = false;
    bool m_yielded = false;     // the parser holds bytes of a later request
    enum class Wait { idle, head, body, write };
    Wait m_wait = Wait::idle;   // what the deadline running is for
    bool m_deadlineWaiting = false;
    bool m_readWaiting = false;  // waiting for the client's bytes, not for it to take ours
    std::chrono::steady_clock::time_point m_deadlineAt;
    std::chrono::steady_clock::time_point m_bodyStart;  // the current request's head ended
    bool m_stopped = false;
    bool m_received = false;  // the client has sent something
};

}  // namespace kestrune
