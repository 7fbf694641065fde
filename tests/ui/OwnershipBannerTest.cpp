#include "PopoverFixture.h"

#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/DownloadSyncContent.h"
#include "ui/EmptyDownloadSyncView.h"
#include "ui/MainTabView.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

class OwnershipBannerTest : public PopoverFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }

    void saveScreen(const QString& state) {
        EXPECT_TRUE(view().grab().save(screensFolder() + "/popover-" + state + "-" + GetParam() + ".png"));
    }
};

// A start beside a program that is still ending says, in the interface language, that it waits
// for it before it watches or files anything: a banner below the header, whole, that the popover
// makes room for, and that goes once the folders are this program's. Nothing below it says the
// program is ready meanwhile, for a new user or one who imported before; a start that cannot lock
// its folder at all says that instead, and one that waits for another program watching one of its
// folders names the folder. The banner says the editor panels are served only while the job server
// listens: not while a hung program still holds its port.
TEST_P(OwnershipBannerTest, AStartWaitingForItsLastRunSaysSo) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    const Localization& strings = Localization::shared();
    const QString served = strings.text("menu.editorPanelsServed");
    const QString notServed = strings.text("menu.editorPanelsNotServed");
    setQueuedItems({});  // nothing is watched yet, so nothing is queued
    appState->setServingEditors(true);
    controller->showPopover();
    QTest::qWait(20);
    QLabel* banner = view().ownershipBanner();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(labelText("firstRunTitle"), strings.text("empty.first_run.title"));
    const QSize before = view().size();
    const auto expectWhole = [&] {
        EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << "the text is cut";
        EXPECT_EQ(view().width(), before.width());
        EXPECT_EQ(view().height(), before.height() + banner->height()) << "the banner took the list's room";
    };

    appState->setWaitingForOwnership(true);
    QTest::qWait(20);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), strings.text("menu.waitingForLastRun") + ' ' + served);
    EXPECT_FALSE(banner->text().contains("menu."));
    expectWhole();
    EXPECT_EQ(labelText("firstRunTitle"), strings.text("empty.first_run.title_waiting")) << "ready while it waits";
    EXPECT_NE(labelText("firstRunTitle"), "empty.first_run.title_waiting");
    saveScreen("waiting-for-last-run");

    // The last run hangs and still holds the job server's port.
    appState->setServingEditors(false);
    appState->setJobServerUnavailable(true);
    QTest::qWait(20);
    EXPECT_EQ(banner->text(), strings.text("menu.waitingForLastRun") + ' ' + notServed);
    EXPECT_FALSE(banner->text().contains(served)) << "served while another program holds the port";
    expectWhole();
    saveScreen("waiting-port-held");

    // Another program, with settings of its own, watches the same Downloads folder.
    const QString downloads = QStringLiteral("/home/mara/Downloads");
    appState->setWaitingForOwnership(true, false, downloads);
    QTest::qWait(20);
    EXPECT_EQ(banner->text(), strings.text("menu.waitingForOtherRun").arg(downloads) + ' ' + notServed);
    EXPECT_TRUE(banner->text().contains(downloads));
    expectWhole();
    saveScreen("waiting-for-other-run");
    // Its port comes free, and this program serves the editors.
    appState->setJobServerUnavailable(false);
    appState->setServingEditors(true);
    QTest::qWait(20);
    EXPECT_EQ(banner->text(), strings.text("menu.waitingForOtherRun").arg(downloads) + ' ' + served);
    expectWhole();

    // After a first import: no download waits, and none comes before the take-over.
    UserDefaults::standard().set(PopoverContext::kFirstImportCompletedKey, true);
    appState->setWaitingForOwnership(false);
    appState->setWaitingForOwnership(true);
    QTest::qWait(20);
    EXPECT_EQ(labelText("noDownloadsHint"), strings.text("queue.auto_shown_waiting"));
    EXPECT_NE(labelText("noDownloadsHint"), "queue.auto_shown_waiting");
    saveScreen("waiting-for-last-run-after-import");

    appState->setWaitingForOwnership(true, true);
    QTest::qWait(20);
    EXPECT_EQ(banner->text(), strings.text("menu.cannotLockFolders") + ' ' + served);
    EXPECT_FALSE(banner->text().contains("menu."));
    expectWhole();
    saveScreen("cannot-lock-folders");

    appState->setWaitingForOwnership(false);
    QTest::qWait(20);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(view().size(), before);
    EXPECT_EQ(labelText("noDownloadsHint"), strings.text("queue.auto_shown"));
}

std::string languageName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Languages, OwnershipBannerTest, ::testing::Values("en", "nl", "de", "fr", "es"), languageName);

}  // namespace
}  // namespace kestrune::test
