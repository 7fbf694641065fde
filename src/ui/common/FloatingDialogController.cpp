/*
 * Ties a question window's life to its controller and makes sure that the asker hears at most one
 * outcome. Both answer() and close() end in windowClosed(), reached through the window's closed()
 * signal or directly when the window is not visible.
 */
#include "ui/common/FloatingDialogController.h"

namespace kestrune {

FloatingDialogController::FloatingDialogController(const QString& title, QSize size,
                                                   std::function<void()> onClosedWithoutAnswer)
    : m_window(std::make_unique<FloatingDialogWindow>(title, size)),
      m_onClosedWithoutAnswer(std::move(onClosedWithoutAnswer)) {
    connect(m_window.get(), &FloatingDialogWindow::closed, this, &FloatingDialogController::windowClosed);
}

FloatingDialogController::~FloatingDialogController() = default;

void FloatingDialogController::show() { m_window->present(); }

void FloatingDialogController::close() {
    if (m_window->isVisible()) m_window->close();  // announces closed(), which releases us
    else windowClosed();
}

void FloatingDialogController::answer(const std::function<void()>& deliver) {
    if (m_answered || m_released) return;
    // Set before the callback runs, so a second answer() from inside it is ignored.
    m_answered = true;
    deliver();
    close();
}

void FloatingDialogController::windowClosed() {
    if (m_released) return;
    m_released = true;
    const bool unanswered = !m_answered;
    m_answered = true;  // a late button press gives nothing
    if (unanswered && m_onClosedWithoutAnswer) m_onClosedWithoutAnswer();
    // Deferred, because this may be running inside a signal of the window that the controller
    // owns.
    deleteLater();
}

}  // namespace kestrune
