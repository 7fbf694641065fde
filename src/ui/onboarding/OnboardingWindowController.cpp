#include "ui/onboarding/OnboardingWindowController.h"

#include <QCoreApplication>

namespace kestrune {

void OnboardingWindowController::show(std::function<void()> onComplete) {
    // The wizard calls its completion on the main thread after it closes; keep that order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [onComplete = std::move(onComplete)] {
            if (onComplete) onComplete();
        },
        Qt::QueuedConnection);
}

}  // namespace kestrune
