#include "PopoverFixture.h"

#include "core/Localization.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

class OwnershipBannerTest : public PopoverFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }
};

// A start beside a program that is still ending says, in the interface language, that it waits
// for it before it watches or files anything: a banner below the header, whole, that the popover
// makes room for, and that goes once the folders are this program's.
TEST_P(OwnershipBannerTest, AStartWaitingForItsLastRunSaysSo) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    setQueuedItems({});  // nothing is watched yet, so nothing is queued
    controller->showPopover();
    QTest::qWait(20);
    QLabel* banner = view().ownershipBanner();
    EXPECT_FALSE(banner->isVisible());
    const QSize before = view().size();

    appState->setWaitingForOwnership(true);
    QTest::qWait(20);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), Localization::shared().text("menu.waitingForLastRun"));
    EXPECT_NE(banner->text(), "menu.waitingForLastRun");
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << "the text is cut";
    EXPECT_EQ(view().width(), before.width());
    EXPECT_EQ(view().height(), before.height() + banner->height()) << "the banner took the list's room";
    EXPECT_TRUE(view().grab().save(screensFolder() + "/popover-waiting-for-last-run-" + GetParam() + ".png"));

    appState->setWaitingForOwnership(false);
    QTest::qWait(20);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(view().size(), before);
}

std::string languageName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Languages, OwnershipBannerTest, ::testing::Values("en", "nl", "de", "fr", "es"), languageName);

}  // namespace
}  // namespace kestrune::test
