#include "jobserver/HttpConnection.h"

#include "jobserver/HttpReply.h"
#include "jobserver/Router.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <chrono>

namespace kestrune {

namespace {
// After the last answer of a closing connection, unread request bytes are drained for a while so
// that closing does not reset the connection before the client has read that answer.
constexpr auto kLingerTime = std::chrono::seconds(2);
const std::string kPayloadTooLargeBody = R"({"error":"payload too large"})";
}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, const Router& router, ConnectionManager& manager,
                               const ConnectionLimits& limits)
    : m_socket(std::move(socket)),
      m_lingerTimer(m_socket.get_executor()),
      m_deadline(m_socket.get_executor()),
      m_router(router),
      m_manager(manager),
      m_limits(limits),
      m_parser(*this) {}

void HttpConnection::start(ConnectionManager::Place place) {
    m_place = place;
    std::error_code ignored;
    m_socket.set_option(asio::socket_base::reuse_address(true), ignored);
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    m_socket.set_option(asio::socket_base::send_buffer_size(ConnectionLimits::kSendBufferBytes), ignored);
    m_socket.non_blocking(true, ignored);
    armDeadline();
    readSome();
}

void HttpConnection::stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_deadline.cancel();
    m_lingerTimer.cancel();
    std::error_code ignored;
    // Answers the client has not taken are dropped at once, not kept by the kernel for a client
    // that does not read.
    if (!m_output.empty()) m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
    m_socket.close(ignored);
    m_manager.remove(m_place);
}

bool HttpConnection::hasUnreadBytes() const {
    std::error_code error;
    return m_socket.available(error) > 0 && !error;
}

void HttpConnection::setActivity(ConnectionManager::Activity activity) {
    if (!m_stopped) m_manager.setActivity(m_place, activity);
}

// A head gets a fixed time from its first byte. A body gets a start from its head's end and more
// for every byte in, so one that trickles slower than the minimal rate is cut however steadily it
// trickles. Otherwise the connection may stay idle for a while, counted again from every read.
// Moving the deadline later leaves the timer as it is: when it fires it waits on for the rest, so
// a busy connection does not reset a timer for every request.
void HttpConnection::armDeadline() {
    using std::chrono::steady_clock;
    if (m_parser.inHead()) {
        if (m_wait == Wait::head) return;
        m_wait = Wait::head;
        setDeadline(steady_clock::now() + m_limits.headTimeout);
    } else if (m_parser.inMessage()) {
        m_wait = Wait::body;
        setDeadline(m_bodyStart + m_limits.bodyTimeout +
                    std::chrono::microseconds(m_bodyBytes * 1'000'000 / std::max<std::uint64_t>(m_limits.minBodyRate, 1)));
    } else {
        m_wait = Wait::idle;
        setDeadline(steady_clock::now() + m_limits.idleTimeout);
    }
}

void HttpConnection::setDeadline(std::chrono::steady_clock::time_point at) {
    m_deadlineAt = at;
    if (m_deadlineWaiting && m_deadline.expiry() <= m_deadlineAt) return;
    waitForDeadline();
}

void HttpConnection::waitForDeadline() {
    m_deadlineWaiting = true;
    m_deadline.expires_at(m_deadlineAt);
    m_deadline.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (error) return;  // moved earlier, or the connection is closing
        self->m_deadlineWaiting = false;
        if (std::chrono::steady_clock::now() < self->m_deadlineAt)
            self->waitForDeadline();
        else
            self->deadlinePassed();
    });
}

void HttpConnection::deadlinePassed() {
    // A body whose bytes are in but not yet parsed, because the loop has not come to them yet, is
    // behind on our side, not the client's: it gets the idle time, and the next parse sets its
    // deadline again.
    if (m_wait == Wait::body && (m_yielded || (m_readWaiting && hasUnreadBytes()))) {
        m_deadlineAt = std::chrono::steady_clock::now() + m_limits.idleTimeout;
        waitForDeadline();
        return;
    }
    stop();
}

// Waits until the client has sent something, then reads it into the manager's shared buffer: a
// connection waiting for its client holds no buffer of its own.
void HttpConnection::readSome() {
    using Activity = ConnectionManager::Activity;
    if (m_parser.inHead() || !m_received) {
        setActivity(Activity::head);
    } else {
        setActivity(m_parser.inMessage() ? Activity::busy : Activity::idle);
    }
    m_readWaiting = true;
    m_socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) {
        self->m_readWaiting = false;
        // A wait that completed before a stop still arrives: it is dropped.
        if (error || self->m_stopped) {
            self->stop();  // the loop is stopping
            return;
        }
        self->readReady();
    });
}

void HttpConnection::readReady() {
    auto& buffer = m_manager.readBuffer();
    std::error_code error;
    const std::size_t size = m_socket.read_some(asio::buffer(buffer), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        readSome();
        return;
    }
    if (error) {
        stop();  // closed by the client
        return;
    }
    handleRead(buffer.data(), size);
}

