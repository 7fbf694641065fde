#include "platform/ProgramThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable detachedEnded;
    int detached = 0;
    std::vector<QThreadPool*> pools;
};

// Never destroyed: a detached thread may still count itself out while the program ends.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

std::vector<QThreadPool*> pools() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<QThreadPool*> all = r.pools;
    all.push_back(QThreadPool::globalInstance());
    return all;
}

bool quiet() {
    for (QThreadPool* pool : pools())
        if (pool->activeThreadCount() > 0) return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.detached == 0;
}

}  // namespace

void ProgramThreads::startDetached(std::function<void()> work) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        ++r.detached;
    }
    std::thread([task = std::move(work)]() mutable {
        {
            // What the work holds goes with it, before the thread counts itself out.
            const std::function<void()> local = std::move(task);
            local();
        }
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        --r.detached;
        r.detachedEnded.notify_all();
    }).detach();
}

bool ProgramThreads::endAll(QDeadlineTimer deadline) {
    const auto left = [&] { return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime())); };
    // Work of one kind may start work of the other: round after round until all is quiet.
    do {
        for (QThreadPool* pool : pools())
            if (!pool->waitForDone(left())) return false;
        Registry& r = registry();
        std::unique_lock lock(r.mutex);
        const auto ended = [&] { return r.detached == 0; };
        if (deadline.isForever()) r.detachedEnded.wait(lock, ended);
        else if (!r.detachedEnded.wait_for(lock, std::chrono::milliseconds(left()), ended)) return false;
    } while (!quiet() && !deadline.hasExpired());
    return quiet();
}

void ProgramThreads::add(QThreadPool* pool) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.pools.push_back(pool);
}

void ProgramThreads::remove(QThreadPool* pool) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.pools, pool);
}

}  // namespace kestrune
