/*
 * Joins the tray item, the popover window and the view inside it. Clicks on the item toggle the
 * window, and its quit request goes through requestQuit(), which may first put a question into the
 * popover. Views hold the popover open by changing the behaviour through the context; the window
 * asks for it at each focus loss. Every close comes back through popoverClosed(), which notes its
 * cause for the next click.
 */
#include "ui/StatusBarController.h"

#include "app/AppState.h"
#include "app/StatusItem.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/OffloadQuitQuestion.h"
#include "ui/MenuBarView.h"
#include "ui/PopoverWindow.h"
#include "ui/common/FloatingDialogWindow.h"

#include <QCoreApplication>

namespace kestrune {

StatusBarController& StatusBarController::shared() {
    // Nothing deletes this instance, so its widgets are not destroyed among the static objects at
    // exit, when the application object may be gone.
    static StatusBarController* instance =
        new StatusBarController(PopoverContext::shared(), std::make_unique<StatusItem>(StatusItem::isTrayAvailable()));
    return *instance;
}

StatusBarController::StatusBarController(const PopoverContext& context, std::unique_ptr<StatusItem> statusItem,
                                         QObject* parent)
    : QObject(parent), m_context(context), m_statusItem(std::move(statusItem)) {
    // A setter already in the context (a test's recorder) hears every call too.
    m_context.setPopoverBehavior = [this, given = m_context.setPopoverBehavior](PopoverBehavior behavior) {
        setPopoverBehavior(behavior);
        if (given) given(behavior);
    };
    // Comes after the setter is in place, so that the view gets a context that has it. m_popover
    // is still null while the view is constructed: its constructor must not call isShown() or
    // showPopover().
    m_menuBarView = new MenuBarView(m_context, *this);
    m_popover = new PopoverWindow(m_menuBarView, m_statusItem->hasButton());
    m_popover->resize(kInitialWidth, kInitialHeight);
    m_popover->setClosesOnFocusLoss([this] { return m_behavior == PopoverBehavior::transient; });
    // The queue's questions stay above the popover that asked them, also when it opens again.
    FloatingDialogWindow::setOwnerWindow(m_popover);
    connect(m_popover, &PopoverWindow::closed, this, &StatusBarController::popoverClosed);
    connect(m_statusItem.get(), &StatusItem::clicked, this, &StatusBarController::togglePopover);
    connect(m_statusItem.get(), &StatusItem::quitRequested, this, &StatusBarController::requestQuit);
}

// The window has no parent to delete it. Its layout made the menu bar view its child, so the view
// goes with it.
StatusBarController::~StatusBarController() { delete m_popover; }

bool StatusBarController::isShown() const { return m_popover->isVisible() && !m_popover->isMinimized(); }

std::optional<QRect> StatusBarController::statusItemFrame() const { return m_statusItem->buttonFrame(); }

void StatusBarController::setPopoverBehavior(PopoverBehavior behavior) { m_behavior = behavior; }

ConfirmationSheet* StatusBarController::quitQuestion() const { return m_quitQuestion; }

void StatusBarController::requestQuit() {
    // Captures only this, so the copy in the connection below still works after this function has
    // returned.
    const auto quit = [this] {
        if (m_context.quit) m_context.quit();
        else QCoreApplication::quit();
    };
    if (!OffloadQuitQuestion::isNeeded(m_context.transferManager)) return quit();
    showPopover();
    // A second request while the question is open just brings the popover back.
    if (m_quitQuestion) return;
    m_quitQuestion = OffloadQuitQuestion::ask(m_menuBarView);
    // Answered: it goes (later), and the next quit asks again.
    connect(m_quitQuestion, &ConfirmationSheet::cancelled, this, [this] { m_quitQuestion = nullptr; });
    connect(m_quitQuestion, &ConfirmationSheet::confirmed, this, [this, quit] {
        m_quitQuestion = nullptr;
        quit();
    });
}

void StatusBarController::togglePopover() {
    if (isShown()) {
        hidePopover();
        return;
    }
    // The focus loss has already hidden the popover when the click arrives, so only the timer can
    // tell the two cases apart: 120 ms after the close the click is ignored, from 300 ms on it
    // opens.
    if (m_sinceFocusLossClose.isValid() && m_sinceFocusLossClose.elapsed() < kReopenGuardMs) return;
    showPopover();
}

void StatusBarController::showPopover() {
    if (m_popover->isAnchoredToTray()) m_popover->placeBelow(statusItemFrame());
    // show() alone leaves a minimised window down.
    m_popover->setWindowState(m_popover->windowState() & ~Qt::WindowMinimized);
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
    // Must follow the popover's own raise, which could otherwise cover its questions.
    FloatingDialogWindow::raiseOpenWindows();
    emit popoverDidShow();
}

void StatusBarController::hidePopover() {
    // isVisible() is also true of a minimised window, so that one is closed as well.
    if (m_popover->isVisible()) m_popover->hide();
}

void StatusBarController::closeTrayPopover() {
    if (m_popover->isAnchoredToTray()) hidePopover();
}

void StatusBarController::popoverClosed(bool byFocusLoss) {
    // Only a focus loss starts the guard; after any other close the next click opens the popover
    // at once.
    if (byFocusLoss) m_sinceFocusLossClose.start();
    else m_sinceFocusLossClose.invalidate();
    // Observers of the close still see the finished items; they go on the next turn.
    QMetaObject::invokeMethod(m_context.appState, &AppState::clearFinishedItems, Qt::QueuedConnection);
    emit popoverDidClose();
}

}  // namespace kestrune