void HttpConnection::handleRead(const char* data, std::size_t size) {
    m_received = true;
    handleOutcome(m_parser.feed(data, size));
}

void HttpConnection::handleOutcome(RequestParser::Outcome outcome) {
    m_yielded = false;
    switch (outcome) {
    case RequestParser::Outcome::needMore:
        break;
    case RequestParser::Outcome::yielded:
        m_yielded = true;
        break;
    case RequestParser::Outcome::stopped:
        m_closing = true;
        break;
    case RequestParser::Outcome::malformed:
        // Answers before it were complete, so the 400 follows them in order.
        m_output += HttpReply::malformedRequest();
        m_closing = true;
        break;
    }
    // After every parse, a read's or a resumed one: a body's time follows the bytes parsed.
    if (!m_closing) armDeadline();
    if (!m_output.empty()) {
        writeOutput();
    } else if (m_closing) {
        closeGracefully();
    } else {
        continueWith();
    }
}

// Requests left over from a yielded read are parsed on a later turn of the loop, after the others.
void HttpConnection::continueWith() {
    if (!m_yielded) {
        readSome();
        return;
    }
    setActivity(ConnectionManager::Activity::busy);
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        if (!self->m_stopped) self->handleOutcome(self->m_parser.resume());
    });
}

// An answer usually fits the socket's buffer: written at once, without a turn of the loop. One that
// does not waits for the client to take it, within a bound of its own.
void HttpConnection::writeOutput() {
    setActivity(ConnectionManager::Activity::busy);
    std::error_code error;
    const std::size_t written = m_socket.write_some(asio::buffer(m_output), error);
    if (!error && written == m_output.size()) return outputWritten();
    if (error && error != asio::error::would_block && error != asio::error::try_again) return stop();
    m_output.erase(0, written);
    m_wait = Wait::write;
    setDeadline(std::chrono::steady_clock::now() + m_limits.writeTimeout);
    setActivity(ConnectionManager::Activity::write);
    asio::async_write(m_socket, asio::buffer(m_output),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          if (error || self->m_stopped) {
                              self->stop();
                              return;
                          }
                          self->outputWritten();
                      });
}

void HttpConnection::outputWritten() {
    m_output.clear();
    if (m_closing) {
        closeGracefully();
        return;
    }
    if (m_wait == Wait::write) armDeadline();  // taken up: what the connection waits for now
    continueWith();
}

void HttpConnection::closeGracefully() {
    setActivity(ConnectionManager::Activity::idle);  // answered: nothing left in progress
    m_deadline.cancel();
    std::error_code ignored;
    m_socket.shutdown(asio::socket_base::shutdown_send, ignored);
    m_lingerTimer.expires_after(kLingerTime);
    m_lingerTimer.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (!error) self->stop();  // cancelled: the client closed first
    });
    drainUntilClosed();
}

void HttpConnection::drainUntilClosed() {
    m_socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) {
        if (error || self->m_stopped) {
            self->stop();
            return;
        }
        auto& buffer = self->m_manager.readBuffer();
        std::error_code readError;
        self->m_socket.read_some(asio::buffer(buffer), readError);
        if (readError && readError != asio::error::would_block && readError != asio::error::try_again) {
            self->stop();
            return;
        }
        self->drainUntilClosed();
    });
}

bool HttpConnection::onRequestHead(HttpRequest head, std::optional<std::uint64_t> declaredLength) {
    m_bodyBytes = 0;
    m_bodyStart = std::chrono::steady_clock::now();
    if (declaredLength && *declaredLength > kMaxBodyBytes) return refuseTooLarge(&head);
    if (head.method == "GET") {
        m_current.reset();
        respond(head);
    } else {
        m_current = std::move(head);
    }
    return true;
}

bool HttpConnection::onRequestBody(std::string_view bytes) {
    m_bodyBytes += bytes.size();
    if (m_bodyBytes > kMaxBodyBytes) return refuseTooLarge(m_current ? &*m_current : nullptr);
    if (m_current) {
        if (!m_current->body) m_current->body.emplace();
        m_current->body->append(bytes);
    }
    return true;
}

bool HttpConnection::onRequestEnd(bool keepAlive) {
    if (m_current) {
        respond(*m_current);
        m_current.reset();
    }
    return keepAlive;
}

void HttpConnection::respond(const HttpRequest& request) {
    m_router.route(request).appendTo(m_output, request);
}

// An over-long body is refused and the connection closed. A GET was answered at its head already;
// its connection closes without a second answer.
bool HttpConnection::refuseTooLarge(const HttpRequest* request) {
    if (request) HttpReply{413, kPayloadTooLargeBody}.appendTo(m_output, *request);
    m_current.reset();
    return false;
}

}  // namespace kestrune
