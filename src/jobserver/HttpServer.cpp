#include "jobserver/HttpServer.h"

#include "jobserver/HttpConnection.h"
#include "platform/ProcessLimits.h"

#include <asio/ip/address.hpp>
#include <asio/post.hpp>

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
    : m_router(router), m_limits(withCap(limits)), m_connections(m_limits.maxConnections, m_limits.headGrace) {}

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
    m_acceptor.open(endpoint.protocol(), error);
    if (error) return Failure::failure(error);
    m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) m_acceptor.bind(endpoint, error);
    if (!error) m_acceptor.listen(kListenBacklog, error);
    if (error) {
        std::error_code ignored;
        m_acceptor.close(ignored);
        return Failure::failure(error);
    }
    const std::uint16_t bound = m_acceptor.local_endpoint(error).port();
    accept();
    m_thread = std::thread([this] { run(); });
    return bound;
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

void HttpServer::accept() {
    m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
            // Out of descriptors or similar: try again shortly rather than spinning.
            m_retryTimer.expires_after(std::chrono::milliseconds(100));
            m_retryTimer.async_wait([this](const std::error_code& e) {
                if (!e) accept();
            });
            return;
        }
        m_waiting = std::make_shared<HttpConnection>(std::move(socket), m_router, m_connections, m_limits);
        admitWaiting();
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
    // Try again when a connection closes or has nothing left in progress, or when an unfinished
    // head's grace is over.
    m_connections.whenRoomMayFree([this] { asio::post(m_io, [this] { admitWaiting(); }); });
    if (const auto graceEnd = m_connections.nextHeadGraceEnd()) {
        m_graceTimer.expires_at(*graceEnd);
        m_graceTimer.async_wait([this](const std::error_code& error) {
            if (!error) admitWaiting();
        });
    }
}

}  // namespace kestrune
