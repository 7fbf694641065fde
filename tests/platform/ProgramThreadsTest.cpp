/*
 * Checks that endAll sees work on detached threads, on a ProgramThreadPool and on the global
 * QThreadPool. Each case starts work held by a gate, asks endAll with a short deadline while the
 * gate is shut, then opens it and asks again with a long one. In the last two cases the ending
 * work starts more work of the other kind, which a single pass over the kinds could miss.
 */
#include "platform/ProgramThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrune::test {
namespace {

// Holds the work that waits on it until released.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        // The flag is tested under the lock, so an open() that comes before wait() is not lost.
        m_opened.wait(lock, [this] { return m_open; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// The end of the program knows whether a thread it started still runs, whatever kind of thread,
// also when the work of one kind hands on to the other as it ends.
TEST(ProgramThreads, EndAllWaitsForEveryThreadTheProgramStarted) {
    ProgramThreadPool pool;
    struct Case {
        const char* label;
        std::function<void(Gate& gate, std::atomic<bool>& lastDone)> start;
    };
    const auto held = [](Gate& gate, std::atomic<bool>& done) {
        gate.wait();
        done = true;
    };
    // The delay keeps done false for a while after the handover, so an endAll that returns too
    // early is caught.
    const auto later = [](std::atomic<bool>& done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        done = true;
    };
    const Case cases[] = {
        {"a detached thread",
         [&](Gate& gate, std::atomic<bool>& done) { ProgramThreads::startDetached([&] { held(gate, done); }); }},
        {"a worker of a program pool", [&](Gate& gate, std::atomic<bool>& done) { pool.start([&] { held(gate, done); }); }},
        {"a worker of the global pool",
         [&](Gate& gate, std::atomic<bool>& done) { QThreadPool::globalInstance()->start([&] { held(gate, done); }); }},
        {"a pool worker that starts a detached thread as it ends",
         [&](Gate& gate, std::atomic<bool>& done) {
             pool.start([&] {
                 gate.wait();
                 ProgramThreads::startDetached([&] { later(done); });
             });
         }},
        {"a detached thread that gives a pool work as it ends",
         [&](Gate& gate, std::atomic<bool>& done) {
             ProgramThreads::startDetached([&] {
                 gate.wait();
                 pool.start([&] { later(done); });
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The work refers to gate and done, which live for one round of the loop, so the second
        // endAll has to outlast the work.
        Gate gate;
        std::atomic<bool> done{false};
        c.start(gate, done);
        EXPECT_FALSE(ProgramThreads::endAll(QDeadlineTimer(100))) << "still running at the deadline";
        gate.open();
        EXPECT_TRUE(ProgramThreads::endAll(QDeadlineTimer(10000)));
        EXPECT_TRUE(done) << "the last of the work had ended";
    }
    EXPECT_TRUE(ProgramThreads::endAll(QDeadlineTimer(0))) << "nothing runs: no wait";
}

}  // namespace
}  // namespace kestrune::test
