/*
 * Shows small dialogs that stay on top, cascade on the pointer's screen and belong to a common
 * owner window. All of them share two statics: the list of open windows, which present() fills and
 * done() empties, and the owner. raiseOpenWindows() walks that list to bring the visible ones
 * forward again.
 */
#include "ui/common/FloatingDialogWindow.h"

#include "ui/common/ScreenPlacement.h"

#include <QCursor>
#include <QList>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace kestrune {

namespace {

QList<QPointer<FloatingDialogWindow>>& openWindows() {
    static QList<QPointer<FloatingDialogWindow>> windows;
    return windows;
}

QPointer<QWidget>& ownerWindow() {
    // A weak pointer: once the owner is destroyed it reads as null, and belongToOwner() does
    // nothing.
    static QPointer<QWidget> owner;
    return owner;
}

}  // namespace

FloatingDialogWindow::FloatingDialogWindow(const QString& title, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(title);
    setFixedSize(size);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FloatingDialogWindow::~FloatingDialogWindow() { openWindows().removeAll(this); }

void FloatingDialogWindow::setView(QWidget* view) { layout()->addWidget(view); }

void FloatingDialogWindow::setOwnerWindow(QWidget* owner) { ownerWindow() = owner; }

void FloatingDialogWindow::raiseOpenWindows() {
    // Drops the entries of destroyed windows first, because the loop uses each pointer without a
    // check.
    openWindows().removeAll(nullptr);
    for (const QPointer<FloatingDialogWindow>& window : openWindows()) {
        if (!window->isVisible()) continue;
        window->belongToOwner();
        window->raise();
    }
}

void FloatingDialogWindow::belongToOwner() {
    QWidget* owner = ownerWindow();
    if (!owner || owner == this) return;
    // Native windows for both, so the window manager learns whom this one belongs to.
    owner->winId();
    winId();
    if (windowHandle()->transientParent() != owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
}

void FloatingDialogWindow::present() {
    // A window already on screen stays where the user moved it; presenting it again only raises
    // it.
    if (!isVisible()) placeOnPointerScreen();
    belongToOwner();
    openWindows().removeAll(nullptr);
    if (!openWindows().contains(this)) openWindows().append(this);
    show();
    raise();
    activateWindow();
}

void FloatingDialogWindow::done(int result) {
    // Read before the base call hides the window. closed() is emitted only if it was showing, so a
    // second done() stays silent. The close button and Escape arrive here too, through reject().
    const bool wasShown = isVisible();
    QDialog::done(result);
    openWindows().removeAll(this);
    if (wasShown) emit closed();
}

void FloatingDialogWindow::placeOnPointerScreen() {
    const QPoint pointer = QCursor::pos();
    int shown = 0;
    for (const QPointer<FloatingDialogWindow>& window : openWindows())
        if (window && window != this && window->isVisible()) ++shown;
    // Centres the frame in the available area, then shifts it right and down one step for each
    // other visible dialog: with two open, the third moves by two steps.
    QRect frame(QPoint(), frameGeometry().size());
    frame.moveCenter(ScreenPlacement::availableAt(pointer).center());
    frame.translate(shown * kCascadeStep, shown * kCascadeStep);
    ScreenPlacement::placeWindow(this, frame.topLeft(), pointer);
}

}  // namespace kestrune
