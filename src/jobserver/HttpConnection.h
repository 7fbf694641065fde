#pragma once

#include "jobserver/HttpRequest.h"
#include "jobserver/RequestParser.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrune {

class Router;

// One accepted socket: reads a chunk, parses it, answers every request it completes in arrival
// order, writes the answers, and only then reads again. A GET is answered at its head, any other
// method at the end of its body.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>, private RequestParser::Listener {
public:
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    HttpConnection(asio::ip::tcp::socket socket, const Router& router);
    void start();

private:
    void readSome();
    void handleRead(std::size_t size);
    void writeOutput();
    void closeGracefully();
    void drainUntilClosed();

    bool onRequestHead(HttpRequest head, std::optional<std::uint64_t> declaredLength) override;
    bool onRequestBody(std::string_view bytes) override;
    bool onRequestEnd(bool keepAlive) override;
    void respond(const HttpRequest& request);
    bool refuseTooLarge(const HttpRequest* request);

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_lingerTimer;
    const Router& m_router;
    RequestParser m_parser;
    std::array<char, 16 * 1024> m_readBuffer;
    std::string m_output;
    std::optional<HttpRequest> m_current;  // a non-GET request waiting for its body's end
    std::uint64_t m_bodyBytes = 0;
    bool m_closing = false;
};

}  // namespace kestrune
