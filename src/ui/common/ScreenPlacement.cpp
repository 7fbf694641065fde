#include "ui/common/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestrune::ScreenPlacement {

namespace {

int fitted(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

QRect availableAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect clamped(QRect frame, const QRect& available) {
    if (available.isEmpty()) return frame;
    frame.moveLeft(fitted(frame.left(), frame.width(), available.left(), available.width()));
    frame.moveTop(fitted(frame.top(), frame.height(), available.top(), available.height()));
    return frame;
}

QRect besideAnchor(const QRect& anchor, QSize size, const QRect& available, int gap, Align align) {
    QRect frame(QPoint(), size);
    frame.moveLeft(align == Align::leading ? anchor.left() : anchor.left() + (anchor.width() - size.width()) / 2);
    const int below = anchor.top() + anchor.height() + gap;
    const int above = anchor.top() - gap - size.height();
    const bool roomBelow = available.isEmpty() || below + size.height() <= available.top() + available.height();
    const bool roomAbove = !available.isEmpty() && above >= available.top();
    frame.moveTop(roomBelow || !roomAbove ? below : above);
    return clamped(frame, available);
}

namespace {

// A size change of a placed window (its content grew, a form opened in it) runs its placement
// again, so that it never hangs past the edge of its screen.
class ResizePlacer : public QObject {
public:
    explicit ResizePlacer(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("ResizePlacer"));
        window->installEventFilter(this);
    }
    void setPlace(std::function<void()> place) { m_place = std::move(place); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize && m_window->isVisible() && !m_placing) {
            m_placing = true;  // a placement that resizes must not start another
            // A copy: the placement may hand in a new one while it runs.
            if (const std::function<void()> place = m_place) place();
            else keepInsideScreen(m_window);
            m_placing = false;
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_place;
    bool m_placing = false;
};

}  // namespace

void placeAgainOnResize(QWidget* window, std::function<void()> place) {
    auto* placer = window->findChild<ResizePlacer*>(QStringLiteral("ResizePlacer"), Qt::FindDirectChildrenOnly);
    if (!placer) placer = new ResizePlacer(window);
    placer->setPlace(std::move(place));
}

void keepInsideScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect placed = clamped(frame, screen->availableGeometry());
    if (placed.topLeft() != frame.topLeft()) window->move(placed.topLeft());
}

namespace {

constexpr char kKeepsPopupsClear[] = "keepsPopupsClear";

// Where a popup of `anchor` may lie: the available part of the anchor's screen, above the bands
// of its window that popups keep clear of and that lie below the anchor.
QRect popupArea(const QWidget* anchor, const QRect& anchorRect) {
    QRect area = availableAt(anchorRect.center());
    if (area.isEmpty()) return area;
    for (const QWidget* band : anchor->window()->findChildren<QWidget*>()) {
        if (!band->property(kKeepsPopupsClear).toBool() || !band->isVisible()) continue;
        const int top = band->mapToGlobal(QPoint(0, 0)).y();
        if (top > anchorRect.bottom() && top <= area.bottom()) area.setBottom(top - 1);
    }
    return area;
}

}  // namespace

void keepPopupsClearOf(QWidget* band) { band->setProperty(kKeepsPopupsClear, true); }

void placePopup(QWidget* popup, const QWidget* anchor, int gap, Align align) {
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect area = popupArea(anchor, anchorRect);
    const int shortest = std::max(popup->minimumHeight(), popup->minimumSizeHint().height());
    if (!area.isEmpty() && popup->height() > area.height() && shortest <= area.height())
        popup->resize(popup->width(), area.height());
    popup->move(besideAnchor(anchorRect, popup->size(), area, gap, align).topLeft());
    QPointer<const QWidget> stillThere(anchor);
    placeAgainOnResize(popup, [popup, stillThere, gap, align] {
        if (stillThere) placePopup(popup, stillThere, gap, align);
        else keepInsideScreen(popup);
    });
}

namespace {

// Shrinks a resizable window larger than `available`; answers the size of its frame.
QSize fitFrame(QWidget* window, const QRect& available) {
    // The frame (title bar, borders) counts once the window manager has framed the window.
    const QSize margins = window->frameGeometry().size() - window->size();
    const bool resizable = window->minimumSize() != window->maximumSize();
    if (resizable && !available.isEmpty()) {
        const QSize fit = window->size().boundedTo(available.size() - margins).expandedTo(window->minimumSize());
        if (fit != window->size()) window->resize(fit);
    }
    return window->size() + margins;
}

}  // namespace

void placeWindow(QWidget* window, QPoint topLeft, QPoint reference) {
    const QRect available = availableAt(reference);
    window->move(clamped(QRect(topLeft, fitFrame(window, available)), available).topLeft());
    placeAgainOnResize(window);
}

void centreWindow(QWidget* window, QPoint reference) {
    const QRect available = availableAt(reference);
    QRect frame(QPoint(), fitFrame(window, available));
    frame.moveCenter(available.center());
    window->move(clamped(frame, available).topLeft());
    placeAgainOnResize(window);
}

}  // namespace kestrune::ScreenPlacement
