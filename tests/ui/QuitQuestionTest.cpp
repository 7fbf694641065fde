/*
 * Checks that leaving the program during an offload asks a question first, whether through the
 * popover's quit button, the controller's own request or a language change that relaunches. The
 * fixture hands its transfer manager and a counting quit callback to a fresh controller, so a test
 * sees a quit as a number and the process goes on. Offloads run through a file-operations object
 * that holds each file until released, which keeps the transfer active while the test clicks.
 * Teardown has to release that hold before it waits for the transfers to finish.
 */
#include "PopoverFixture.h"

#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepExtensions.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "cardkeep/CardkeepTransferRun.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/Text.h"
#include "ui/settings/LanguageSection.h"
#include "ui/settings/SettingsView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>

namespace kestrune::test {
namespace {

// The real file operations; each file waits between its copy and its check until released.
class HoldingIO : public CardkeepCopyIO {
public:
    // Polls the flag every 2 ms and so blocks the thread that copies. The transfer has to run off
    // the test's thread, because the flag is set only in TearDown.
    void betweenPasses(const QByteArray&, int) override {
        while (!released) QThread::msleep(2);
    }
    // Atomic because the test's thread sets it while the copying thread reads it.
    std::atomic<bool> released{false};
};

class QuitQuestionTest : public PopoverFixture {
protected:
    // The controller built by the base fixture is dropped and built again, because the transfer
    // manager and the quit callback are put into the context only here.
    void SetUp() override {
        PopoverFixture::SetUp();
        controller.reset();
        context.transferManager = &manager;
        context.quit = [this] { ++quits; };
        controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(false));
    }
    // The release comes first: a file still held between its passes could not finish, and the wait
    // of up to 10 seconds would run out. The manager and the file operations are members of the
    // fixture, so no transfer may still be using them when it is destroyed.
    void TearDown() override {
        io.released = true;
        manager.stopAllTransfers();
        EXPECT_TRUE(CardkeepTransferManager::finishStoppedTransfers(10000));
        PopoverFixture::TearDown();
    }

    // Starts an offload of one file, whose stated size of 4096 matches the bytes written. Passing
    // the holding file operations is what keeps it active after this returns.
    void startOffload() {
        const QString source = home->path() + "/CARD/DCIM/C0001.MP4";
        writeFile(source, QByteArray(4096, 'c'));
        CardkeepSourceFile file{QUuid::createUuid(), source, "C0001.MP4", "MP4", CardkeepFileCategory::video, 4096,
                                std::nullopt, std::nullopt};
        const QString project = home->path() + "/Projects/Harbour Doc";
        QDir().mkpath(project);
        CardkeepProjectConfig config;
        config.projectName = "Harbour Doc";
        manager.startTransfer({{file, project + "/Footage/C0001.MP4", "Footage", false, {}, std::nullopt}}, "Harbour Doc",
                              "EOS_DIGITAL", home->path() + "/CARD", project, "Footage", config, 0, true, &io);
    }
    QPushButton* quitButton() { return view().findChild<QPushButton*>("quitButton"); }

    CardkeepTransferManager manager;
    HoldingIO io;
    int quits = 0;
};

}  // namespace

