/*
 * Takes HTTP/1.1 answers out of a byte buffer that lives as long as the connection. fill() waits
 * on the socket once and appends what arrives; read() cuts one response off the front and leaves
 * the rest, so pipelined answers come out in order. closedByServer() appends to the same buffer,
 * while post() and get() only build request text.
 */
#include "RawClientFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kestrune::test {

// Compares names without regard to case and gives the first match, or null. The pointer refers
// into `headers`, so it lasts only as long as the response does.
const std::string* RawResponse::header(const std::string& name) const {
    for (const auto& [field, value] : headers) {
        if (strcasecmp(field.c_str(), name.c_str()) == 0) return &value;
    }
    return nullptr;
}

std::vector<std::string> RawResponse::headerNames() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
}

RawClient::RawClient(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // Makes connected() false and keeps the destructor from closing the same descriptor number
        // twice.
        m_fd = -1;
    }
}

RawClient::~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
}

bool RawClient::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// One wait and one recv, so the buffer may then hold part of a response or several. False covers
// time-out, error and end of stream alike.
bool RawClient::fill(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    m_buffer.append(chunk, std::size_t(n));
    return true;
}

std::optional<RawResponse> RawClient::read(bool headRequest, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&] {
        // Clamped at 0 because poll takes a negative time-out as "wait forever".
        return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               deadline - std::chrono::steady_clock::now())
                                               .count()));
    };
    std::size_t headEnd;
    // The buffer is searched before the socket is touched, so an answer that came along with the
    // previous one needs no further wait.
    while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!fill(remaining())) return std::nullopt;
    }
    RawResponse response;
    const std::string head = m_buffer.substr(0, headEnd);
    m_buffer.erase(0, headEnd + 4);

    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
    // The prefix is 9 characters long: in "HTTP/1.1 404 Not Found" atoi starts at "404" and stops
    // at the space.
    response.status = std::atoi(statusLine.c_str() + 9);
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // `head` was cut before its final CRLF, so the last field has no line end and runs to the
        // end of the string.
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) return std::nullopt;
        response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    std::size_t length = 0;
    if (const std::string* value = response.header("Content-Length")) length = std::stoul(*value);
    if (headRequest) length = 0;
    // Without a Content-Length the length stays 0: the body is empty and any bytes after the head
    // remain buffered.
    while (m_buffer.size() < length) {
        if (!fill(remaining())) return std::nullopt;
    }
    response.body = m_buffer.substr(0, length);
    m_buffer.erase(0, length);
    return response;
}

std::optional<RawResponse> RawClient::request(const std::string& bytes) {
    if (!send(bytes)) return std::nullopt;
    return read(bytes.rfind("HEAD ", 0) == 0);
}

bool RawClient::closedByServer(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
        m_buffer.append(chunk, std::size_t(n));
    }
}

// Each line in `extraHeaders` must bring its own CRLF, as the text is spliced in before
// Content-Length. A body of "{}" gives "Content-Length: 2".
std::string post(const std::string& target, const std::string& body, const std::string& extraHeaders) {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string get(const std::string& target, const std::string& extraHeaders) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

}  // namespace kestrune::test
