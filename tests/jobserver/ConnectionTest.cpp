/*
 * Drives the server over raw TCP connections to check how it frames, orders and ends HTTP
 * exchanges. The first group of tests writes hand-built requests, whole, split or pipelined, and
 * reads the answers back one by one, often followed by a read that must find nothing more. The
 * second group, in a fixture of its own, starts the server with short timeouts and a cap of four
 * connections, then checks which connections are closed and that the server survives constant
 * turnover. Each test gets its own server, so jobs and heartbeats do not carry over.
 */
#include "JobServerFixture.h"

#include "support/WaitFor.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QThread>

#include <thread>

namespace kestrune::test {
namespace {

class ConnectionTest : public JobServerFixture {};

// Waits until the server has read everything sent so far: a GET on a second connection is
// answered on the same event-loop thread only after earlier reads were handled.
void settle(std::uint16_t port) {
    RawClient probe(port);
    probe.request(get("/health"));
}

TEST_F(ConnectionTest, BodyArrivingInPartsIsAnsweredOnceWithAllParts) {
    const std::string body = R"({"projectPath":"/Projects/Split/Film.prproj"})";
    const std::string request = post("/active-project", body);
    RawClient client(port);
    // find() gives the start of the blank line, and adding 4 steps past it, so the first piece is
    // the complete head. The 45-byte body then goes out as 10, 10 and 25 bytes.
    const std::size_t headEnd = request.find("\r\n\r\n") + 4;
    // Head alone, then the body in three pieces: no answer until the last byte.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, headEnd}, {headEnd, headEnd + 10},
                                  {headEnd + 10, headEnd + 20}}) {
        ASSERT_TRUE(client.send(request.substr(from, to - from)));
        // Without this wait, silence could just mean that the server had not yet read the piece.
        settle(port);
        EXPECT_FALSE(client.read(false, 50).has_value());
    }
    ASSERT_TRUE(client.send(request.substr(headEnd + 20)));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, R"({"status":"received","projectPath":"/Projects/Split/Film.prproj"})");
    EXPECT_FALSE(client.read(false, 100).has_value());
}

TEST_F(ConnectionTest, ChunkedBodyIsJoinedInOrder) {
    const std::string body = R"({"title":"Chunked Title"})";
    std::string request = "POST /stock-metadata HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The 25-byte body becomes five chunks of five bytes. HTTP wants each chunk size in
    // hexadecimal, hence %zx.
    for (std::size_t i = 0; i < body.size(); i += 5) {
        const std::string piece = body.substr(i, 5);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        request += size + piece + "\r\n";
    }
    // A chunk of size zero marks the end of the body; until it arrives the request is incomplete.
    request += "0\r\n\r\n";
    const RawResponse response = send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"status":"received","title":"Chunked Title"})");
}

TEST_F(ConnectionTest, PipelinedRequestsAreAnsweredInOrder) {
    const JobRequest job = makeJob(QStringLiteral("/Projects/Film/Film.prproj"));
    RawClient client(port);
    // The order carries the meaning: the heartbeat must follow the job and precede the polls. The
    // first poll then takes the job, and the second finds none and gets an empty object.
    ASSERT_TRUE(client.send(post("/jobs", jobBody(job)) +
                            post("/active-project", R"({"projectPath":"/Projects/Film/Film.prproj"})") +
                            get("/jobs/next") + get("/jobs/next") + "OPTIONS /x HTTP/1.1\r\n\r\n" + get("/status")));
    std::vector<int> statuses;
    std::vector<std::string> bodies;
    for (int i = 0; i < 6; ++i) {
        const auto response = client.read();
        ASSERT_TRUE(response) << "answer " << i;
        statuses.push_back(response->status);
        bodies.push_back(response->body);
    }
    EXPECT_EQ(statuses, (std::vector<int>{202, 200, 200, 200, 204, 200}));
    EXPECT_EQ(nlohmann::json::parse(bodies[2])["id"], uuidToString(job.id).toStdString());
    EXPECT_EQ(bodies[3], "{}");
}

TEST_F(ConnectionTest, LongPipelineIsAnsweredInFullAndInOrder) {
    // More requests than one read answers before other connections get a turn.
    RawClient client(port);
    std::string pipeline;
    // Even requests give 404 and odd ones 200, so a lost or swapped answer shows up at its own
    // index.
    for (int i = 0; i < 100; ++i) pipeline += get(i % 2 ? "/status" : "/missing");
    // An empty job body is still answered 202, a status used nowhere else in this pipeline, so it
    // marks the true end.
    pipeline += post("/jobs", "");
    ASSERT_TRUE(client.send(pipeline));
    for (int i = 0; i < 100; ++i) {
        const auto response = client.read();
        ASSERT_TRUE(response) << "answer " << i;
        ASSERT_EQ(response->status, i % 2 ? 200 : 404) << "answer " << i;
    }
    const auto last = client.read();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->status, 202);
    EXPECT_EQ(client.request(get("/health"))->status, 200);
}

