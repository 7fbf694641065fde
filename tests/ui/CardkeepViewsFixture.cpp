/*
 * Builds and takes down what each card wizard test runs in. Setup initialises the application
 * state with test services, waits for the project lists, and replaces the folder dialog with a
 * hook that parks the completion callback; a test then answers the dialog through that callback.
 */
#include "CardkeepViewsFixture.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace kestrune::test {

void CardkeepViewsFixture::SetUp() {
    PopoverFixture::SetUp();
    services = std::make_unique<TestAppServices>(*home);
    // Attached before initialise, so that a refresh announced during the call is counted too.
    QSignalSpy refreshed(appState.get(), &AppState::projectListsRefreshed);
    appState->initialise(services->make(*appState, {}));
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    disk = std::make_unique<QTemporaryDir>();
    FolderPanel::setChooser([this](const FolderPanel::Request&, FolderPanel::Completion done) {
        pendingPanel = std::move(done);
    });
}

void CardkeepViewsFixture::TearDown() {
    FolderPanel::setChooser({});
    disk.reset();
    controller.reset();
    services->reset();
    PopoverFixture::TearDown();
}

void CardkeepViewsFixture::setRoots(const QStringList& roots) {
    Config config = appState->config();
    config.projectRoots = roots;
    appState->setConfig(config);
}

QString CardkeepViewsFixture::makeFolder(const QString& relative) {
    const QString path = disk->path() + "/" + relative;
    QDir().mkpath(path);
    return path;
}

void CardkeepViewsFixture::answerPanel(const std::optional<QString>& folder) {
    ASSERT_TRUE(pendingPanel) << "no folder dialog is up";
    // Emptied before the callback runs, so a dialog opened from inside it stays as the next
    // pending one.
    auto done = std::move(pendingPanel);
    pendingPanel = nullptr;
    done(folder);
    QCoreApplication::processEvents();
}

void CardkeepViewsFixture::savePng(QWidget* widget, const QString& name, QSize size) {
    // An embedded widget keeps the size its parent gave it.
    if (!widget->parentWidget() || widget->isWindow()) widget->resize(size);
    widget->show();
    QTest::qWait(40);
    EXPECT_TRUE(widget->grab().save(screensFolder() + "/" + name));
}

}  // namespace kestrune::test
