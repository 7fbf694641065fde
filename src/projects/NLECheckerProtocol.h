#pragma once

#include "core/NLEType.h"
#include "platform/Workspace.h"

#include <QList>

#include <functional>

namespace kestrune {

// Where the presence checkers read the running processes; the workspace by default, a fixed list
// in tests.
using RunningApplicationsSource = std::function<QList<RunningApplication>()>;

// Presence of one editor. Implementations hold no mutable state, so they may be asked from any thread.
class NLECheckerProtocol {
public:
    virtual ~NLECheckerProtocol() = default;
    virtual NLEType nleType() const = 0;
    virtual bool isRunning() const = 0;
    // Best effort; the outcome is not reported.
    virtual void bringToFront() const = 0;
};

}  // namespace kestrune
