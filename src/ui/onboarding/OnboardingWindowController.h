#pragma once

#include <functional>

namespace kestrune {

// The first-run wizard's window. Until the wizard is built this completes at once without
// recording anything, so the start-up goes on and the real wizard still appears once it exists.
class OnboardingWindowController {
public:
    static void show(std::function<void()> onComplete);
};

}  // namespace kestrune
