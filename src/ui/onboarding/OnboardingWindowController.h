#pragma once

#include "ui/onboarding/OnboardingServices.h"

#include <QObject>

#include <functional>

class QWidget;

namespace kestrune {

class OnboardingView;

// The first-run wizard's window, titled in the interface language. At most one is open: opening another closes the
// first without running its completion. The completion runs only when the user finishes with the
// final button, after the window has closed; closing the window with its close box runs nothing.
// Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    // Opens a new wizard over the program's services, or over `services`, and returns at once.
    static void show(std::function<void()> onComplete);
    static void show(OnboardingServices services, std::function<void()> onComplete);

    // The open wizard's window and view; null while none is open.
    static QWidget* window();
    static OnboardingView* view();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnboardingWindowController() = default;
    // The window is closing, by any means: both references go, nothing else happens.
    void windowWillClose();
};

}  // namespace kestrune
