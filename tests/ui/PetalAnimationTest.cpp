/*
 * Checks the petal burst at three levels: where its window is placed, how the window is shown and
 * closed, and how the petals move and look. The window tests swap the tray anchor, the timer and
 * the translucency check through one static environment; timer actions collect in a list and the
 * test fires them itself, so no real seconds pass. Because environment and current window are
 * shared by the whole class, each fixture test has to leave both empty. The view tests need no
 * window slot: they use seeded generators and ask for the petal state at chosen times.
 */
#include "ui/queue/PetalAnimationView.h"
#include "ui/queue/PetalAnimationWindow.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Plays with a given tray anchor; the close timers are kept here and fired by the test.
class PetalPlays : public ::testing::Test {
protected:
    // An empty anchor is the starting point, so a test that wants a window has to call use() with
    // a tray frame or a click first.
    void SetUp() override { use({}); }
    // The environment's timer lambda captures this fixture, so it must be replaced before the
    // fixture dies. Sending the DeferredDelete events afterwards destroys windows released through
    // deleteLater now, not in the middle of the next test.
    void TearDown() override {
        if (QWidget* window = PetalAnimationWindow::window()) window->close();
        PetalAnimationWindow::setEnvironmentForTesting({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void use(PetalAnimationWindow::Anchor anchor) {
        PetalAnimationWindow::Environment environment;
        environment.anchor = [anchor] { return anchor; };
        // Nothing is scheduled here: the action is kept in call order, so timers[0] belongs to the
        // first play. The delay is checked on the way, so each play through use() also proves the
        // 2000 ms.
        environment.singleShot = [this](int ms, std::function<void()> action) {
            EXPECT_EQ(ms, 2000);
            timers.append(std::move(action));
        };
        environment.canShowTranslucentWindows = [] { return true; };
        PetalAnimationWindow::setEnvironmentForTesting(std::move(environment));
    }

    QList<std::function<void()>> timers;
};

}  // namespace

TEST_F(PetalPlays, TheWindowHangsFromTheTrayItemInsideTheScreen) {
    ASSERT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(QRect(0, 0, 800, 600)));
    struct Case {
        const char* what;
        PetalAnimationWindow::Anchor anchor;
        QPoint expected;
    };
    // The 160 x 200 window is centred on the item: 100 + 12 - 80 = 32. It overlaps the item's
    // inner edge by 20: below a top panel y is 24 - 20 = 4, above a bottom panel 576 + 20 - 200 =
    // 396.
    const QList<Case> cases{
        {"top panel", {QRect(100, 0, 24, 24), std::nullopt}, QPoint(32, 4)},
        {"bottom panel", {QRect(100, 576, 24, 24), std::nullopt}, QPoint(32, 396)},
        {"last click only", {std::nullopt, QPoint(400, 590)}, QPoint(320, 398)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // value_or evaluates its argument even when the frame is set, so the inner
        // value_or(QPoint()) keeps the cases without a click from reading an empty optional.
        EXPECT_EQ(PetalAnimationWindow::placement(test.anchor.frame.value_or(PetalAnimationWindow::frameAroundClick(
                                                      test.anchor.lastClick.value_or(QPoint()))),
                                                  QRect(0, 0, 800, 600))
                      .topLeft(),
                  test.expected);
        use(test.anchor);
        PetalAnimationWindow::play();
        QWidget* window = PetalAnimationWindow::window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), QRect(test.expected, QSize(160, 200)));
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTransparentForInput);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    }

    // Kept inside the whole screen, panels included.
    EXPECT_EQ(PetalAnimationWindow::placement(QRect(790, 0, 10, 24), QRect(0, 0, 800, 600)).topLeft(), QPoint(640, 4));
    // Centring on x = 5 would give -75, which is raised to 0. The case before it is the mirror:
    // 795 - 80 = 715 would end at 875, so the window is pulled back to 800 - 160 = 640.
    EXPECT_EQ(PetalAnimationWindow::placement(QRect(0, 0, 10, 24), QRect(0, 0, 800, 600)).topLeft(), QPoint(0, 4));

    // Nowhere to hang it: nothing is shown, and the window still up goes.
    QPointer<QWidget> previous = PetalAnimationWindow::window();
    use({});
    PetalAnimationWindow::play();
    EXPECT_EQ(PetalAnimationWindow::window(), nullptr);
    // The old window may be deleted already or merely hidden; the QPointer turns null in the first
    // case, and both count as gone.
    EXPECT_TRUE(!previous || !previous->isVisible());
}

