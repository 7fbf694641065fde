#pragma once

#include "projects/NLECheckerProtocol.h"

#include <optional>

namespace kestrune {

// DaVinci Resolve on Linux runs as /opt/resolve/bin/resolve.
class ResolveNLEChecker : public NLECheckerProtocol {
public:
    static constexpr char kExecutableName[] = "resolve";

    explicit ResolveNLEChecker(RunningApplicationsSource source);

    NLEType nleType() const override { return NLEType::resolve; }
    bool isRunning() const override;
    void bringToFront() const override;

    // The whole executable name must match: "systemd-resolved" is not Resolve.
    static bool matches(const RunningApplication& application);

private:
    std::optional<RunningApplication> firstMatch() const;

    RunningApplicationsSource m_source;
};

}  // namespace kestrune