TEST_F(QuitQuestionTest, QuitWithoutAnOffloadQuitsAtOnce) {
    QTest::mouseClick(quitButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(controller->quitQuestion(), nullptr);
}

TEST_F(QuitQuestionTest, QuitDuringAnOffloadAsksFirst) {
    startOffload();
    // Guards the rest of the test: with no active transfer the click would quit at once, as in the
    // test above.
    ASSERT_TRUE(manager.hasActiveTransfers());
    controller->showPopover();
    QTest::mouseClick(quitButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 0);
    ConfirmationSheet* question = controller->quitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->title(), uiText("quit.offload.title"));
    EXPECT_EQ(question->confirmButton()->text(), uiText("quit.offload.stop"));
    EXPECT_EQ(question->cancelButton()->text(), uiText("common.cancel"));
    QTest::qWait(20);
    view().grab().save(screensFolder() + "/popover-quit-question.png");

    // The tray's quit asks the same one question, not a second.
    controller->requestQuit();
    // Compares pointers, so a second sheet with the same texts would fail here.
    EXPECT_EQ(controller->quitQuestion(), question);

    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    // Polled, so the sheet may also go on a later turn of the event loop. From here on the old
    // pointer is not used again.
    ASSERT_TRUE(waitFor([&] { return controller->quitQuestion() == nullptr; }));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(manager.hasActiveTransfers());

    // A cancelled question does not count as an answer for later: the next request has to bring up
    // a new one.
    controller->requestQuit();
    ASSERT_NE(controller->quitQuestion(), nullptr);
    QTest::mouseClick(controller->quitQuestion()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}

// A new language takes effect through a relaunch, which ends this program: during an offload the
// settings ask Quit's question first. Cancel keeps the offload running and the language in use,
// with nothing written; stopping the offload goes on with the change.
TEST_F(QuitQuestionTest, ALanguageChangeDuringAnOffloadAsksBeforeItRelaunches) {
    controller.reset();  // the settings screen alone, as the Settings window shows it
    QList<QStringList> relaunches;
    int relaunchQuits = 0;
    SettingsContext given = context.settings();
    given.transferManager = &manager;
    given.relaunch.program = QStringLiteral("/opt/kestrune/bin/kestrune");
    // Records the command and reports a successful start, so no process is launched. The first
    // entry of each record is the program, the rest its arguments.
    given.relaunch.start = [&](const QString& program, const QStringList& arguments) {
        relaunches.append(QStringList{program} + arguments);
        return true;
    };
    given.relaunch.quit = [&] { ++relaunchQuits; };
    // A copy taken before the change, against which the state after Cancel is compared.
    const Config before = appState->config();
    startOffload();
    ASSERT_TRUE(manager.hasActiveTransfers());
    SettingsView view(given, [] {});
    view.resize(StatusBarController::kInitialWidth, 600);
    view.show();
    SettingsView* settings = &view;
    QComboBox* menu = settings->findChild<LanguageSection*>()->menu();
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand. A failed ASSERT in here leaves only the lambda, which is why
    // the callers check for the quit question themselves.
    const auto chooseGerman = [&] {
        const int index = menu->findData("de");
        menu->setCurrentIndex(index);
        emit menu->activated(index);
        ASSERT_NE(settings->languageAlert(), nullptr);
        settings->languageAlert()->confirmButton()->click();
        QCoreApplication::processEvents();
    };

    chooseGerman();
    ConfirmationSheet* question = settings->quitQuestion();
    ASSERT_NE(question, nullptr) << "the relaunch went ahead without asking";
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->title(), uiText("quit.offload.title"));
    EXPECT_EQ(question->confirmButton()->text(), uiText("quit.offload.stop"));
    EXPECT_EQ(question->cancelButton()->text(), uiText("common.cancel"));
    EXPECT_TRUE(relaunches.isEmpty());
    QTest::qWait(20);
    view.grab().save(screensFolder() + "/settings-language-during-offload.png");

    question->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return settings->quitQuestion() == nullptr; }));
    EXPECT_TRUE(relaunches.isEmpty());
    EXPECT_EQ(relaunchQuits, 0);
    EXPECT_TRUE(manager.hasActiveTransfers()) << "the offload goes on";
    // Cancel has to undo the choice in each place that could hold it: the pending language, the
    // view's state, the menu, the configuration and the stored language list.
    EXPECT_FALSE(settings->state().pendingLanguage.has_value());
    EXPECT_EQ(settings->state().appLanguage, before.appLanguage);
    EXPECT_EQ(menu->currentData().toString(), before.appLanguage);
    EXPECT_EQ(appState->config().appLanguage, before.appLanguage) << "nothing is written";
    EXPECT_EQ(UserDefaults::standard().stringList(Localization::kLanguagesKey), QStringList{"en"});

    chooseGerman();
    ASSERT_NE(settings->quitQuestion(), nullptr) << "a later change asks again";
    settings->quitQuestion()->confirmButton()->click();
    // Confirming writes the language and relaunches within the click itself, so these checks need
    // no wait.
    EXPECT_EQ(appState->config().appLanguage, "de");
    ASSERT_EQ(relaunches.size(), 1);
    EXPECT_EQ(relaunchQuits, 1);
}

}  // namespace kestrune::test
