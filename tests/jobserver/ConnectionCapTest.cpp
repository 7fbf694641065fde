// The cap on open connections: room is made only by closing connections with nothing in progress,
// and while every connection is busy a newcomer waits in the backlog.
#include "JobServerFixture.h"

#include "platform/ProcessLimits.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace kestrune::test {
namespace {

class ConnectionCapTest : public JobServerFixture {
protected:
    void SetUp() override {
        limits.headTimeout = std::chrono::milliseconds(5000);
        limits.idleTimeout = std::chrono::milliseconds(10'000);
        limits.headGrace = kGrace;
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
