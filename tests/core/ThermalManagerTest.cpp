/*
 * Checks the gate that spaces out work while the machine is throttled; a request is answered by
 * callback, at once or after a chain of timed waits. The first three tests hand the manager the
 * clock and wait functions of ManualTime, so time moves when a test calls step(). The last two use
 * real timers with short intervals, for callers that wait together and for objects destroyed
 * during a wait.
 */
#include "core/ThermalManager.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <deque>

using namespace kestrune;
using kestrune::test::waitFor;

namespace {
// A clock that moves only when a wait step ends, so every time is exact.
struct ManualTime {
    TimeStamp clock = 1000.0;
    std::deque<std::pair<int, std::function<void()>>> sleeping;
    int sleeps = 0;

    ThermalManager manager() {
        // Both functions keep a pointer to this object, so it must stay in place and outlive the
        // manager; the tests declare it first.
        return ThermalManager(
            ThermalManager::kCheckInterval, ThermalManager::kWaitStepMs, [this] { return clock; },
            [this](int ms, QObject*, std::function<void()> resume) { sleeping.emplace_back(ms, std::move(resume)); });
    }
    // Ends the oldest wait step; false when nobody waits.
    bool step() {
        if (sleeping.empty()) return false;
        auto [ms, resume] = std::move(sleeping.front());
        // The entry leaves the queue before resume runs, because a caller that must go on waiting
        // adds its next step from inside resume.
        sleeping.pop_front();
        clock += ms / 1000.0;
        ++sleeps;
        resume();
        return true;
    }
};
}  // namespace

TEST(ThermalManager, NotThrottledPassesAtOnce) {
    ManualTime time;
    auto manager = time.manager();
    EXPECT_FALSE(manager.isCurrentlyThrottling());
    std::optional<bool> answer;
    manager.waitUntilCanProcess(10, nullptr, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, true);
    EXPECT_EQ(manager.lastCheckTime(), 1000.0);
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_TRUE(manager.canProcess());
}

TEST(ThermalManager, ThrottledWaitsInHalfSecondSteps) {
    struct Case {
        const char* name;
        double sinceLastAdmission;
        double timeout;
        bool admitted;
        int sleeps;
    };
    // With 0.3 s gone since the last admission, two 500 ms steps make 0.8 s and then 1.3 s, past
    // the interval. In the last case one step reaches 0.5 s, equal to the time-out but not past
    // it; the second completes the interval and admits, so the interval is checked before the
    // time-out.
    for (const Case& c : {Case{"admitted after two steps", 0.3, 10, true, 2},
                          Case{"refused after one step", 0.0, 0.2, false, 1},
                          Case{"interval already over", 1.0, 0.0, true, 0},
                          Case{"refused only once past the time-out", 0.0, 0.5, true, 2}}) {
        SCOPED_TRACE(c.name);
        ManualTime time;
        auto manager = time.manager();
        manager.setThrottlingForTesting(true);
        const TimeStamp last = time.clock - c.sinceLastAdmission;
        manager.setLastCheckTimeForTesting(last);
        std::optional<bool> answer;
        manager.waitUntilCanProcess(c.timeout, nullptr, [&](bool ok) { answer = ok; });
        while (!answer && time.step()) {}
        EXPECT_EQ(answer, c.admitted);
        EXPECT_EQ(time.sleeps, c.sleeps);
        // An admission stamps the current time; a refusal leaves the old stamp, so it does not
        // push back the next caller.
        EXPECT_EQ(manager.lastCheckTime(), c.admitted ? time.clock : last);
    }
}

TEST(ThermalManager, WaitEndsWhenThrottlingStops) {
    ManualTime time;
    auto manager = time.manager();
    manager.setThrottlingForTesting(true);
    manager.setLastCheckTimeForTesting(time.clock);
    std::optional<bool> answer;
    manager.waitUntilCanProcess(10, nullptr, [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer);
    // Nothing wakes the waiter here; it notices the change when its current step ends.
    manager.setThrottlingForTesting(false);
    time.step();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(time.sleeps, 1);
}

TEST(ThermalManager, ConcurrentCallersAreAdmittedOneIntervalApart) {
    // Real timers, short interval: the spacing follows from the gate itself, not from luck.
    ThermalManager manager(0.1, 20);
    manager.setThrottlingForTesting(true);
    manager.setLastCheckTimeForTesting(now());
    QObject context;
    std::vector<TimeStamp> admitted;
    for (int i = 0; i < 3; ++i)
        manager.waitUntilCanProcess(10, &context, [&](bool ok) {
            if (ok) admitted.push_back(now());
        });
    ASSERT_TRUE(waitFor([&] { return admitted.size() == 3; }, 10000));
    EXPECT_GE(admitted[1] - admitted[0], 0.1 - 1e-6);
    EXPECT_GE(admitted[2] - admitted[1], 0.1 - 1e-6);
}

TEST(ThermalManager, NoAnswerAfterTheContextOrManagerIsGone) {
    bool answered = false;
    {
        ThermalManager manager(0.05, 10);
        manager.setThrottlingForTesting(true);
        manager.setLastCheckTimeForTesting(now());
        auto context = std::make_unique<QObject>();
        manager.waitUntilCanProcess(10, context.get(), [&](bool) { answered = true; });
        context.reset();
        QObject survivor;
        ThermalManager* gone = new ThermalManager(0.05, 10);
        gone->setThrottlingForTesting(true);
        gone->setLastCheckTimeForTesting(now());
        gone->waitUntilCanProcess(10, &survivor, [&](bool) { answered = true; });
        delete gone;
        // The condition is never true, so the event loop turns for the full 200 ms, four times the
        // 0.05 s interval, which gives a surviving wait time to answer.
        waitFor([] { return false; }, 200);
    }
    EXPECT_FALSE(answered);
}
