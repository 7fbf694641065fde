#include "PopoverFixture.h"
#include "app/TestAppServices.h"

#include "core/ConfigManager.h"
#include "core/Localization.h"
#include "core/SystemErrorText.h"
#include "platform/UserDefaults.h"
#include "ui/DownloadSyncContent.h"
#include "ui/EmptyDownloadSyncView.h"
#include "ui/MainTabView.h"
#include "ui/WatchStatusBanner.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace kestrune::test {
namespace {

// The popover over a running state whose watched folders the test keeps, in the interface
// language of the row.
class WatchStatusBannerTest : public PopoverFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }

    void TearDown() override {
        controller.reset();
        if (services) services->reset();
        PopoverFixture::TearDown();
    }

    // Starts the real state with these folders, its watcher failing the watch of `unreadable`
    // as an unreadable folder's while `fault` is set.
    void start(const Config& config, const QString& unreadable) {
        ConfigManager(home->dataHome()).save(config);
        services = std::make_unique<TestAppServices>(*home);
        services->watchFault = [this, unreadable](const QString& folder) {
            return folder == unreadable ? fault.load() : 0;
        };
        QSignalSpy refreshed(appState.get(), &AppState::projectListsRefreshed);
        appState->initialise(services->make(*appState, {}));
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        controller.reset();
        controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(false));
        controller->showPopover();
    }

    QStringList bannerTexts(const char* name) {
        QStringList texts;
        for (const QLabel* label : view().watchStatusBanner()->findChildren<QLabel*>(name))
            if (label->isVisible()) texts << QString(label->text()).remove(QChar(0x200B));
        return texts;
    }
    // Every text of the banner whole: nothing cut at its end or side, the banner whole in the popover.
    void expectBannerWhole() {
        WatchStatusBanner* banner = view().watchStatusBanner();
        EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << "the banner is cut";
        for (const QLabel* label : banner->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut at its end";
            EXPECT_TRUE(banner->rect().contains(QRect(label->mapTo(banner, QPoint(0, 0)), label->size()))) << "cut at its side";
        }
        EXPECT_EQ(view().width(), MenuBarView::kWidth);
    }
    void saveScreen(const QString& state) {
        QTest::qWait(30);
        EXPECT_TRUE(view().grab().save(screensFolder() + "/popover-" + state + "-" + GetParam() + ".png"));
    }

    std::unique_ptr<TestAppServices> services;
    std::atomic<int> fault{0};
};

// Folders the program cannot watch are said in the popover, in the interface language, in place
// of "ready": for each, which folder (a long path whole, wrapped at its separators), why and what
// to do, in a banner the popover makes room for as folders come and go while it is open; the
// first-run greeting says not every folder is watched, with a warning sign and no tick, and after
// a first import the empty queue does not promise that downloads appear by themselves. Once every
// folder can be watched (the folder made, access given) all of it goes and the program says it is
// ready.
TEST_P(WatchStatusBannerTest, AFolderThatCannotBeWatchedIsSaidInPlaceOfReady) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    const Localization& strings = Localization::shared();
    const QString custom = home->path() + "/Media/Video Projects 2026/Incoming downloads from the browser";
    const QString video = home->path() + "/Videos/4K Video Downloader";
    QDir().mkpath(video);
    Config config;
    config.customDownloadsFolder = custom;
    config.youtube4KDownloaderFolder = video;
    ASSERT_NO_FATAL_FAILURE(start(config, video));
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().size() == 1; }));
    QTest::qWait(30);
    EXPECT_EQ(bannerTexts("unwatchedFolder"), QStringList{custom});
    const int oneFolder = view().height();

    // The video downloader's folder goes while the popover is open, and comes back unreadable.
    fault = EACCES;
    QDir(video).removeRecursively();
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().size() == 2; }));
    QDir().mkpath(video);
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().value(1).error == EACCES; }));
    QTest::qWait(30);
    EXPECT_EQ(bannerTexts("unwatchedTitle"),
              (QStringList{strings.text("watch.title.downloads"), strings.text("watch.title.video_downloader")}));
    EXPECT_EQ(bannerTexts("unwatchedFolder"), (QStringList{custom, video}));
    const QStringList advice = bannerTexts("unwatchedAdvice");
    ASSERT_EQ(advice.size(), 2);
    EXPECT_TRUE(advice[0].startsWith(strings.text("watch.reason.missing"))) << advice[0].toStdString();
    EXPECT_TRUE(advice[0].contains(strings.text("watch.do.missing")));
    EXPECT_TRUE(advice[0].endsWith(strings.text("watch.do.choose_other")));
    EXPECT_TRUE(advice[1].startsWith(strings.text("watch.reason.no_access"))) << advice[1].toStdString();
    EXPECT_TRUE(advice[1].endsWith(strings.text("watch.do.no_access"))) << "the video folder has no setting to change";
    EXPECT_FALSE(advice.join(' ').contains("watch.")) << "a key instead of its text";
    EXPECT_EQ(labelText("firstRunTitle"), strings.text("empty.first_run.title_unwatched"));
    EXPECT_NE(labelText("firstRunTitle"), strings.text("empty.first_run.title")) << "ready while a folder is not watched";
    EXPECT_EQ(emptyView()->findChild<QLabel*>("firstRunSymbol")->accessibleName(), "exclamationmark.triangle.fill");
    expectBannerWhole();
    const int twoFolders = view().height();
    const int twoFoldersBanner = view().watchStatusBanner()->height();
    EXPECT_GT(twoFolders, oneFolder) << "the popover made no room for the second folder";
    saveScreen("unwatched-first-run");

    // After a first import, with the Downloads folder's name taken by a file.
    UserDefaults::standard().set(PopoverContext::kFirstImportCompletedKey, true);
    QDir().mkpath(QFileInfo(custom).path());
    writeFile(custom, "a file where the folder should be");
    fault = 0;
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().first().error == ENOTDIR; }));
    QTest::qWait(30);
    EXPECT_EQ(bannerTexts("unwatchedFolder"), QStringList{custom});
    EXPECT_TRUE(bannerTexts("unwatchedAdvice").value(0).startsWith(strings.text("watch.reason.not_a_folder")));
    EXPECT_EQ(labelText("noDownloadsHint"), strings.text("queue.auto_shown_unwatched"));
    expectBannerWhole();
    const int afterImport = view().height();
    const int afterImportBanner = view().watchStatusBanner()->height();
    saveScreen("unwatched-after-import");

    QFile::remove(custom);
    QDir().mkpath(custom);
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().isEmpty(); })) << "not watched once it could be";
    QTest::qWait(30);
    EXPECT_FALSE(view().watchStatusBanner()->isVisible());
    EXPECT_EQ(labelText("noDownloadsHint"), strings.text("queue.auto_shown"));
    const int watched = view().height();
    EXPECT_EQ(twoFolders, watched + twoFoldersBanner) << "the banner took the content's room";
    EXPECT_EQ(afterImport, watched + afterImportBanner) << "the banner took the content's room";
    UserDefaults::standard().set(PopoverContext::kFirstImportCompletedKey, false);
    view().mainTabView()->selectTab(MainTabView::Tab::cardkeep);
    view().mainTabView()->selectTab(MainTabView::Tab::downloadSync);
    QTest::qWait(30);
    EXPECT_EQ(labelText("firstRunTitle"), strings.text("empty.first_run.title"));
    EXPECT_EQ(emptyView()->findChild<QLabel*>("firstRunSymbol")->accessibleName(), "checkmark.circle.fill");
}

