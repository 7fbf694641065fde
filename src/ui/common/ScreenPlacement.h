#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace kestrune {

// Where the program's popups, dialogs and windows go: always inside the available geometry (the
// screen less its panels) of the screen they belong to, however close to an edge their anchor is.
namespace ScreenPlacement {

// How a popup lines up with its anchor horizontally.
enum class Align { leading, centre };

// The available geometry of the screen that holds `point`, else of the primary screen.
QRect availableAt(QPoint point);

// `frame` moved, never resized, to lie inside `available`; a frame larger than it keeps its
// top-left corner inside.
QRect clamped(QRect frame, const QRect& available);

// A popup of `size` hanging `gap` below `anchor` (global coordinates), or above it when only there
// is room, lined up with the anchor, then kept inside `available`.
QRect besideAnchor(const QRect& anchor, QSize size, const QRect& available, int gap = 0,
                   Align align = Align::leading);

// Moves the top-level `popup` (sized already) below or above `anchor`, on the anchor's screen and
// clear of every band of the anchor's window below the anchor that popups keep clear of; a popup
// taller than that room is shortened to it, as far as its minimum height allows.
void placePopup(QWidget* popup, const QWidget* anchor, int gap = 0, Align align = Align::leading);

// Popups opened from the widgets of `band`'s window keep clear of `band` (a footer whose buttons
// must stay in reach).
void keepPopupsClearOf(QWidget* band);

// Moves the top-level `window` to `topLeft` (its frame's corner) as far as its screen allows, on
// the screen that holds `reference`. A resizable window larger than the screen is made to fit.
void placeWindow(QWidget* window, QPoint topLeft, QPoint reference);

// Centres the top-level `window` on the screen that holds `reference`, inside its available part.
void centreWindow(QWidget* window, QPoint reference);

// Moves the shown top-level `window` inside the available geometry of the screen it is on.
void keepInsideScreen(QWidget* window);

// From now on, each change of the top-level `window`'s size while it is shown places it again: by
// `place` (a popup beside its anchor), else by keepInsideScreen. A later call replaces `place`.
// The placement functions above arrange this themselves.
void placeAgainOnResize(QWidget* window, std::function<void()> place = {});

}  // namespace ScreenPlacement

}  // namespace kestrune
