#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::test {

struct RawResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    std::string body;

    const std::string* header(const std::string& name) const;
    std::vector<std::string> headerNames() const;
};

// A blocking TCP client on 127.0.0.1 that writes raw bytes and reads HTTP/1.1 responses, so that
// tests see exactly what the server puts on the wire. Every read has a deadline.
class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const std::string& bytes);
    // One response; a HEAD response has no body whatever its Content-Length. None on time-out or EOF.
    std::optional<RawResponse> read(bool headRequest = false, int timeoutMs = 5000);
    // Sends one request and reads its answer.
    std::optional<RawResponse> request(const std::string& bytes);
    // True when the server closes the connection (EOF or reset) before the deadline; bytes that
    // arrive meanwhile are kept in leftover().
    bool closedByServer(int timeoutMs = 5000);
    const std::string& leftover() const { return m_buffer; }

private:
    bool fill(int timeoutMs);

    int m_fd = -1;
    std::string m_buffer;
};

// A request with a body and the fields needed to frame it.
std::string post(const std::string& target, const std::string& body, const std::string& extraHeaders = {});
std::string get(const std::string& target, const std::string& extraHeaders = {});

}  // namespace kestrune::test
