// Taking new connections: every connection waiting to be accepted is taken at the loop's next
// wake-up, not one per turn of a loop that other clients keep busy.
#include "JobServerFixture.h"

#include "jobserver/RequestParser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestrune::test {
namespace {

// Holds the server's event loop inside one clock read (a heartbeat) until released, so that
// connections pile up in the listen backlog meanwhile. Every wait is bounded.
class LoopHold {
public:
    void arm() { m_armed = true; }
    void onClockRead() {
        if (!m_armed.exchange(false)) return;
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
    }
    bool waitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::atomic<bool> m_armed{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

class AcceptTest : public JobServerFixture {
protected:
    void SetUp() override {
        onClockRead = [this] { hold.onClockRead(); };
        JobServerFixture::SetUp();
    }
    void TearDown() override {
        hold.release();
        JobServerFixture::TearDown();
    }

    LoopHold hold;
};

// The server's own job table is the timeline: jobs are kept in the order their requests were
// handled, so the busy client's jobs between the first and the last newcomer's show how many of
// its turns the newcomers took to get in.
TEST_F(AcceptTest, ConnectionsWaitingTogetherAreAllTakenAtOneWakeUp) {
    constexpr int kNewcomers = 48;
    constexpr int kBusyJobs = 1600;
    const QString project = QStringLiteral("/Projects/Burst/Burst.prproj");

    RawClient busy(port);
    RawClient holder(port);
    ASSERT_EQ(busy.request(get("/health"))->status, 200);
    ASSERT_EQ(holder.request(get("/health"))->status, 200);
    hold.arm();
    ASSERT_TRUE(holder.send(post("/active-project", R"({"projectPath":"/Projects/Burst/Burst.prproj"})")));
    ASSERT_TRUE(hold.waitHeld());

    // The busy client pipelines many jobs: the loop answers a batch of them at every turn.
    std::string pipeline;
    QSet<QUuid> busyIds;
    for (int i = 0; i < kBusyJobs; ++i) {
        const JobRequest job = makeJob(project);
        busyIds.insert(job.id);
        pipeline += post("/jobs", jobBody(job));
    }
    std::thread sender([&] { busy.send(pipeline); });
    std::thread reader([&] {
        for (int i = 0; i < kBusyJobs; ++i)
            if (!busy.read(false, 60'000)) return;
    });

    std::vector<std::unique_ptr<RawClient>> newcomers;
    QSet<QUuid> newcomerIds;
    for (int i = 0; i < kNewcomers; ++i) {
        newcomers.push_back(connect());
        ASSERT_TRUE(newcomers.back()->connected()) << i;
        const JobRequest job = makeJob(project);
        newcomerIds.insert(job.id);
        ASSERT_TRUE(newcomers.back()->send(post("/jobs", jobBody(job)))) << i;
    }
    hold.release();
    EXPECT_EQ(holder.read()->status, 200);
    for (int i = 0; i < kNewcomers; ++i) {
        const auto answer = newcomers[std::size_t(i)]->read(false, 60'000);
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 202) << i;
    }
    sender.join();
    reader.join();

    std::vector<bool> handled;  // true for a newcomer's job, in the order the server took them
    while (const auto job = server->getNextJob()) {
        ASSERT_TRUE(newcomerIds.contains(job->id) || busyIds.contains(job->id));
        handled.push_back(newcomerIds.contains(job->id));
    }
    ASSERT_EQ(handled.size(), std::size_t(kBusyJobs + kNewcomers));
    const auto first = std::find(handled.begin(), handled.end(), true);
    const auto last = std::find(handled.rbegin(), handled.rend(), true).base();
    const auto busyBetween = std::count(first, last, false);
    // Taken together, their requests are read at the loop's next turn or the one after.
    EXPECT_LE(busyBetween, 2 * RequestParser::kMaxRequestsPerFeed)
        << "the busy client's jobs handled while the newcomers were taken one by one";
}

}  // namespace
}  // namespace kestrune::test