class WatchStatusReasonsTest : public WatchStatusBannerTest {};

// Every reason a folder cannot be watched is said with what to do about it, in each language: the
// system's limits by the setting to raise, not by the system's own words ("Too many open files");
// a path that came to name another folder as a passing state; any other failure with what to check.
// Each reason reads differently. The Downloads folder out of watch instances, as the popover shows it.
TEST_P(WatchStatusReasonsTest, EveryReasonSaysWhatToDo) {
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    struct Case {
        int error;
        const char* setting;  // what the advice names to raise, if anything
    } cases[] = {{ENOENT, nullptr}, {ENOTDIR, nullptr}, {EACCES, nullptr},   {ENOSPC, "fs.inotify.max_user_watches"},
                 {EMFILE, "fs.inotify.max_user_instances"}, {ESTALE, nullptr}, {EIO, nullptr}};
    const QString folder = home->path() + "/Media/Incoming";
    QSet<QString> advices;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        const QString advice = WatchStatusBanner::textsFor({UnwatchedFolder::Role::videoDownloader, folder, c.error}).advice;
        EXPECT_FALSE(advice.contains("watch.") || advice.contains("%@")) << advice.toStdString();
        if (c.setting) EXPECT_TRUE(advice.contains(c.setting)) << advice.toStdString();
        if (c.error != EIO) EXPECT_FALSE(advice.contains(systemErrorText(c.error))) << advice.toStdString();
        advices.insert(advice);
    }
    EXPECT_EQ(advices.size(), qsizetype(std::size(cases))) << "two reasons read alike";

    fault = EMFILE;
    const QString custom = home->path() + "/Media/Incoming";
    QDir().mkpath(custom);
    Config config;
    config.customDownloadsFolder = custom;
    ASSERT_NO_FATAL_FAILURE(start(config, custom));
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().size() == 1; }));
    QTest::qWait(30);
    const QStringList shown = bannerTexts("unwatchedAdvice");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(Localization::shared().text("watch.reason.out_of_instances"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(Localization::shared().text("watch.do.out_of_instances")));
    EXPECT_EQ(labelText("firstRunTitle"), Localization::shared().text("empty.first_run.title_unwatched"));
    expectBannerWhole();
    saveScreen("unwatched-out-of-instances");
    fault = 0;
    ASSERT_TRUE(waitFor([&] { return appState->unwatchedFolders().isEmpty(); })) << "not watched once it could be";
}

std::string languageName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Languages, WatchStatusBannerTest, ::testing::Values("en", "fr"), languageName);
INSTANTIATE_TEST_SUITE_P(Languages, WatchStatusReasonsTest, ::testing::Values("en", "nl", "de", "fr", "es"), languageName);

}  // namespace
}  // namespace kestrune::test