TEST_F(PetalPlays, TwoQuickPlaysShowOneWindowAtATimeAndTheFirstCloseEndsBoth) {
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    // The active window is recorded, not assumed to be `other`, so the later comparison asks just
    // whether playing changed it, even on a platform that activates none.
    QWidget* const active = QApplication::activeWindow();

    use({QRect(100, 0, 24, 24), std::nullopt});
    PetalAnimationWindow::play();
    QPointer<QWidget> first = PetalAnimationWindow::window();
    ASSERT_TRUE(first);
    // One second later, the second play.
    PetalAnimationWindow::play();
    QPointer<QWidget> second = PetalAnimationWindow::window();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(second->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), active);

    // The second play does not cancel the first one's timer, so both actions are pending and
    // either may run against a window it was not started for.
    ASSERT_EQ(timers.size(), 2);
    timers[0]();  // the first play's 2.0 s: acts on the slot, so the second window goes
    EXPECT_EQ(PetalAnimationWindow::window(), nullptr);
    EXPECT_TRUE(!second || !second->isVisible());
    timers[1]();  // finds nothing to close
    EXPECT_EQ(PetalAnimationWindow::window(), nullptr);
}

TEST_F(PetalPlays, NothingIsPlayedWithoutACompositingManager) {
    PetalAnimationWindow::Environment environment;
    environment.anchor = [] { return PetalAnimationWindow::Anchor{QRect(100, 0, 24, 24), std::nullopt}; };
    environment.canShowTranslucentWindows = [] { return false; };
    environment.singleShot = [this](int, std::function<void()> action) { timers.append(std::move(action)); };
    PetalAnimationWindow::setEnvironmentForTesting(std::move(environment));
    PetalAnimationWindow::play();
    EXPECT_EQ(PetalAnimationWindow::window(), nullptr);
    // The check comes before anything is scheduled: no window and no leftover timer either.
    EXPECT_TRUE(timers.isEmpty());
}

