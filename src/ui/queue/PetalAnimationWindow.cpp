/*
 * Shows the petal view in a small top-level window next to the tray item and removes it after a
 * fixed time. play() drops any window still up, checks that translucency works, finds the item,
 * places the window on that screen and schedules the close. The current window lives in a static
 * QPointer, which becomes null by itself if the window is destroyed, and the dependencies live in
 * a static environment that play() reads afresh on each call.
 */
#include "ui/queue/PetalAnimationWindow.h"

#include "app/StatusItem.h"
#include "ui/StatusBarController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <algorithm>

namespace kestrune {

namespace {

PetalAnimationWindow::Anchor statusBarAnchor() {
    StatusBarController& controller = StatusBarController::shared();
    return {controller.statusItemFrame(), controller.statusItem().lastActivationPoint()};
}

// With qApp as context the action runs on the application's thread, and is dropped if the
// application object is gone by then.
void mainThreadSingleShot(int ms, std::function<void()> action) { QTimer::singleShot(ms, qApp, std::move(action)); }

}  // namespace

PetalAnimationWindow::Environment& PetalAnimationWindow::environment() {
    static Environment current;
    return current;
}

QPointer<QWidget>& PetalAnimationWindow::slot() {
    static QPointer<QWidget> window;
    return window;
}

void PetalAnimationWindow::setEnvironmentForTesting(Environment environment) {
    PetalAnimationWindow::environment() = std::move(environment);
}

QWidget* PetalAnimationWindow::window() { return slot().data(); }

QRect PetalAnimationWindow::frameAroundClick(const QPoint& click) {
    return {click.x() - 12, click.y() - 12, 24, 24};
}

// For an item at (1000, 0) of 24 x 24 on a 1920 x 1080 screen, the left edge is 1000 + 12 - 80 =
// 932 and the top 24 - 20 = 4.
QRect PetalAnimationWindow::placement(const QRect& itemFrame, const QRect& screenGeometry) {
    QRect frame(0, 0, kWidth, kHeight);
    frame.moveLeft(itemFrame.x() + itemFrame.width() / 2 - kWidth / 2);
    // Hanging from a top panel, reaching 20 px up over the item; standing on a bottom panel,
    // reaching 20 px down over it.
    const bool bottomPanel = itemFrame.center().y() > screenGeometry.center().y();
    // QRect's bottom is the last row inside it, hence the - 1. An item at y 1056 gives bottom
    // 1075, which covers rows 1056 to 1075, just 20.
    if (bottomPanel) frame.moveBottom(itemFrame.y() + kOverlap - 1);
    else frame.moveTop(itemFrame.y() + itemFrame.height() - kOverlap);
    // The whole screen, not the part free of panels: the window reaches into the panel.
    frame.moveLeft(std::clamp(frame.left(), screenGeometry.left(), std::max(screenGeometry.left(), screenGeometry.right() + 1 - kWidth)));
    // As for the left edge, the inner max keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow; on a screen smaller than the window, the top left corner
    // wins.
    frame.moveTop(std::clamp(frame.top(), screenGeometry.top(), std::max(screenGeometry.top(), screenGeometry.bottom() + 1 - kHeight)));
    return frame;
}

bool PetalAnimationWindow::hasCompositingManager() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return true;  // Wayland and the offscreen platform compose every window
    xcb_connection_t* connection = x11->connection();
    if (!connection) return true;
    QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    // A dot counts only after the colon: ":0.1" is screen 1, ":0" is screen 0, and a dot in a host
    // name before the colon is ignored.
    const int screen = dot > colon ? display.mid(dot + 1).toInt() : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it already exists. A compositing manager announces itself by
    // owning this selection, so no atom, no owner or a failed reply all mean there is none.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are allocated for the caller, who must free them.
    free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

void PetalAnimationWindow::play() {
    // Happens before the checks below, so the old window goes even when no new one can be shown.
    // The slot is emptied before the close.
    if (QWidget* previous = slot().data()) {
        slot() = nullptr;
        previous->close();
        previous->deleteLater();
    }
    const Environment& env = environment();
    if (!(env.canShowTranslucentWindows ? env.canShowTranslucentWindows() : hasCompositingManager())) return;
    const Anchor anchor = env.anchor ? env.anchor() : statusBarAnchor();
    std::optional<QRect> itemFrame = anchor.frame;
    if (!itemFrame && anchor.lastClick) itemFrame = frameAroundClick(*anchor.lastClick);
    if (!itemFrame) return;
    // A frame whose centre lies on no screen falls back to the primary one, and placement() then
    // clamps it there.
    QScreen* screen = QGuiApplication::screenAt(itemFrame->center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;

    // A tooltip-type window: on top, never focused or activated, outside the window manager's
    // stacking of ordinary windows.
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                                            Qt::X11BypassWindowManagerHint);
    window->setObjectName(QStringLiteral("PetalAnimationWindow"));
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PetalAnimationView(env.randomSource, env.clock, window));
    window->setGeometry(placement(*itemFrame, screen->geometry()));
    // The window has no parent to delete it; the slot is how a later play or the timed close finds
    // it.
    slot() = window;
    window->show();

    auto closeSlot = [] {
        if (QWidget* shown = slot().data()) {
            slot() = nullptr;
            shown->close();
            shown->deleteLater();
        }
    };
    if (env.singleShot) env.singleShot(kLifetimeMs, closeSlot);
    else mainThreadSingleShot(kLifetimeMs, closeSlot);
}

}  // namespace kestrune
