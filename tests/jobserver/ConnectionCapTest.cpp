// The cap on open connections: room is made only by closing connections with nothing in progress,
// and while every connection is busy a newcomer waits in the backlog.
#include "JobServerFixture.h"

#include "platform/ProcessLimits.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune::test {
namespace {

class ConnectionCapTest : public JobServerFixture {
protected:
    void SetUp() override {
        limits.headTimeout = std::chrono::milliseconds(5000);
        limits.idleTimeout = std::chrono::milliseconds(10'000);
        limits.stallGrace = kGrace;
        limits.bodyTimeout = std::chrono::milliseconds(10'000);  // half-sent bodies stay for the whole test
        limits.maxConnections = 4;
        JobServerFixture::SetUp();
    }

    // A heartbeat whose body has only half arrived: the connection is busy with it.
    static std::pair<std::string, std::string> splitHeartbeat(int n) {
        const std::string request =
            post("/active-project", R"({"projectPath":"/Projects/Busy)" + std::to_string(n) + R"(/Film.prproj"})");
        const std::size_t cut = request.size() - 10;
        return {request.substr(0, cut), request.substr(cut)};
    }

    static constexpr std::chrono::milliseconds kGrace{300};
};

TEST_F(ConnectionCapTest, ABusyConnectionIsNeverClosedToAdmitANewOne) {
    std::vector<std::unique_ptr<RawClient>> busy;
    std::vector<std::string> rests;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(connect());
        auto [first, rest] = splitHeartbeat(i);
        ASSERT_TRUE(busy.back()->send(first));
        rests.push_back(rest);
    }
    auto newcomer = connect();
    ASSERT_TRUE(newcomer->connected()) << "the backlog holds a newcomer while the server is full";
    ASSERT_TRUE(newcomer->send(get("/health")));
    EXPECT_FALSE(newcomer->read(false, 1000)) << "no connection had room to give";
    for (std::size_t i = 0; i < busy.size(); ++i) EXPECT_FALSE(busy[i]->closedByServer(20)) << i;

    // The first finishes its request; answered, it has nothing in progress and makes room.
    ASSERT_TRUE(busy[0]->send(rests[0]));
    const auto answer = busy[0]->read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const auto admitted = newcomer->read(false, 5000);
    ASSERT_TRUE(admitted) << "a freed connection admits the one waiting";
    EXPECT_EQ(admitted->status, 200);
    EXPECT_TRUE(busy[0]->closedByServer(2000));
    for (std::size_t i = 1; i < busy.size(); ++i) {
        ASSERT_TRUE(busy[i]->send(rests[i]));
        const auto late = busy[i]->read();
        ASSERT_TRUE(late) << i;
        EXPECT_EQ(late->status, 200) << i;
    }
}

TEST_F(ConnectionCapTest, IdleConnectionsMakeRoomFirstThenHeadsUnfinishedPastTheGrace) {
    auto idleOld = connect();
    auto idleNew = connect();
    ASSERT_EQ(idleOld->request(get("/health"))->status, 200);
    ASSERT_EQ(idleNew->request(get("/health"))->status, 200);
    // The server may count the head's age from the accept: start counting before the connect.
    QElapsedTimer headAge;
    headAge.start();
    auto slowHead = connect();
    ASSERT_TRUE(slowHead->send("GET /health HTTP/1.1\r\n"));
    auto busy = connect();
    const auto [first, rest] = splitHeartbeat(0);
    ASSERT_TRUE(busy->send(first));

    // Idle connections go first, the one idle longest before the other.
    auto second = connect();
    ASSERT_EQ(second->request(get("/health"))->status, 200);
    EXPECT_TRUE(idleOld->closedByServer(2000));
    EXPECT_FALSE(idleNew->closedByServer(20));
    auto third = connect();
    ASSERT_EQ(third->request(get("/health"))->status, 200);
    EXPECT_TRUE(idleNew->closedByServer(2000));
    EXPECT_FALSE(slowHead->closedByServer(20));

    // With the answered newcomers busy again, only the unfinished head can make room, once its grace is over.
    ASSERT_TRUE(second->send(splitHeartbeat(1).first));
    ASSERT_TRUE(third->send(splitHeartbeat(2).first));
    auto fourth = connect();
    ASSERT_TRUE(fourth->send(get("/health")));
    const auto answer = fourth->read(false, 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_GE(headAge.elapsed(), kGrace.count());
    EXPECT_TRUE(slowHead->closedByServer(2000));
    EXPECT_FALSE(busy->closedByServer(20));
    ASSERT_TRUE(busy->send(rest));
    EXPECT_EQ(busy->read()->status, 200);
}

// Bodies must keep up a minimal rate: one that trickles slower is cut, so that slow clients
// cannot hold every slot while the editor panel, whose idle connection made room, waits outside.
class SlowBodyTest : public JobServerFixture {
protected:
    void SetUp() override {
        limits.headTimeout = std::chrono::milliseconds(5000);
        limits.idleTimeout = std::chrono::milliseconds(10'000);
        limits.stallGrace = std::chrono::milliseconds(300);
        limits.bodyTimeout = std::chrono::milliseconds(500);
        limits.minBodyRate = 100;  // bytes a second
        limits.maxConnections = 4;
        JobServerFixture::SetUp();
    }

    // The head of a heartbeat whose body is announced long.
    static std::string longBodyHead() {
        return "POST /active-project HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: 100000\r\n\r\n{\"projectPath\":\"";
    }
};

TEST_F(SlowBodyTest, ABodyIsTimedByTheBytesItHasSent) {
    // Bytes sent every 50 ms for up to 2 s: 200 bytes a second goes on past the body's first
    // 500 ms and is answered; 20 bytes a second falls behind the minimal rate and is cut.
    struct Case {
        std::size_t bytesPerStep;
        bool cut;
    };
    const std::string body = R"({"projectPath":"/Projects/Slow/Film.prproj"})" + std::string(300, ' ');
    const std::string request = post("/active-project", body);
    for (const Case c : {Case{10, false}, Case{1, true}}) {
        SCOPED_TRACE(c.bytesPerStep);
        RawClient client(port);
        std::size_t at = request.size() - body.size();
        ASSERT_TRUE(client.send(request.substr(0, at)));
        bool closed = false;
        for (int step = 0; step < 40 && at < request.size() && !closed; ++step, at += c.bytesPerStep) {
            client.send(request.substr(at, c.bytesPerStep));
            closed = client.closedByServer(50);
        }
        EXPECT_EQ(closed, c.cut);
        if (!c.cut) {
            const auto answer = client.read();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200);
        }
    }
}

TEST_F(SlowBodyTest, SlowBodiesOnEverySlotDoNotKeepThePanelOut) {
    const std::string heartbeat = post("/active-project", R"({"projectPath":"/Projects/Film/Film.prproj"})");
    auto panel = connect();
    ASSERT_EQ(panel->request(heartbeat)->status, 200);

    // Four clients trickle a byte of a body each every 50 ms, on every slot; one that is cut
    // comes back at once.
    std::atomic<bool> attacking{true};
    std::atomic<int> cut{0};
    std::thread attack([&] {
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 4; ++i) {
            slow.push_back(connect());
            slow.back()->send(longBodyHead());
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (attacking && std::chrono::steady_clock::now() < end) {
            for (auto& client : slow) {
                if (client->closedByServer(5)) {
                    ++cut;
                    client = connect();
                    client->send(longBodyHead());
                } else {
                    client->send("a");
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    // The panel's idle connection is the one closed to make room; it comes back with its next
    // heartbeat, which must be answered while it is still fresh.
    EXPECT_TRUE(panel->closedByServer(kDefaultWaitMs));
    panel = connect();
    ASSERT_TRUE(panel->send(heartbeat));
    const auto answer = panel->read(false, int(JobServer::kFreshnessSeconds * 1000));
    EXPECT_TRUE(waitFor([&] { return cut > 0; })) << "the slow bodies were cut";
    attacking = false;
    attack.join();
    ASSERT_TRUE(answer) << "the panel was kept out by slow bodies";
    EXPECT_EQ(answer->status, 200);
}

// Connections past the old cap of 256 fit: the cap follows the open-file limit, which a
// program raises at start.
class ConnectionCapAtStartTest : public JobServerFixture {
protected:
    void SetUp() override {
        ProcessLimits::raiseOpenFileLimit();
        JobServerFixture::SetUp();
    }
};

TEST_F(ConnectionCapAtStartTest, APanelKeepAliveConnectionSurvivesTwoThousandNewConnections) {
    constexpr int kNewConnections = 2000;
    const std::string heartbeat = post("/active-project", R"({"projectPath":"/Projects/Film/Film.prproj"})");
    auto panel = connect();
    ASSERT_EQ(panel->request(heartbeat)->status, 200);
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 0; i < kNewConnections; ++i) {
        others.push_back(connect());
        ASSERT_TRUE(others.back()->connected()) << i;
        const auto answer = others.back()->request(get("/health"));
        ASSERT_TRUE(answer) << i;
        ASSERT_EQ(answer->status, 200) << i;
    }
    const auto answer = panel->request(heartbeat);
    ASSERT_TRUE(answer) << "the panel's connection was closed";
    EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace kestrune::test
