/*
 * Checks that popups and windows end up inside the usable area of the screen. The first tests feed
 * plain rectangles to the placement functions and compare exact results on an imagined screen. The
 * later ones open real windows at the edges of the primary screen, whose size is not known
 * beforehand, so they derive positions from its available geometry and check containment. The last
 * test also lets the content grow after placement and waits for the window to be moved back.
 */
#include "ui/PopoverWindow.h"
#include "ui/common/ScreenPlacement.h"
#include "ui/queue/HistoryView.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// gtest prints rectangles as their numbers in failure messages.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

using namespace kestrune;
using namespace kestrune::test;
using ScreenPlacement::Align;

namespace {

// A screen of 1920 x 1080 whose top panel takes 32 px.
const QRect kAvailable(0, 32, 1920, 1048);

// A frame that touches the area's edge still counts as inside: one at x 1520 and 400 wide ends on
// column 1919, the last of the area.
bool inside(const QRect& frame, const QRect& area) { return area.contains(frame); }

// Each record gets an id of its own, so two of them in one list stay distinct.
HistoryItem record(const QString& name) {
    HistoryItem item;
    item.id = QUuid::createUuid();
    item.filename = name;
    item.assetType = AssetType::music;
    item.targetProject = QStringLiteral("Spring Campaign");
    item.timestamp = 1'765'800'000;
    item.status = ItemStatus::completed;
    return item;
}

}  // namespace

// A frame is moved but keeps its size. Past the right edge, x becomes 1920 - 400 = 1520; past the
// bottom, y becomes 32 + 1048 - 350 = 730. For the frame larger than the area, lining up the far
// edges would give -80 and -120, so the left and top limits win and the corner lands on 0, 32.
TEST(ScreenPlacement, FramesAreMovedInsideTheAvailableArea) {
    const struct {
        const char* what;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside already", {100, 100, 400, 350}, {100, 100, 400, 350}},
        {"past the right edge", {1700, 100, 400, 350}, {1520, 100, 400, 350}},
        {"past the bottom", {100, 900, 400, 350}, {100, 730, 400, 350}},
        {"under the top panel", {100, 0, 400, 350}, {100, 32, 400, 350}},
        {"left of the screen", {-50, 100, 400, 350}, {0, 100, 400, 350}},
        {"larger than the area keeps its corner inside", {500, 500, 2000, 1200}, {0, 32, 2000, 1200}},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenPlacement::clamped(c.frame, kAvailable), c.expected) << c.what;
}

// Below the anchor, the top is its y plus its height plus the gap: 200 + 22 + 0 = 222. With the
// anchor at 1000 the popup would reach 1026 + 350 = 1376, past 1080, so it goes above: 1000 - 4 -
// 350 = 646. Centred, x is the anchor's middle less half the width, 910 - 200 = 710; near the left
// edge that gives -180, which is moved to 0.
TEST(ScreenPlacement, APopupHangsFromItsAnchorAndStaysOnScreen) {
    const QSize history(400, 350);
    const struct {
        const char* what;
        QRect anchor;
        int gap;
        Align align;
        QRect expected;
    } cases[] = {
        {"below, left edges lined up", {300, 200, 24, 22}, 0, Align::leading, {300, 222, 400, 350}},
        {"a button at the right edge: moved left", {1880, 200, 24, 22}, 0, Align::leading, {1520, 222, 400, 350}},
        {"no room below: above the anchor", {300, 1000, 24, 22}, 4, Align::leading, {300, 646, 400, 350}},
        {"centred on the anchor", {900, 40, 20, 20}, 4, Align::centre, {710, 64, 400, 350}},
        {"centred near the left edge", {10, 40, 20, 20}, 4, Align::centre, {0, 64, 400, 350}},
    };
    for (const auto& c : cases) {
        const QRect placed = ScreenPlacement::besideAnchor(c.anchor, history, kAvailable, c.gap, c.align);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(inside(placed, kAvailable)) << c.what;
    }
}

