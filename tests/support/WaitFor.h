#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "support/Sanitizers.h"

#include <functional>

namespace kestrune::test {

// A sanitized build on a busy machine runs several times slower: the usual deadline stretches.
inline constexpr int kDefaultWaitMs = kSanitizedBuild ? 30000 : 5000;

// Runs the event loop until the condition holds or the deadline passes; returns the condition.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = kDefaultWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace kestrune::test
