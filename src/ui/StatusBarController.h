#pragma once

#include "ui/PopoverContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

namespace kestrune {

class ConfirmationSheet;
class MenuBarView;
class PopoverWindow;
class StatusItem;

// The tray item and the popover hanging from it. The popover closes when it loses the focus or
// when the item is clicked again, unless a view holds it open (an open file dialog, a resize
// drag). Without a tray the popover is a small ordinary window. Every close is announced by
// popoverDidClose(), after which the finished queue items are cleared on the next turn of the
// event loop. Main thread.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    using PopoverBehavior = kestrune::PopoverBehavior;
    static constexpr int kInitialWidth = 520;
    static constexpr int kInitialHeight = 500;
    // A click on the tray item this soon after a focus loss closed the popover was the click that
    // took the focus away: it must not open the popover again.
    static constexpr int kReopenGuardMs = 300;

    static StatusBarController& shared();
    StatusBarController(const PopoverContext& context, std::unique_ptr<StatusItem> statusItem, QObject* parent = nullptr);
    ~StatusBarController() override;

    StatusItem& statusItem() const { return *m_statusItem; }
    PopoverWindow& popover() const { return *m_popover; }
    MenuBarView& menuBarView() const { return *m_menuBarView; }

    void togglePopover();
    // Opens the popover, or brings it back when it is minimised, and raises it.
    void showPopover();
    void hidePopover();
    // The start of work the popover handed on (processing approved items): the tray's popover
    // gets out of the way. Without a tray the window is the program's only one and stays open, so
    // the program does not look quit.
    void closeTrayPopover();
    // On screen: shown and not minimised.
    bool isShown() const;
    std::optional<QRect> statusItemFrame() const;
    void setPopoverBehavior(PopoverBehavior behavior);
    // Quit, from the popover or the tray menu. While a card offload copies, the popover asks
    // first (Cancel / Stop the offload); stopping quits, and the quit stops the offload.
    void requestQuit();
    ConfirmationSheet* quitQuestion() const;
    PopoverBehavior popoverBehavior() const { return m_behavior; }

signals:
    void popoverDidClose();
    void popoverDidShow();

private:
    void popoverClosed(bool byFocusLoss);

    PopoverContext m_context;
    std::unique_ptr<StatusItem> m_statusItem;
    PopoverWindow* m_popover = nullptr;
    MenuBarView* m_menuBarView = nullptr;
    PopoverBehavior m_behavior = PopoverBehavior::transient;
    QElapsedTimer m_sinceFocusLossClose;
    QPointer<ConfirmationSheet> m_quitQuestion;
};

}  // namespace kestrune