TEST(PetalAnimation, EachPetalEndsAtItsScaledOffsetShrunkAndTransparent) {
    // A fixed seed makes the ten petals the same on each run, so a failure can be repeated.
    QRandomGenerator seeded(20261214);
    PetalAnimationView view(&seeded);
    ASSERT_EQ(view.petals().size(), 10);
    for (const Petal& petal : view.petals()) {
        // Drawn from the closed ranges.
        EXPECT_TRUE(petal.size >= 8 && petal.size <= 14);
        EXPECT_TRUE(petal.xOffset >= -50 && petal.xOffset <= 50);
        EXPECT_TRUE(petal.yOffset >= -140 && petal.yOffset <= -80);
        EXPECT_TRUE(petal.delay >= 0 && petal.delay <= 0.3);
        EXPECT_TRUE(petal.scaleEnd >= 0.2 && petal.scaleEnd <= 0.5);

        const auto start = PetalAnimationView::stateAt(petal, 0);
        EXPECT_EQ(start.centre, QPointF(0, 0));
        EXPECT_DOUBLE_EQ(start.rotation, petal.angle);
        // Still at rest just before its delay ends.
        const auto waiting = PetalAnimationView::stateAt(petal, petal.delay - 0.01);
        // A petal whose delay is below 0.01 is asked here for a negative time, which must count as
        // resting too.
        EXPECT_EQ(waiting.centre, QPointF(0, 0));
        EXPECT_DOUBLE_EQ(waiting.opacity, 1);
        EXPECT_DOUBLE_EQ(waiting.scale, 1);

        // At 1.8 s even a petal with the longest delay, 0.3, has to be finished, so one time
        // serves for all ten.
        const auto end = PetalAnimationView::stateAt(petal, 1.8);
        // The end scale shrinks the path as well as the petal: a scaleEnd of 0.5 with a yOffset of
        // -140 ends at -70, and 0.2 with -80 ends at -16. Those are the bounds checked below.
        EXPECT_NEAR(end.centre.x(), petal.scaleEnd * petal.xOffset, 0.5);
        EXPECT_NEAR(end.centre.y(), petal.scaleEnd * petal.yOffset, 0.5);
        EXPECT_NEAR(end.scale, petal.scaleEnd, 1e-9);
        EXPECT_NEAR(end.rotation, petal.angle + petal.rotationSpeed, 1e-6);
        EXPECT_EQ(end.opacity, 0);
        // Upwards 16 to 70, sideways at most 25.
        EXPECT_TRUE(-end.centre.y() >= 16 - 0.5 && -end.centre.y() <= 70 + 0.5);
        EXPECT_LE(std::abs(end.centre.x()), 25 + 0.5);
    }

    // A copy with the delay forced to its maximum, since the seeded draws need not contain one.
    Petal late = view.petals().first();
    late.delay = 0.3;
    EXPECT_EQ(PetalAnimationView::stateAt(late, 0.29).centre, QPointF(0, 0));
    EXPECT_GT(PetalAnimationView::stateAt(late, 0.4).opacity, 0);
    EXPECT_LT(PetalAnimationView::stateAt(late, 0.4).opacity, 1);

    // Eased out: fast first, slow last, from 0 to 1.
    EXPECT_EQ(PetalAnimationView::easeOut(0), 0);
    EXPECT_NEAR(PetalAnimationView::easeOut(1), 1, 1e-9);
    EXPECT_GT(PetalAnimationView::easeOut(0.5), 0.6);
    EXPECT_GT(PetalAnimationView::easeOut(0.25), 0.25);
}

TEST(PetalAnimation, AllFourColoursComeUpAndTheOutlineIsATeardrop) {
    QRandomGenerator seeded(7);
    QSet<QRgb> colours;
    // Comparing whole sets works both ways: a fifth colour fails, and so does one of the four that
    // never comes up in 200 draws.
    for (int i = 0; i < 200; ++i) colours.insert(Petal::random(seeded).color.rgb());
    EXPECT_EQ(colours, (QSet<QRgb>{qRgb(0xF4, 0xB9, 0xB2), qRgb(0xE8, 0xA0, 0xBF), qRgb(0xC8, 0xA2, 0xC8),
                                   qRgb(0xDE, 0x6B, 0x48)}));

    const QPainterPath outline = PetalShape(QSizeF(10, 16));
    const QRectF bounds = outline.boundingRect();
    EXPECT_NEAR(bounds.left(), 1, 0.05);   // widest from 0.1 w to 0.9 w
    EXPECT_NEAR(bounds.right(), 9, 0.05);
    EXPECT_NEAR(bounds.top(), 0, 0.05);
    EXPECT_NEAR(bounds.bottom(), 16, 0.05);
    EXPECT_TRUE(outline.contains(QPointF(5, 7.2)));
    // This point lies inside the bounding rectangle but outside the outline, so a plain rectangle
    // would fail.
    EXPECT_FALSE(outline.contains(QPointF(1.5, 1)));
}

TEST(PetalAnimation, ScreenAtSixTenthsOfASecond) {
    QRandomGenerator seeded(42);
    // The injected clock stands still at 0.6 s, so the picture does not depend on how long
    // rendering takes.
    PetalAnimationView view(&seeded, [] { return 0.6; });
    view.resize(160, 200);
    QImage image(QSize(320, 400), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x1E, 0x1E, 0x22));
    view.render(&image);
    // The background's red is 0x1E and the four petal colours have red of 0xC8 or more, so a pixel
    // above 0x60 was painted by a petal, even a partly faded one.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) coloured += qRed(image.pixel(x, y)) > 0x60;
    EXPECT_GT(coloured, 100);
    EXPECT_TRUE(image.save(screensFolder() + "/queue-petals.png"));
}
