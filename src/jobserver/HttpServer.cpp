#include "jobserver/HttpServer.h"

#include "jobserver/HttpConnection.h"
#include "platform/ProcessLimits.h"

#include <asio/ip/address.hpp>
#include <asio/post.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>

namespace kestrune {

namespace {

ConnectionLimits withCap(ConnectionLimits limits) {
    if (limits.maxConnections == 0)
        limits.maxConnections = ConnectionLimits::capForOpenFileLimit(ProcessLimits::openFileLimit());
    return limits;
}

}  // namespace

HttpServer::HttpServer(const Router& router, ConnectionLimits limits)
    : m_router(router), m_limits(withCap(limits)), m_connections(m_limits.maxConnections, m_limits.stallGrace) {}

HttpServer::~HttpServer() {
    m_io.stop();
    if (m_thread.joinable()) m_thread.join();
    m_connections.clear();
    m_waiting.reset();
}

Result<std::uint16_t, std::error_code> HttpServer::start(const std::string& address, std::uint16_t port) {
    using Failure = Result<std::uint16_t, std::error_code>;
    std::error_code error;
    const asio::ip::address ip = asio::ip::make_address(address, error);
    if (error) return Failure::failure(error);
    const asio::ip::tcp::endpoint endpoint(ip, port);
    // Close-on-exec from the start, as every descriptor of the program: a program started from
    // this one (a relaunch) must not keep the port from the next server.
    const int listener = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return Failure::failure(std::error_code(errno, asio::error::get_system_category()));
    m_acceptor.assign(endpoint.protocol(), listener, error);
    if (error) {
        ::close(listener);
        return Failure::failure(error);
    }
    m_acceptor.non_blocking(true, error);
    if (!error) m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) m_acceptor.bind(endpoint, error);
    if (!error) m_acceptor.listen(kListenBacklog, error);
    if (error) {
        std::error_code ignored;
        m_acceptor.close(ignored);
        return Failure::failure(error);
    }
    const std::uint16_t bound = m_acceptor.local_endpoint(error).port();
    m_listener = listener;
    accept();
    m_thread = std::thread([this] { run(); });
    return bound;
}

void HttpServer::stopListening() {
    if (m_listener < 0) return;
    // The kernel stops listening at once, whatever the loop is busy with: a connection is refused
    // from this moment. The loop then closes the socket.
    ::shutdown(m_listener, SHUT_RDWR);
    asio::post(m_io, [this] {
        std::error_code ignored;
        m_acceptor.close(ignored);
        m_retryTimer.cancel();
    });
}

void HttpServer::run() {
    // One bad connection must not end the loop: a handler that throws loses only its connection.
    for (;;) {
        try {
            m_io.run();
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "job server: request handling failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "job server: request handling failed\n");
        }
    }
}

// Every wake-up takes all the connections waiting in the backlog (accept4 until EAGAIN), not one:
// while other connections keep the loop busy, a burst would otherwise get in one per turn. Taking
// stops at the cap, where the newcomer waits for room and the rest stay in the backlog.
void HttpServer::accept() {
    if (!m_acceptor.is_open()) return;  // no longer listening
    m_acceptor.async_wait(asio::socket_base::wait_read, [this](std::error_code error) {
        if (error == asio::error::operation_aborted) return;
        if (error) return retryAcceptSoon();
        while (takeOne()) {
        }
    });
}

// accept4 rather than async_accept: the connection is close-on-exec from its first moment.
// True when the next may be taken. False once the backlog is empty, at the cap (the newcomer
// waits for room, admitWaiting() takes up again) or after an error: what comes next is arranged.
bool HttpServer::takeOne() {
    const int fd = ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // Gone before it was taken, or interrupted: take the next.
        if (errno == ECONNABORTED || errno == EINTR) return true;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            accept();
        else
            retryAcceptSoon();
        return false;
    }
    std::error_code error;
    asio::ip::tcp::socket socket(m_io);
    socket.assign(m_acceptor.local_endpoint(error).protocol(), fd, error);
    if (error) {
        ::close(fd);
        retryAcceptSoon();
        return false;
    }
    m_waiting = std::make_shared<HttpConnection>(std::move(socket), m_router, m_connections, m_limits);
    if (!m_connections.admit(m_waiting)) {
        waitForRoom();
        return false;
    }
    m_waiting.reset();
    return true;
}

// Out of descriptors or similar: try again shortly rather than spinning.
void HttpServer::retryAcceptSoon() {
    m_retryTimer.expires_after(std::chrono::milliseconds(100));
    m_retryTimer.async_wait([this](const std::error_code& e) {
        if (!e) accept();
    });
}

void HttpServer::admitWaiting() {
    if (!m_waiting) return;
    if (m_connections.admit(m_waiting)) {
        m_waiting.reset();
        m_graceTimer.cancel();
        accept();
        return;
    }
    waitForRoom();
}

void HttpServer::waitForRoom() {
    // Try again when a connection closes or has nothing left in progress, or when the grace of one
    // waiting on its client is over.
    m_connections.whenRoomMayFree([this] { asio::post(m_io, [this] { admitWaiting(); }); });
    if (const auto graceEnd = m_connections.nextGraceEnd()) {
        m_graceTimer.expires_at(*graceEnd);
        m_graceTimer.async_wait([this](const std::error_code& error) {
            if (!error) admitWaiting();
        });
    }
}

}  // namespace kestrune
