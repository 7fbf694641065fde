#pragma once

#include "jobserver/ConnectionLimits.h"
#include "jobserver/ConnectionManager.h"
#include "platform/Result.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

namespace kestrune {

class Router;

// The listening socket and the one event-loop thread that serves it and every connection.
// Destroying the server stops the loop and closes every connection.
class HttpServer {
public:
    // The system's largest backlog, so that a burst of connections is not refused.
    static constexpr int kListenBacklog = asio::socket_base::max_listen_connections;

    explicit HttpServer(const Router& router, ConnectionLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds on the caller's thread, then starts the event loop. Returns the bound port.
    Result<std::uint16_t, std::error_code> start(const std::string& address, std::uint16_t port);
    // From now on every new connection is refused; those already open are served until the end.
    // Any thread.
    void stopListening();

private:
    void accept();
    bool takeOne();
    void retryAcceptSoon();
    void admitWaiting();
    void waitForRoom();
    void run();

    const Router& m_router;
    const ConnectionLimits m_limits;
    asio::io_context m_io{1};
    asio::ip::tcp::acceptor m_acceptor{m_io};
    int m_listener = -1;  // the acceptor's socket, set before the loop starts
    asio::steady_timer m_retryTimer{m_io};
    // While every connection is busy, the newcomer accepted last waits here and no other is
    // accepted: the rest wait in the listen backlog.
    std::shared_ptr<HttpConnection> m_waiting;
    asio::steady_timer m_graceTimer{m_io};
    ConnectionManager m_connections;
    std::thread m_thread;
};

}  // namespace kestrune