// The history button sits at the right end of the queue's header: in a popover near the right edge
// of the screen, the list must open leftwards, not off the screen.
TEST(ScreenPlacement, TheHistoryPopupOfAButtonAtTheScreensEdgeIsOnScreen) {
    TempHome home;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();

    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("History"), &window);
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignBottom);
    window.resize(200, 120);
    // QRect's right() and bottom() are the last column and row inside, so taking off 199 and 119
    // puts a 200 x 120 window flush with the edge. The lower corner leaves no room for the list
    // below the button.
    for (const QPoint corner : {QPoint(available.right() - 199, available.top()),
                                QPoint(available.right() - 199, available.bottom() - 119)}) {
        window.move(corner);
        window.show();
        // The popup is placed by the button's position on screen, so the window has to be up
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QWidget* popup = showHistoryPopup(button, {record("Morning Light.wav"), record("Whoosh 04.wav")}, nullptr, {});
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(available.contains(popup->frameGeometry()))
            << testing::PrintToString(popup->frameGeometry()) << " on " << testing::PrintToString(available);
        // The list must fit by being moved, not by being made smaller.
        EXPECT_EQ(popup->findChild<HistoryView*>()->size(), QSize(HistoryView::kWidth, HistoryView::kHeight));
        popup->close();
    }
}

// A popover, popup or window whose content grows after it was placed (the settings opened in the
// tray popover) is placed again inside its screen, the popover still hanging from its item.
TEST(ScreenPlacement, AWindowThatGrowsIsPlacedAgainInsideItsScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const QSize small(360, 300);
    // Kept 20 px narrower and 60 px lower than the available area, so that the grown window can
    // fit on a small screen too. With 640 x 480 available it becomes 620 x 420.
    const QSize grown = QSize(700, 560).boundedTo(available.size() - QSize(20, 60));
    // The item sits in the top right corner, where a popover 360 px wide has to move left to fit.
    const QRect trayItem(available.right() - 30, available.top(), 24, 24);

    QWidget owner(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* button = new QPushButton(QStringLiteral("Projects"), &owner);
    owner.resize(120, 40);
    owner.move(available.right() - 119, available.bottom() - 39);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // Each entry wraps the content in its own kind of window, places it at the small size and then
    // shows it. The caller owns the window returned, and the content goes with it.
    const struct {
        const char* what;
        std::function<QWidget*(QWidget* content)> open;
        bool hangsFromTrayItem;
    } cases[] = {
        {"tray popover",
         [&](QWidget* content) {
             auto* popover = new PopoverWindow(content, true);
             popover->placeBelow(trayItem);
             popover->show();
             return popover;
         },
         true},
        {"popup of a button in the corner",
         [&](QWidget* content) {
             auto* popup = new QWidget(button, Qt::Popup | Qt::FramelessWindowHint);
             (new QVBoxLayout(popup))->addWidget(content);
             // Without margins the window is exactly as large as its content, which the later
             // comparison with the grown size relies on.
             popup->layout()->setContentsMargins(0, 0, 0, 0);
             popup->adjustSize();
             ScreenPlacement::placePopup(popup, button, 4);
             popup->show();
             return popup;
         },
         false},
        {"window placed by the pointer",
         [&](QWidget* content) {
             auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
             (new QVBoxLayout(window))->addWidget(content);
             window->layout()->setContentsMargins(0, 0, 0, 0);
             // Makes the window follow its layout's size hint, so it grows with the content.
             window->layout()->setSizeConstraint(QLayout::SetFixedSize);
             // The small window just fits at this position, while the grown one would reach past
             // the right and bottom edges.
             ScreenPlacement::placeWindow(window, available.bottomRight() - QPoint(small.width(), small.height()),
                                          available.center());
             window->show();
             return window;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* content = new QWidget;
        content->setFixedSize(small);
        // Destroys the window at the end of each round. The popup is also a child of the button,
        // but a deleted QObject removes itself from its parent, so the owner does not delete it
        // again.
        std::unique_ptr<QWidget> window(c.open(content));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Establishes that the window starts inside the screen, so a failure further down comes
        // from the growth.
        ASSERT_TRUE(available.contains(window->frameGeometry())) << testing::PrintToString(window->frameGeometry());

        content->setFixedSize(grown);
        window->adjustSize();  // as a popup whose list grew does
        // Size and position are awaited separately, since the move may follow the resize on a
        // later turn of the event loop.
        ASSERT_TRUE(waitFor([&] { return window->size() == grown; })) << testing::PrintToString(window->size());
        EXPECT_TRUE(waitFor([&] { return available.contains(window->frameGeometry()); }))
            << testing::PrintToString(window->frameGeometry()) << " on " << testing::PrintToString(available);
        // bottom() is the item's last row, so 1 leads to the first row below it and 4 is the gap.
        // An item at y 32 and 24 high ends on row 55, and the popover starts at 60.
        if (c.hangsFromTrayItem) EXPECT_EQ(window->frameGeometry().top(), trayItem.bottom() + 1 + 4) << "below the item";
    }
}
