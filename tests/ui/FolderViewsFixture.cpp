#include "FolderViewsFixture.h"

#include "ui/MainTabView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QSignalSpy>
#include <QTest>

namespace kestrune::test {

void FolderViewsFixture::SetUp() {
    PopoverFixture::SetUp();
    services = std::make_unique<TestAppServices>(*home);
    QSignalSpy refreshed(appState.get(), &AppState::projectListsRefreshed);
    appState->initialise(services->make(*appState, {}));
    // The start-up's queued work (folder syncs, the first project refresh) is over before a test
    // sets its own state.
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    // The controller acts on each behaviour call and passes it on to this recorder.
    context.setPopoverBehavior = [this](PopoverBehavior behavior) { behaviorCalls.append(behavior); };
    controller.reset();
    controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(false));
    FolderPanel::setChooser([this](const FolderPanel::Request& request, FolderPanel::Completion done) {
        panelRequest = request;
        pendingPanel = std::move(done);
    });
}

void FolderViewsFixture::TearDown() {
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
    auto done = std::move(pendingPanel);
    pendingPanel = nullptr;
    done(folder);
    QCoreApplication::processEvents();
}

void FolderViewsFixture::savePng(QWidget* widget, const QString& name) {
    QTest::qWait(30);
    EXPECT_TRUE(widget->grab().save(screensFolder() + "/" + name));
}

}  // namespace kestrune::test
