/*
 * Finds Resolve by taking the first application from the injected source whose executable name
 * matches, and answers or activates from that.
 */
#include "projects/ResolveNLEChecker.h"

namespace kestrune {

ResolveNLEChecker::ResolveNLEChecker(RunningApplicationsSource source) : m_source(std::move(source)) {}

bool ResolveNLEChecker::matches(const RunningApplication& application) {
    return application.executableName == QLatin1String(kExecutableName);
}

std::optional<RunningApplication> ResolveNLEChecker::firstMatch() const {
    // The source is asked anew on each call, so no process id is kept that could go stale.
    for (const RunningApplication& application : m_source()) {
        if (matches(application)) return application;
    }
    return std::nullopt;
}

bool ResolveNLEChecker::isRunning() const { return firstMatch().has_value(); }

void ResolveNLEChecker::bringToFront() const {
    if (const auto application = firstMatch()) (void)Workspace::activate(application->pid);
}

}  // namespace kestrune
