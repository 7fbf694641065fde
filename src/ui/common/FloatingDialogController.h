#pragma once

#include "ui/common/FloatingDialogWindow.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrune {

// Owns one question window and itself: made with `new`, it lives until its window closes, then
// releases itself. Any number may be open at once; each answers at most once, for its own window.
// A window closed without an answer reports that instead, so the asker can let the item go.
class FloatingDialogController : public QObject {
    Q_OBJECT
public:
    ~FloatingDialogController() override;

    void show();
    // Closes the window, unanswered unless an answer was given, and releases the controller.
    void close();
    FloatingDialogWindow* window() const { return m_window.get(); }
    bool isAnswered() const { return m_answered; }

protected:
    FloatingDialogController(const QString& title, QSize size, std::function<void()> onClosedWithoutAnswer);
    // Runs `deliver` (the caller's callback) once, with the window still open, then closes it.
    void answer(const std::function<void()>& deliver);

private:
    void windowClosed();

    std::unique_ptr<FloatingDialogWindow> m_window;
    std::function<void()> m_onClosedWithoutAnswer;
    bool m_answered = false;
    bool m_released = false;
};

}  // namespace kestrune
