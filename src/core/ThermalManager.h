#pragma once

#include "core/JsonValues.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrune {

// Spaces out on-device classifications while the machine is thermally throttled: then at most one
// caller is admitted per check interval, and later callers wait in steps without blocking the
// thread. Not throttled, every caller passes at once. Used on the main thread.
// Nothing on Linux reports throttling, so the flag stays false unless a test sets it.
class ThermalManager {
public:
    static constexpr double kCheckInterval = 1.0;  // seconds between two admissions while throttled
    static constexpr int kWaitStepMs = 500;

    using Clock = std::function<TimeStamp()>;
    // Runs `resume` after about `ms` milliseconds, on the caller's thread, while `context` lives.
    using Sleeper = std::function<void(int ms, QObject* context, std::function<void()> resume)>;

    ThermalManager();
    ThermalManager(double checkInterval, int waitStepMs, Clock clock = {}, Sleeper sleeper = {});

    // Whether a caller arriving now would be admitted (records nothing).
    bool canProcess() const;
    // Answers `done(true)` once the caller may go ahead (and records the admission), or
    // `done(false)` when it has waited longer than `timeoutSeconds`. `done` runs on this thread,
    // at once when not throttled; nothing runs when `context` is destroyed first.
    void waitUntilCanProcess(double timeoutSeconds, QObject* context, std::function<void(bool)> done);
    // Forgets the last admission.
    void reset();
    bool isCurrentlyThrottling() const { return m_isThrottling; }
    TimeStamp lastCheckTime() const { return m_lastCheckTime; }

    void setThrottlingForTesting(bool throttling) { m_isThrottling = throttling; }
    void setLastCheckTimeForTesting(TimeStamp time) { m_lastCheckTime = time; }

private:
    void pass(TimeStamp start, double timeoutSeconds, QObject* context, std::function<void(bool)> done);

    double m_checkInterval;
    int m_waitStepMs;
    Clock m_clock;
    Sleeper m_sleeper;
    TimeStamp m_lastCheckTime = 0;
    bool m_isThrottling = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace kestrune
