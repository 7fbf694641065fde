// Clients that pipeline requests and do not take up the answers: an answer has a bound of its own,
// and a connection that only waits for its client to read can be closed to make room.
#include "JobServerFixture.h"

#include "support/WaitFor.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune::test {
namespace {

// A client with a small receive buffer, so that answers back up on the server at once. It sends
// its requests as fast as the server takes them, over and over when told, and reads only as much
// as it is told.
class SlowReader {
public:
    static constexpr int kReceiveBuffer = 4096;

    SlowReader(std::uint16_t port, std::string requests, bool endless)
        : m_requests(std::move(requests)), m_endless(endless) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int size = kReceiveBuffer;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);  // before the connect: it sets the window
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) pump();
    }
    // Sends what the socket takes now of the requests not sent yet.
    void pump() {
        while (m_sent < m_requests.size()) {
            const ssize_t n = ::send(m_fd, m_requests.data() + m_sent, m_requests.size() - m_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return;
            m_sent += std::size_t(n);
            if (m_endless && m_sent == m_requests.size()) m_sent = 0;
        }
    }
    ~SlowReader() { ::close(m_fd); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    // Reads at most `bytes` of what has arrived, without waiting; the bytes taken.
    std::size_t take(std::size_t bytes) {
        std::string chunk(bytes, '\0');
        const ssize_t n = ::recv(m_fd, chunk.data(), bytes, MSG_DONTWAIT);
        if (n <= 0) return 0;
        m_received.append(chunk, 0, std::size_t(n));
        return std::size_t(n);
    }
    // The server closed the connection, whether or not the answers before the close were read.
    bool closedByServer() const {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return true;
        return info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE;
    }
    const std::string& received() const { return m_received; }

private:
    int m_fd = -1;
    std::string m_requests;
    bool m_endless;
    std::size_t m_sent = 0;
    std::string m_received;
};

std::string pipelined(int count) {
    std::string requests;
    for (int i = 0; i < count; ++i) requests += get("/health");
    return requests;
}

int answers(const std::string& received) {
    int count = 0;
    for (std::size_t at = received.find("HTTP/1.1 200"); at != std::string::npos; at = received.find("HTTP/1.1 200", at + 1))
        ++count;
    return count;
}

class SlowReaderTest : public JobServerFixture {
protected:
    void SetUp() override {
        limits.writeTimeout = std::chrono::milliseconds(500);
        JobServerFixture::SetUp();
    }
};

TEST_F(SlowReaderTest, AnAnswerNotTakenUpInTimeClosesItsConnection) {
    constexpr int kRequests = 2000;
    const std::string requests = pipelined(kRequests);
    // A client that keeps asking and takes no answer is closed once an answer has waited past its
    // bound: its connection is never idle, so nothing else would close it.
    SlowReader deaf(port, requests, true);
    EXPECT_TRUE(waitFor([&] {
        deaf.pump();
        return deaf.closedByServer();
    })) << "an answer waited without a bound";

    // One that reads as the answers come gets every one of them, however long the whole takes.
    SlowReader reading(port, requests, false);
    EXPECT_TRUE(waitFor([&] {
        reading.pump();
        while (reading.take(64 * 1024) > 0) {
        }
        return answers(reading.received()) == kRequests;
    }, 20000)) << answers(reading.received()) << " answers";
    EXPECT_FALSE(reading.closedByServer());
}

// At the cap, every slot held by a client whose answers back up: the panel's keep-alive
// connection is closed to make room, and its next heartbeat must get in while it is fresh.
class SlowReadersAtTheCapTest : public JobServerFixture {
protected:
    void SetUp() override {
        limits.maxConnections = 8;
        limits.stallGrace = std::chrono::milliseconds(300);
        JobServerFixture::SetUp();  // answers keep their own bound (seconds): room comes first
    }
};

TEST_F(SlowReadersAtTheCapTest, PipeliningSlowReadersDoNotKeepTheHeartbeatOut) {
    constexpr int kReaders = 24;
    constexpr int kBeats = 5;
    const int freshnessMs = int(JobServer::kFreshnessSeconds * 1000);
    const std::string heartbeat = post("/active-project", R"({"projectPath":"/Projects/Film/Film.prproj"})");
    auto panel = connect();
    ASSERT_EQ(panel->request(heartbeat)->status, 200);

    // Each reader keeps asking and takes 64 bytes of answers every 50 ms; one that is closed comes
    // back at once.
    const std::string requests = pipelined(400);
    std::atomic<bool> attacking{true};
    std::atomic<int> closed{0};
    std::thread attack([&] {
        std::vector<std::unique_ptr<SlowReader>> readers;
        for (int i = 0; i < kReaders; ++i) readers.push_back(std::make_unique<SlowReader>(port, requests, true));
        while (attacking) {
            for (auto& reader : readers) {
                if (reader->closedByServer()) {
                    ++closed;
                    reader = std::make_unique<SlowReader>(port, requests, true);
                } else {
                    reader->pump();
                    reader->take(64);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    EXPECT_TRUE(panel->closedByServer(kDefaultWaitMs)) << "the slow readers never filled the slots";
    // A heartbeat a second, as the panel sends them; one whose connection is closed under it is
    // sent again on a new one, all within the heartbeat's freshness.
    for (int beat = 0; beat < kBeats && !HasFailure(); ++beat) {
        QElapsedTimer sent;
        sent.start();
        std::optional<RawResponse> answer;
        while (!answer && sent.elapsed() < freshnessMs) {
            if (panel->closedByServer(1)) panel = connect();
            if (panel->send(heartbeat)) answer = panel->read(false, int(std::max<qint64>(1, freshnessMs - sent.elapsed())));
            if (!answer) panel = connect();
        }
        EXPECT_TRUE(answer && answer->status == 200) << "heartbeat " << beat << " unanswered after " << sent.elapsed() << " ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, 1000 - sent.elapsed())));
    }
    attacking = false;
    attack.join();
    EXPECT_GT(closed.load(), 0) << "no slow reader was ever closed";
}

}  // namespace
}  // namespace kestrune::test
