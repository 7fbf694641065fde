/*
 * Checks that the manager's policy follows the windows on screen: regular while a titled window is
 * counted, accessory when none is. Each test makes its own manager and starts the tracking before
 * it shows a window. Real widgets are then shown and closed through the two helpers, with the
 * policy and the count read in between.
 */
#include "app/ActivationPolicyManager.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrune;
using kestrune::test::waitFor;

namespace {

// The assertion returns from this helper only: a window that never becomes active is recorded as a
// failure, and the test goes on.
void showAndActivate(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The short run of the event loop lets whatever the close has queued be handled before the caller
// looks at the manager.
void closeAndSettle(QWidget& window) {
    window.close();
    QTest::qWait(20);
}

}  // namespace

TEST(ActivationPolicy, RegularWhileATitledWindowIsOpen) {
    ActivationPolicyManager manager;
    manager.setupWindowTracking();
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::accessory);

    QWidget settings;
    QWidget wizard;
    QWidget petals(nullptr, Qt::FramelessWindowHint);
    showAndActivate(settings);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular);
    showAndActivate(wizard);
    showAndActivate(settings);  // becoming key again changes nothing
    EXPECT_EQ(manager.trackedWindowCount(), 2);

    showAndActivate(petals);
    closeAndSettle(petals);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular) << "a borderless window never counts";

    closeAndSettle(settings);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular);
    closeAndSettle(wizard);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::accessory);

    // The same window shown again counts again; a window deleted without closing is forgotten.
    showAndActivate(settings);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular);
    closeAndSettle(settings);
    auto temporary = std::make_unique<QWidget>();
    showAndActivate(*temporary);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular);
    // Deleted while still shown and without closeAndSettle(): no event loop runs before the
    // checks, so the manager has to forget the window during the deletion itself.
    temporary.reset();
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::accessory);
    EXPECT_EQ(manager.trackedWindowCount(), 0);
}

TEST(ActivationPolicy, RefusedCloseKeepsTheWindow) {
    class Stubborn : public QWidget {
    protected:
        // An ignored close event leaves the widget open, so a manager that counted close requests
        // instead of windows gone would fall back to accessory too early.
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    };
    ActivationPolicyManager manager;
    manager.setupWindowTracking();
    Stubborn window;
    showAndActivate(window);
    closeAndSettle(window);
    EXPECT_EQ(manager.policy(), ActivationPolicyManager::Policy::regular);
    EXPECT_EQ(manager.trackedWindowCount(), 1);
}