TEST_F(ConnectionTest, GetIsAnsweredAtItsHeadAndItsBodyIgnored) {
    RawClient client(port);
    ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 12\r\n\r\n"));
    // The answer comes before any body byte was sent.
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // These are exactly the 12 bytes announced above. They must be skipped, or the parser would
    // take them for the start of the next request instead of reading GET /status.
    ASSERT_TRUE(client.send(R"({"x":"abcd"})" + get("/status")));
    const auto next = client.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_FALSE(client.read(false, 100).has_value());
}

TEST_F(ConnectionTest, UpgradeIsNotOfferedAndTheConnectionKeepsSpeakingHttp) {
    RawClient client(port);
    // The second request travels in the same write. It can only be answered if the parser goes on
    // reading HTTP after the Upgrade field.
    ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n" +
                            get("/status")));
    const auto first = client.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->header("Upgrade"), nullptr);
    const auto second = client.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
}

TEST_F(ConnectionTest, ConnectionCloseRequestIsAnsweredThenClosed) {
    RawClient client(port);
    // The pipelined /status comes after the request that asked for the close, so it must get no
    // answer; the empty leftover below confirms that.
    ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" + get("/status")));
    const auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(client.leftover(), "");
}

TEST_F(ConnectionTest, ManyClientsAtOnceAreAllServed) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t) {
        // Each thread keeps one connection for its 50 requests, so 8 threads give the 400 expected
        // below. Capturing by reference is fine because all threads are joined before the locals
        // go away, and the counter is atomic because they share it.
        threads.emplace_back([&] {
            RawClient client(port);
            for (int i = 0; i < 50; ++i) {
                const auto response = client.request(post("/active-project", R"({"projectPath":"/P/F.prproj"})"));
                if (response && response->status == 200) ++ok;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ok.load(), 400);
}

}  // namespace
}  // namespace kestrune::test

namespace kestrune::test {
namespace {

class ConnectionLimitsTest : public JobServerFixture {
protected:
    void SetUp() override {
        // The limits must be set before the base SetUp(), which copies them into the server it
        // creates. Later changes would have no effect.
        limits.headTimeout = std::chrono::milliseconds(300);
        limits.idleTimeout = std::chrono::milliseconds(700);
        limits.maxConnections = 4;
        JobServerFixture::SetUp();
    }
};

TEST_F(ConnectionLimitsTest, SilentConnectionsAndSlowHeadsAreClosedActiveOnesKept) {
    RawClient silent(port);
    RawClient answered(port);
    ASSERT_EQ(answered.request(get("/health"))->status, 200);
    RawClient slowHead(port);
    ASSERT_TRUE(slowHead.send("GET /health HTTP/1.1\r\n"));
    // This is the fourth connection, which reaches the cap of 4 without passing it, so the
    // closures below come from the timeouts and not from making room.
    RawClient busy(port);

    // The slow head keeps sending, which does not extend its time; the busy client's requests do.
    QElapsedTimer clock;
    clock.start();
    bool slowHeadClosed = false;
    // 1200 ms outlasts the 700 ms idle limit. Each turn lasts about 100 ms, so the busy client's
    // requests come far more often than that limit requires.
    while (clock.elapsed() < 1200) {
        ASSERT_EQ(busy.request(get("/status"))->status, 200);
        if (!slowHeadClosed) {
            // The result is ignored because the server may already have closed this connection.
            slowHead.send("X-Drip: 1\r\n");
            slowHeadClosed = slowHead.closedByServer(100);
            // 650 ms leaves slack over the 300 ms head limit but stays under the 700 ms idle
            // limit, so an idle closure could not pass for a head timeout.
            if (slowHeadClosed) EXPECT_LT(clock.elapsed(), 650) << "a head has a fixed time from its first byte";
        } else {
            QThread::msleep(100);
        }
    }
    EXPECT_TRUE(slowHeadClosed);
    EXPECT_TRUE(silent.closedByServer(100));
    EXPECT_TRUE(answered.closedByServer(100));
    EXPECT_EQ(busy.request(get("/health"))->status, 200);
}

TEST_F(ConnectionLimitsTest, ManyClientsChurningPastTheCapLeaveTheServerServing) {
    // Closing a connection to make room must not trip over reads of it already completed.
    std::vector<std::thread> clients;
    // 24 threads compete for 4 places, and each opens 40 connections in turn, 960 in all.
    for (int c = 0; c < 24; ++c) {
        clients.emplace_back([this] {
            for (int i = 0; i < 40; ++i) {
                RawClient client(port);
                client.send(get("/health") + get("/status"));
                // Neither the write nor the read is checked, since any of these connections may be
                // closed to make room. What counts is that the server still answers after the
                // join.
                client.read(false, 1000);
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(send(get("/health")).status, 200);
}

}  // namespace
}  // namespace kestrune::test
