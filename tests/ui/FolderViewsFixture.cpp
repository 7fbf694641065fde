/*
 * Runs the popover over a live application state with local services, and keeps every folder
 * request for the test to answer. SetUp starts the state and waits for its first project refresh,
 * then builds a new controller and installs a chooser that only stores the request and its
 * completion. A test shows a tab, triggers a request, calls answerPanel to run the stored
 * completion, and can then measure the layout or save a picture. TearDown takes these parts down
 * before the base fixture goes.
 */
#include "FolderViewsFixture.h"

#include "ui/MainTabView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace kestrune::test {

void FolderViewsFixture::SetUp() {
    PopoverFixture::SetUp();
    services = std::make_unique<TestAppServices>(*home);
    // The spy has to exist before initialise, or a refresh signalled during that call would go
    // uncounted and the wait below would time out.
    QSignalSpy refreshed(appState.get(), &AppState::projectListsRefreshed);
    appState->initialise(services->make(*appState, {}));
    // The start-up's queued work (folder syncs, the first project refresh) is over before a test
    // sets its own state.
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    // The controller acts on each behaviour call and passes it on to this recorder.
    context.setPopoverBehavior = [this](PopoverBehavior behavior) { behaviorCalls.append(behavior); };
    // The old controller is destroyed first; plain assignment would construct the new one while
    // the old one still lives on the same context.
    controller.reset();
    controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(false));
    FolderPanel::setChooser([this](const FolderPanel::Request& request, FolderPanel::Completion done) {
        panelRequest = request;
        pendingPanel = std::move(done);
    });
}

void FolderViewsFixture::TearDown() {
    // The installed chooser captures this fixture, so it is cleared before anything it could write
    // to goes away. The controller goes before the services are reset.
    FolderPanel::setChooser({});
    controller.reset();
    services->reset();
    PopoverFixture::TearDown();
}

QWidget* FolderViewsFixture::showTab(MainTabView::Tab tab) {
    controller->showPopover();
    view().mainTabView()->selectTab(tab);
    QCoreApplication::processEvents();
    return view().mainTabView()->content();
}

void FolderViewsFixture::answerPanel(const std::optional<QString>& folder) {
    ASSERT_TRUE(pendingPanel) << "no folder dialog is up";
    // The completion leaves the member before it runs, so one that opens a further dialog can
    // store its successor in pendingPanel. Setting the member to null makes a second answer
    // without a new dialog fail the assertion above.
    auto done = std::move(pendingPanel);
    pendingPanel = nullptr;
    done(folder);
    QCoreApplication::processEvents();
}

void FolderViewsFixture::expectAllInView(QWidget* form, const QList<QWidget*>& controls) {
    // Wrapped texts settle over a few turns of the event loop, the scroll bars with them.
    const auto scrollBarShown = [form] {
        for (QScrollArea* scroll : form->findChildren<QScrollArea*>())
            if (scroll->verticalScrollBar()->isVisible() || scroll->horizontalScrollBar()->isVisible()) return true;
        return false;
    };
    QTest::qWait(30);
    // Polls every 50 ms for about two seconds. Running out of time is no failure here; the checks
    // below then report the bar that stayed.
    for (int waited = 0; waited < 2000 && scrollBarShown(); waited += 50) QTest::qWait(50);
    const QRect popover = view().rect();
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
        ASSERT_TRUE(control->isVisible());
        // The visible region leaves out whatever an ancestor clips, so it equals the control's own
        // rectangle only when no edge is cut off.
        EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << "cut off or scrolled out of view";
        EXPECT_TRUE(popover.contains(QRect(control->mapTo(&view(), QPoint(0, 0)), control->size())));
    }
    for (QScrollArea* scroll : form->findChildren<QScrollArea*>()) {
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the whole form fits, nothing to scroll";
        // A form can be wider than its viewport while the scroll bar is hidden, so the width is
        // checked apart from the bars.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    }
}

void FolderViewsFixture::savePng(QWidget* widget, const QString& name) {
    QTest::qWait(30);
    EXPECT_TRUE(widget->grab().save(screensFolder() + "/" + name));
}

}  // namespace kestrune::test
