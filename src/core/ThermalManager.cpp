/*
 * Admits callers at once while the throttle flag is down, otherwise a check interval apart.
 * waitUntilCanProcess() fixes the start time for pass(), which admits, gives up or has the sleeper
 * call it again. Waiters hold no place in a queue: the first to look once the interval is over
 * goes in.
 */
#include "core/ThermalManager.h"

#include <QPointer>
#include <QTimer>

namespace kestrune {

ThermalManager::ThermalManager() : ThermalManager(kCheckInterval, kWaitStepMs) {}

ThermalManager::ThermalManager(double checkInterval, int waitStepMs, Clock clock, Sleeper sleeper)
    : m_checkInterval(checkInterval),
      m_waitStepMs(waitStepMs),
      m_clock(clock ? std::move(clock) : Clock(&now)),
      m_sleeper(sleeper ? std::move(sleeper) : Sleeper([](int ms, QObject* context, std::function<void()> resume) {
          QTimer::singleShot(ms, context, std::move(resume));
      })) {}

bool ThermalManager::canProcess() const {
    return !m_isThrottling || m_clock() - m_lastCheckTime >= m_checkInterval;
}

void ThermalManager::waitUntilCanProcess(double timeoutSeconds, QObject* context, std::function<void(bool)> done) {
    pass(m_clock(), timeoutSeconds, context, std::move(done));
}

void ThermalManager::pass(TimeStamp start, double timeoutSeconds, QObject* context, std::function<void(bool)> done) {
    const TimeStamp current = m_clock();
    // With an interval of 1.0 and 500 ms steps, after an admission at 10.0 a caller at 10.2 waits,
    // waits again at 10.7 and passes at 11.2.
    if (m_isThrottling && current - m_lastCheckTime < m_checkInterval) {
        if (m_clock() - start > timeoutSeconds) {
            done(false);
            return;
        }
        // A wait outliving the manager ends without an answer, as one outliving its context does.
        std::weak_ptr<int> alive = m_alive;
        m_sleeper(m_waitStepMs, context,
                  [this, alive, start, timeoutSeconds, context, done = std::move(done)]() mutable {
                      if (alive.lock()) pass(start, timeoutSeconds, context, std::move(done));
                  });
        return;
    }
    // Set before done() runs, so a request made from inside it already counts this admission.
    m_lastCheckTime = current;
    done(true);
}

void ThermalManager::reset() {
    m_lastCheckTime = 0;
}

}  // namespace kestrune
