#pragma once

#include "ui/queue/PetalAnimationView.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QRandomGenerator;

namespace kestrune {

// The petal celebration under the tray item: a frameless, translucent, click-through window of
// 160 x 200 that never takes the focus, closed 2.0 s after it was shown. One window at a time:
// a new play closes the one still up. The close is scheduled on the slot, not on the window, so
// the first of two quick plays closes the second play's window.
class PetalAnimationWindow {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 200;
    static constexpr int kLifetimeMs = 2000;
    static constexpr int kOverlap = 20;  // how far the window reaches over the tray item

    // Where the tray item is: its frame, else the pointer position of its last click.
    struct Anchor {
        std::optional<QRect> frame;
        std::optional<QPoint> lastClick;
    };

    // What a play depends on; each empty entry takes the program's own.
    struct Environment {
        std::function<Anchor()> anchor;                                // the shared status bar controller
        std::function<void(int, std::function<void()>)> singleShot;   // a main-thread timer
        std::function<bool()> canShowTranslucentWindows;              // a compositing manager runs
        QRandomGenerator* randomSource = nullptr;                     // the global generator
        PetalAnimationView::Clock clock;                              // real time from the show
    };

    static void play();

    // The window shown now, if any.
    static QWidget* window();
    // The window's frame for a tray item's frame on a screen (y grows downwards).
    static QRect placement(const QRect& itemFrame, const QRect& screenGeometry);
    // A 24 x 24 frame centred on a click, for trays that report no frame.
    static QRect frameAroundClick(const QPoint& click);
    // False on X11 without a compositing manager, where a translucent window paints as a box.
    static bool hasCompositingManager();

    static void setEnvironmentForTesting(Environment environment);

private:
    static Environment& environment();
    static QPointer<QWidget>& slot();
};

}  // namespace kestrune
