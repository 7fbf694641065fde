/*
 * Answers which video editors run by asking one checker per editor, in the order the constructor
 * added them. Questions about a single editor go through checkerFor first, so an editor without a
 * checker counts as not running and a request to bring it forward does nothing.
 */
#include "projects/NLEChecker.h"

#include "projects/PremiereNLEChecker.h"
#include "projects/ResolveNLEChecker.h"

namespace kestrune {

NLEChecker& NLEChecker::shared() {
    static NLEChecker instance;
    return instance;
}

NLEChecker::NLEChecker(RunningApplicationsSource source) {
    m_checkers.push_back(std::make_unique<PremiereNLEChecker>());
    // The source is moved away here, so another checker that needs it must get its copy before
    // this line.
    m_checkers.push_back(std::make_unique<ResolveNLEChecker>(std::move(source)));
}

bool NLEChecker::isAnyNLERunning() const {
    for (const auto& checker : m_checkers) {
        if (checker->isRunning()) return true;
    }
    return false;
}

QList<NLEType> NLEChecker::runningNLEs() const {
    QList<NLEType> running;
    for (const auto& checker : m_checkers) {
        if (checker->isRunning()) running.append(checker->nleType());
    }
    return running;
}

const NLECheckerProtocol* NLEChecker::checkerFor(NLEType type) const {
    for (const auto& checker : m_checkers) {
        if (checker->nleType() == type) return checker.get();
    }
    return nullptr;
}

bool NLEChecker::isRunning(NLEType type) const {
    const NLECheckerProtocol* checker = checkerFor(type);
    return checker && checker->isRunning();
}

void NLEChecker::bringToFront(NLEType type) const {
    if (const NLECheckerProtocol* checker = checkerFor(type)) checker->bringToFront();
}

}  // namespace kestrune
