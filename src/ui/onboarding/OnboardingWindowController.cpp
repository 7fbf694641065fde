/*
 * Opens the wizard in a window of its own and follows that window through file-level references.
 * Showing it closes an older window, then creates a controller that filters the new window's
 * events. Closing drops the references, while finishing also runs the caller's completion.
 */
#include "ui/onboarding/OnboardingWindowController.h"

#include "ui/common/ScreenPlacement.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingView.h"

#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace kestrune {

namespace {

// The open wizard: its window, and the controller that watches it (owned by this reference).
QPointer<QWidget> g_window;
QPointer<OnboardingView> g_view;
OnboardingWindowController* g_delegate = nullptr;

void clearReferences() {
    g_window = nullptr;
    g_view = nullptr;
    // Deleted later, because this can run inside the controller's own event filter. A second call
    // finds null and does nothing.
    if (g_delegate) g_delegate->deleteLater();
    g_delegate = nullptr;
}

}  // namespace

void OnboardingWindowController::show(std::function<void()> onComplete) {
    show(OnboardingServices::shared(), std::move(onComplete));
}

void OnboardingWindowController::show(OnboardingServices services, std::function<void()> onComplete) {
    if (g_window) g_window->close();  // its completion does not run
    clearReferences();

    auto* controller = new OnboardingWindowController;
    g_delegate = controller;
    auto completion = [onComplete = std::move(onComplete)] {
        // Closing already clears the references through the event filter; the call below covers a
        // window that is gone. WA_DeleteOnClose defers the deletion, so the view and this callback
        // outlast the call.
        if (g_window) g_window->close();
        clearReferences();
        if (onComplete) onComplete();
    };

    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("OnboardingWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(uiText(QStringLiteral("onboarding.window_title")));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new OnboardingView(std::move(services), std::move(completion), window);
    layout->addWidget(view);
    window->setFixedSize(OnboardingView::kWidth, OnboardingView::kHeight);
    ScreenPlacement::centreWindow(window, QCursor::pos());
    window->installEventFilter(controller);
    g_window = window;
    g_view = view;

    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* OnboardingWindowController::window() { return g_window; }

OnboardingView* OnboardingWindowController::view() { return g_view; }

bool OnboardingWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the window does and lets it pass on, so the close goes
    // ahead.
    if (event->type() == QEvent::Close && watched == g_window.data()) windowWillClose();
    return QObject::eventFilter(watched, event);
}

void OnboardingWindowController::windowWillClose() {
    // An older controller awaiting deletion must not clear the references of a newer wizard.
    if (g_delegate == this) clearReferences();
}

}  // namespace kestrune
