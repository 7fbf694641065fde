#pragma once

#include "projects/NLECheckerProtocol.h"

#include <QList>

#include <memory>
#include <vector>

namespace kestrune {

// Which editors run, and bringing one to the front. Every question reads the process list afresh.
// The checkers are fixed at construction, so all questions are safe from any thread.
class NLEChecker {
public:
    static NLEChecker& shared();

    explicit NLEChecker(RunningApplicationsSource source = &Workspace::runningApplications);

    // Asks the checkers in order (Premiere Pro first) and stops at the first that runs.
    bool isAnyNLERunning() const;
    // The editors that run, in checker order.
    QList<NLEType> runningNLEs() const;
    bool isRunning(NLEType type) const;
    void bringToFront(NLEType type) const;

private:
    const NLECheckerProtocol* checkerFor(NLEType type) const;

    std::vector<std::unique_ptr<NLECheckerProtocol>> m_checkers;
};

}  // namespace kestrune
