/*
 * Drives the real popover through its controller, state and views, and checks size, tabs, opening
 * and closing, texts and layout. Tests change AppState, the stored defaults or the fake cards, and
 * then read the widgets. Some changes arrive in the same call, while queue announcements need a
 * turn of the event loop and volumes need a detector recheck, so the latter are followed by a
 * wait. Widgets are looked up again after a change of screen, since the views rebuild their
 * content. The layout tests repeat in five languages through fixture aliases, and each needs its
 * own process because the language is settled once.
 */
#include "PopoverFixture.h"

#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/CardkeepLauncherView.h"
#include "ui/DownloadSyncContent.h"
#include "ui/EmptyDownloadSyncView.h"
#include "ui/MainTabView.h"
#include "ui/PopoverWindow.h"
#include "ui/ResizeHandleView.h"
#include "ui/TabButton.h"
#include "ui/cardkeep/CardkeepWindowController.h"
#include "ui/queue/HistoryView.h"
#include "ui/queue/ProjectPickerView.h"
#include "ui/settings/SettingsView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QStringList titles(const MainTabView& tabs) {
    QStringList out;
    for (TabButton* button : tabs.tabButtons()) out.append(button->title());
    return out;
}

// In tab order, with an empty string for a tab that shows no number, so whole lists can be
// compared with titles() index by index.
QStringList badges(const MainTabView& tabs) {
    QStringList out;
    for (TabButton* button : tabs.tabButtons()) out.append(button->badgeText());
    return out;
}

// Drags the grip by `distance` points: press, moves, release, in screen coordinates.
void drag(ResizeHandleView& handle, double distance, bool release = true) {
    const QPointF local(handle.width() / 2.0, 8);
    // Taken once before the press: the popover resizes during the drag, and mapping again for each
    // event would mix the grip's own movement into the distance.
    const QPointF global = handle.mapToGlobal(local);
    auto send = [&](QEvent::Type type, double dy, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local + QPointF(0, dy), global + QPointF(0, dy), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&handle, &event);
    };
    // Qt's convention for mouse events: the press and the release name the button that changed, a
    // move names none, and the last argument lists the buttons held after the event.
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, distance / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, distance, Qt::NoButton, Qt::LeftButton);
    if (release) send(QEvent::MouseButtonRelease, distance, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

// Each row is one combination of content, stored height and screen. From two to five items a row
// adds 80 (410, 490, 650) and more items add nothing; the clear question adds 100 (410 to 510). A
// stored height gets the outer 20 on top, so 800 gives 820, but 300 gives only 320 and loses to
// the content's 650. Settings, picker and folder-sync form have sizes that ignore the stored
// height.
TEST_F(PopoverFixture, HeightFollowsWhatIsShown) {
    struct Case {
        const char* what;
        int items = 0;
        int folderSyncs = 0;
        bool clearConfirmation = false;
        double userHeight = 0;
        bool settings = false;
        bool picker = false;
        bool folderSyncForm = false;
        QSize size;
        bool handle = true;
    } cases[] = {
        {"nothing", 0, 0, false, 0, false, false, false, {520, 388}},
        {"one item (list raised to 200)", 1, 0, false, 0, false, false, false, {520, 398}},
        {"three items", 3, 0, false, 0, false, false, false, {520, 490}},
        {"five items", 5, 0, false, 0, false, false, false, {520, 650}},
        {"seven items count as five", 7, 0, false, 0, false, false, false, {520, 650}},
        {"three folder syncs", 0, 3, false, 0, false, false, false, {520, 490}},
        {"seven items and two syncs", 7, 2, false, 0, false, false, false, {520, 650}},
        {"two items asking to clear", 2, 0, true, 0, false, false, false, {520, 510}},
        {"two items, user height 800", 2, 0, false, 800, false, false, false, {520, 820}},
        {"five items, user height 300", 5, 0, false, 300, false, false, false, {520, 650}},
        {"settings", 7, 2, true, 800, true, false, false, {700, 700}, false},
        {"destination picker", 2, 0, false, 800, false, true, false, {520, 600}, false},
        {"folder-sync form", 2, 3, false, 800, false, false, true, {520, 548}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setQueue(c.items);
        setFolderSyncs(c.folderSyncs, c.folderSyncs);
        // Written in each round, also as 0, because the value stays in the defaults and would
        // otherwise carry over from the row before. Zero stands for no height chosen by the user.
        UserDefaults::standard().set(PopoverContext::kUserPopoverHeightKey, c.userHeight);
        PopoverState& state = view().popoverState();
        state.setShowingClearConfirmation(c.clearConfirmation);
        state.setShowingFolderSyncForm(c.folderSyncForm);
        state.setShowingSettings(c.settings);
        state.setSelectedItemForPicker(c.picker ? std::optional<DownloadItem>(item("picked.wav")) : std::nullopt);

        controller->showPopover();
        // popoverSize() is the wish before the screen is considered, so it is compared with the
        // unbounded size; the actual widget sizes below are compared with the bounded one, which
        // keeps the test valid on a small screen.
        EXPECT_EQ(view().popoverSize(), c.size);
        // Bounded by the screen it is on.
        const QSize shown = c.size.boundedTo(view().QWidget::screen()->availableGeometry().size());
        EXPECT_EQ(view().size(), shown);
        EXPECT_EQ(controller->popover().size(), shown) << "the popover takes its content's size";
        EXPECT_EQ(view().resizeHandle()->isVisible(), c.handle);
        if (c.settings) EXPECT_NE(qobject_cast<SettingsView*>(view().screenView()), nullptr);
        if (c.picker) EXPECT_NE(qobject_cast<ProjectPickerView*>(view().screenView()), nullptr);

        // Closing already leaves the settings and the picker, so just the two flags that are set
        // by hand are put back before the next row.
        controller->hidePopover();
        state.setShowingFolderSyncForm(false);
        state.setShowingClearConfirmation(false);
    }
}

TEST_F(PopoverFixture, DraggingTheGripStoresAClampedHeight) {
    setQueue(2);  // base 390
    controller->showPopover();
    // The base of 390 plus the outer 20.
    ASSERT_EQ(view().calculatedHeight(), 410);
    ResizeHandleView& handle = *view().resizeHandle();

    // The first drag starts from the calculated height, which holds the outer 20 already.
    drag(handle, 50);
    // 410 + 50 = 460 is stored, and the popover then shows it with the outer 20 added: 480.
    EXPECT_EQ(view().userPopoverHeight(), 460);
    EXPECT_EQ(view().height(), 480);
    EXPECT_EQ(controller->popoverBehavior(), StatusBarController::PopoverBehavior::transient) << "transient again after the drag";

    // Later drags start from the stored height; the user's height never shrinks the popover below its content.
    drag(handle, -100);
    // 460 - 100 = 360 is stored as it is, although 360 + 20 = 380 is less than the 410 the content
    // needs, so the shown height stays 410.
    EXPECT_EQ(view().userPopoverHeight(), 360);
    EXPECT_EQ(view().height(), 410);
    drag(handle, -1000);
    // 360 - 1000 is held at the lower limit of 300, and the next drag starts from there: 300 +
    // 5000 is held at the upper limit of 900.
    EXPECT_EQ(view().userPopoverHeight(), 300);
    drag(handle, 5000);
    EXPECT_EQ(view().userPopoverHeight(), 900);
    EXPECT_EQ(view().height(), std::min(920, view().QWidget::screen()->availableGeometry().height())) << "within its screen";
    EXPECT_EQ(UserDefaults::standard().value(PopoverContext::kUserPopoverHeightKey).toDouble(), 900) << "stored at once";

    // While a drag is in progress the popover is held open.
    drag(handle, 3, /*release=*/false);
    // Without a release the behavior stays switched, which shows that the release is what makes
    // the popover transient again in the drags above.
    EXPECT_EQ(controller->popoverBehavior(), StatusBarController::PopoverBehavior::applicationDefined);
    EXPECT_TRUE(handle.dragStarted());
}

TEST_F(PopoverFixture, TabsAndBadgesFollowStateAndVolumes) {
    controller->showPopover();
    MainTabView* tabs = view().mainTabView();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(titles(*tabs), (QStringList{"DownloadSync", "FolderSync", "LoadFolder"}));
    EXPECT_EQ(badges(*tabs), (QStringList{"", "", ""})) << "a count of 0 shows no badge";

    // One item of each of five statuses, so the download badge of 5 shows that no status is left
    // out of the count.
    QList<DownloadItem> queue{item("a.wav"), item("b.wav", ItemStatus::completed), item("c.wav", ItemStatus::failed),
                              item("d.wav", ItemStatus::classifying), item("e.wav", ItemStatus::skipped)};
    setQueuedItems(queue);
    setFolderSyncs(3, 2);
    // Read back after setFolderSyncs, so that storing the presets keeps the three syncs. Two of
    // those are enabled, and the badge counts just these.
    Config config = appState->config();
    config.loadFolderPresets = {LoadFolderPreset{QUuid::createUuid(), "/a", "A"}, LoadFolderPreset{QUuid::createUuid(), "/b", "B"}};
    appState->setConfig(config);
    EXPECT_EQ(badges(*tabs), (QStringList{"5", "2", "2"})) << "finished rows stay in the list and in its count";

    cards->insert("EOS_DIGITAL");
    // The tab appears once the detector has reread the mount table and the view has followed, so
    // the test polls for it. The buttons are fetched anew each time, since their number changes.
    ASSERT_TRUE(waitFor([&] { return titles(*tabs).size() == 4; }));
    EXPECT_EQ(titles(*tabs).last(), "Cardkeep");
    EXPECT_EQ(badges(*tabs).last(), "1");
    cards->insert("B CAM");
    ASSERT_TRUE(waitFor([&] { return badges(*tabs).last() == "2"; }));

    // Selected cards tab, last volume gone: back to the downloads.
    tabs->tabButtons()[3]->click();
    EXPECT_EQ(tabs->selectedTab(), MainTabView::Tab::cardkeep);
    EXPECT_NE(qobject_cast<CardkeepLauncherView*>(tabs->content()), nullptr);
    cards->removeAll();
    ASSERT_TRUE(waitFor([&] { return titles(*tabs).size() == 3; }));
    EXPECT_EQ(tabs->selectedTab(), MainTabView::Tab::downloadSync);
    EXPECT_NE(qobject_cast<DownloadSyncContent*>(tabs->content()), nullptr);

    // Another tab selected: the selection stays when the volume goes.
    cards->insert("C CAM");
    ASSERT_TRUE(waitFor([&] { return titles(*tabs).size() == 4; }));
    tabs->tabButtons()[2]->click();
    cards->removeAll();
    ASSERT_TRUE(waitFor([&] { return titles(*tabs).size() == 3; }));
    EXPECT_EQ(tabs->selectedTab(), MainTabView::Tab::loadFolder);
    EXPECT_TRUE(tabs->tabButtons()[2]->isSelected());

    EXPECT_EQ(MainTabView::tabFromRawValue("FolderSync"), MainTabView::Tab::folderSync);
    // The raw value has to match exactly, capital included; an unknown one gives an empty optional
    // and not a default tab.
    EXPECT_FALSE(MainTabView::tabFromRawValue("folderSync").has_value());
}

// Closing has two steps in a fixed order: popoverDidClose is emitted while the queue is still
// whole, and then the completed and skipped items are removed. Failed and queued ones stay, in
// their old order. The same must hold for each way of closing.
TEST_F(PopoverFixture, ClosingAnnouncesThenClearsFinishedItems) {
    const QList<DownloadItem> queue{item("done.wav", ItemStatus::completed), item("skip.wav", ItemStatus::skipped),
                                    item("bad.wav", ItemStatus::failed), item("new.wav", ItemStatus::queued)};
    int announcements = 0;
    qsizetype seenByObserver = -1;
    QObject::connect(controller.get(), &StatusBarController::popoverDidClose, [&] {
        ++announcements;
        // Captured inside the signal handler, because by the time the close call has been checked
        // the queue may already be shorter.
        seenByObserver = appState->queuedItems().size();
    });

    struct Route {
        const char* name;
        std::function<void()> close;
    } routes[] = {
        {"footer close button", [&] { view().closeButton()->click(); }},
        {"status item again", [&] { controller->togglePopover(); }},
        {"window closed", [&] { controller->popover().close(); }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        setQueuedItems(queue);
        announcements = 0;
        controller->showPopover();
        ASSERT_TRUE(controller->isShown());
        route.close();
        EXPECT_FALSE(controller->isShown());
        // One announcement per close: a route that passes through both a hide and a window close
        // must not count twice.
        EXPECT_EQ(announcements, 1);
        EXPECT_EQ(seenByObserver, 4) << "observers still see the finished items";
        // The removal may come after the close returns, so it is waited for.
        ASSERT_TRUE(waitFor([&] { return appState->queuedItems().size() == 2; }));
        EXPECT_EQ(appState->queuedItems()[0].status, ItemStatus::failed);
        EXPECT_EQ(appState->queuedItems()[1].status, ItemStatus::queued);
    }
}

TEST_F(PopoverFixture, StateRequestOpensThePopoverAndIsReset) {
    ASSERT_FALSE(controller->isShown());
    appState->setShouldOpenWindow(true);
    EXPECT_TRUE(controller->isShown());
    // The controller lowers the flag as soon as it has acted. Were it left raised, setting it to
    // true again would be no change and the next request could go unnoticed.
    EXPECT_FALSE(appState->shouldOpenWindow());

    controller->hidePopover();
    appState->setShouldOpenWindow(false);
    EXPECT_FALSE(controller->isShown()) << "a change to false does nothing";
    appState->setShouldOpenWindow(true);
    EXPECT_TRUE(controller->isShown());
}

// Closing resets the screen as well as hiding it: settings and picker are left, and the tabs come
// back with the first one selected, whatever was chosen before.
TEST_F(PopoverFixture, ClosingLeavesSettingsAndPicker) {
    controller->showPopover();
    view().mainTabView()->selectTab(MainTabView::Tab::loadFolder);
    view().settingsButton()->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::settings);
    EXPECT_EQ(view().width(), 700);
    controller->hidePopover();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
    ASSERT_NE(view().mainTabView(), nullptr);
    // The LoadFolder choice made above is lost on purpose, since going to the settings and back
    // builds a new tab view; keep no pointer to the old one across such a change.
    EXPECT_EQ(view().mainTabView()->selectedTab(), MainTabView::Tab::downloadSync) << "a new tab view starts on the first tab";

    controller->showPopover();
    view().popoverState().setSelectedItemForPicker(item("pick.wav"));
    EXPECT_EQ(view().screen(), MenuBarView::Screen::picker);
    // Opening the settings closes the picker; the settings button again goes back to the tabs.
    view().settingsButton()->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::settings);
    // Settings and picker exclude each other, so opening one has to clear the state of the other.
    // Otherwise leaving the settings would fall back to the picker and not to the tabs.
    EXPECT_FALSE(view().popoverState().selectedItemForPicker().has_value());
    view().settingsButton()->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);

    view().popoverState().setSelectedItemForPicker(item("pick.wav"));
    controller->hidePopover();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
    EXPECT_FALSE(view().popoverState().selectedItemForPicker().has_value());

    // The screens' own dismiss actions.
    view().popoverState().setSelectedItemForPicker(item("pick.wav"));
    // Found by object name, so renaming the button breaks this line at run time, not at compile
    // time. The view is fetched again because each screen change brings a new one.
    view().screenView()->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
    view().popoverState().setShowingSettings(true);
    view().screenView()->findChild<QPushButton*>("dismissButton")->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
}

TEST_F(PopoverFixture, NewCardOpensThePopoverOnTheCardTab) {
    ASSERT_FALSE(controller->isShown());
    // Nothing but the mount table changes; the popover opens because the detector sees a new
    // volume.
    cards->insert("EOS_DIGITAL");
    ASSERT_TRUE(waitFor([&] { return controller->isShown(); })) << "the mount opens a closed popover";
    ASSERT_TRUE(waitFor([&] { return view().mainTabView()->selectedTab() == MainTabView::Tab::cardkeep; }));
    // A raised flag is a request that the tab view lowers when it has switched. The controller
    // opens the window, the view chooses the tab.
    EXPECT_FALSE(appState->shouldSwitchToCardkeepTab()) << "the tab view answered the request";

    // Already open: only the request, which switches the tab again.
    view().mainTabView()->selectTab(MainTabView::Tab::folderSync);
    cards->insert("B CAM");
    ASSERT_TRUE(waitFor([&] { return view().mainTabView()->selectedTab() == MainTabView::Tab::cardkeep; }));
    EXPECT_TRUE(controller->isShown());

    // A request without any volume waits, raised.
    cards->removeAll();
    // The detector must have noticed the removal before the request is raised. With a volume still
    // listed, the request would be answered and the flag lowered.
    ASSERT_TRUE(waitForVolumes(0));
    appState->setShouldSwitchToCardkeepTab(true);
    EXPECT_TRUE(appState->shouldSwitchToCardkeepTab());
    // The card tab went with its last volume, so the selection is back on the downloads, and the
    // waiting request does not change that.
    EXPECT_EQ(view().mainTabView()->selectedTab(), MainTabView::Tab::downloadSync);
}

TEST_F(PopoverFixture, DownloadTabShowsTheQueueOrAnEmptyState) {
    controller->showPopover();
    // Hides the fixture's method of the same name. It looks the view up on each call, as the
    // content is replaced when the queue fills or empties; a stored pointer would go stale.
    auto emptyView = [&] {
        auto* content = qobject_cast<DownloadSyncContent*>(view().mainTabView()->content());
        return content ? qobject_cast<EmptyDownloadSyncView*>(content->content()) : nullptr;
    };
    ASSERT_NE(emptyView(), nullptr);
    EXPECT_TRUE(emptyView()->isFirstRun());
    EXPECT_EQ(emptyView()->findChild<QLabel*>("firstRunTitle")->text(), "Kestrune is ready");
    EXPECT_EQ(emptyView()->findChildren<QLabel*>("stepBadge").size(), 3);
    QTest::qWait(50);
    emptyView()->grab().save(screensFolder() + "/popover-download-tab-first-run.png");
    view().grab().save(screensFolder() + "/popover-empty-first-run.png");

    // The clear-all question of the last items is gone when the queue empties.
    setQueue(2);
    // Null here means that the queue list has taken the empty view's place.
    EXPECT_EQ(emptyView(), nullptr);
    view().popoverState().setShowingClearConfirmation(true);
    // Stored while the queue is still filled, so the empty view made by the next step already
    // finds the first import done.
    UserDefaults::standard().set(PopoverContext::kFirstImportCompletedKey, true);
    setQueuedItems({});
    ASSERT_NE(emptyView(), nullptr);
    EXPECT_FALSE(view().popoverState().isShowingClearConfirmation());
    EXPECT_FALSE(emptyView()->isFirstRun());
    EXPECT_EQ(emptyView()->historyButton(), nullptr) << "nothing processed today";

    HistoryItem record;
    record.filename = "today.wav";
    todayRecords = {record, record, record};
    // Filling and emptying the queue makes a new empty view, which then picks up the three records
    // set just before; the view built earlier had found none and has no button.
    setQueue(1);
    setQueuedItems({});
    ASSERT_NE(emptyView()->historyButton(), nullptr);
    EXPECT_EQ(emptyView()->historyButton()->text(), "Today's imports (3)");
    emptyView()->historyButton()->click();
    ASSERT_TRUE(emptyView()->showHistory());
    ASSERT_NE(emptyView()->historyView(), nullptr);
    EXPECT_EQ(emptyView()->historyView()->records().size(), 3);
    EXPECT_EQ(emptyView()->historyView()->width(), HistoryView::kWidth);
    emptyView()->setShowHistory(false);  // as a click outside the popup does
    EXPECT_FALSE(emptyView()->showHistory());
}

namespace {

class TodaysHistoryTest : public PopoverFixture {
protected:
    void expectHistoryClearOfTheFooter();
};
using DutchTodaysHistoryTest = InLanguage<TodaysHistoryTest, kDutch>;
using GermanTodaysHistoryTest = InLanguage<TodaysHistoryTest, kGerman>;
using FrenchTodaysHistoryTest = InLanguage<TodaysHistoryTest, kFrench>;
using SpanishTodaysHistoryTest = InLanguage<TodaysHistoryTest, kSpanish>;

}  // namespace

// Today's history hangs from its button inside the screen and clear of the popover's footer, so
// Close and Quit stay in reach; where the popover leaves less room than the list's height it is
// shortened, never pushed over the footer. The first-run form before it, as a new user sees it.
void TodaysHistoryTest::expectHistoryClearOfTheFooter() {
    ASSERT_EQ(Localization::shared().language(), language()) << "run this case in a process of its own";
    const QString lang = QString::fromLatin1(language());
    controller->showPopover();
    // Positions on the screen and wrapped label heights are reliable only after the window system
    // has shown the window, so the measuring waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->popover()));
    QApplication::processEvents();
    controller->popover().grab().save(screensFolder() + QStringLiteral("/popover-first-run-%1.png").arg(lang));
    // Its steps are whole however they wrap.
    const QList<QLabel*> steps = view().findChildren<QLabel*>("stepText");
    ASSERT_EQ(steps.size(), 3);
    // The footer's top edge in the view's coordinates. Everything above it belongs to the content,
    // so a step label may not reach below this line.
    const int contentBottom = view().findChild<QWidget*>("footer")->mapTo(&view(), QPoint(0, 0)).y();
    for (const QLabel* step : steps) {
        // A wrapped label with less height than heightForWidth asks for would have its last line
        // cut; translations wrap differently, so this is checked per language.
        EXPECT_GE(step->height(), step->heightForWidth(step->width())) << step->text().toStdString();
        EXPECT_LE(step->mapTo(&view(), QPoint(0, step->height())).y(), contentBottom) << step->text().toStdString();
    }
    // From here on the empty view offers today's history instead of the first-run steps.
    UserDefaults::standard().set(PopoverContext::kFirstImportCompletedKey, true);
    for (const char* name : {"Morning Light.wav", "Whoosh 04.wav", "Drone Harbour.mov"}) {
        HistoryItem record;
        record.id = QUuid::createUuid();
        record.filename = QString::fromLatin1(name);
        record.assetType = record.filename.endsWith(".mov") ? AssetType::footage : AssetType::music;
        record.targetProject = QStringLiteral("Spring Campaign");
        record.status = ItemStatus::completed;
        todayRecords.append(record);
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The bottom tray item starts at bottom() - 23 because QRect::bottom() is the last row inside:
    // with a bottom of 599, a 24 high item from 576 ends exactly on 599.
    const struct {
        const char* what;
        bool tray;
        std::optional<QRect> item;  // where the tray item is
        double userHeight;          // the height the user dragged the popover to; 0: its own
        const char* png;
    } cases[] = {
        {"tray item at the top", true, QRect(available.right() - 40, available.top(), 24, 24), 0, "top"},
        {"tray item at the bottom", true, QRect(available.right() - 40, available.bottom() - 23, 24, 24), 0, "bottom"},
        {"a window, no tray", false, std::nullopt, 0, "window"},
        {"a window made taller", false, std::nullopt, 560, "tall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The height lives in the defaults and outlasts the controller, so a row without one has
        // to remove it.
        if (c.userHeight > 0) UserDefaults::standard().set(PopoverContext::kUserPopoverHeightKey, c.userHeight);
        else UserDefaults::standard().remove(PopoverContext::kUserPopoverHeightKey);
        // Whether there is a tray is fixed when the StatusItem is constructed, so each row needs a
        // new controller, and view() refers to the new one from here on.
        controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(c.tray));
        controller->showPopover();
        // Placed by hand at the row's position, as the test's status item has no real spot in a
        // panel.
        if (c.item) controller->popover().placeBelow(c.item);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->popover()));
        auto* content = qobject_cast<DownloadSyncContent*>(view().mainTabView()->content());
        auto* empty = content ? qobject_cast<EmptyDownloadSyncView*>(content->content()) : nullptr;
        ASSERT_NE(empty, nullptr);
        ASSERT_NE(empty->historyButton(), nullptr);
        empty->historyButton()->click();
        ASSERT_NE(empty->historyView(), nullptr);
        // The history view sits inside a popup window of its own; the frame of that window is what
        // may cover the footer, so that is what gets measured.
        QWidget* popup = empty->historyView()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));

        const QRect frame = popup->frameGeometry();
        const QWidget* footer = view().findChild<QWidget*>("footer");
        ASSERT_NE(footer, nullptr);
        const int footerTop = footer->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_TRUE(available.contains(frame)) << testing::PrintToString(frame);
        // Strictly above: even sharing one row with the footer fails. Together with the minimum
        // height below, this proves that the list is shortened and neither moved down nor squeezed
        // to nothing.
        EXPECT_LT(frame.bottom(), footerTop) << testing::PrintToString(frame);
        EXPECT_EQ(empty->historyView()->width(), HistoryView::kWidth);
        EXPECT_GE(frame.height(), HistoryView::kMinimumHeight);
        const QRect button(empty->historyButton()->mapToGlobal(QPoint(0, 0)), empty->historyButton()->size());
        // The button's centre has to lie between the popup's left and right edges, so a popup
        // moved sideways to stay on the screen still hangs at its button.
        EXPECT_TRUE(frame.left() <= button.center().x() && button.center().x() <= frame.right()) << "beside its button";
        if (c.userHeight > 0) EXPECT_EQ(empty->historyView()->height(), HistoryView::kHeight) << "room enough: its whole height";
        QApplication::processEvents();
        // Window 0 grabs the whole screen, since a grab of the popover alone would not contain the
        // separate popup.
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            screensFolder() + QStringLiteral("/popover-today-history-%1-%2.png").arg(c.png, lang));
        // Closes the popup before the next row replaces the controller that its button belongs to.
        empty->setShowHistory(false);
    }
    UserDefaults::standard().remove(PopoverContext::kUserPopoverHeightKey);
}

// The five tests differ only in the fixture, whose language() is stored before the controller is
// built. Run together in one process, those after the first language stop at the language check.
TEST_F(TodaysHistoryTest, StaysOnTheScreenAndClearOfTheFooter) { expectHistoryClearOfTheFooter(); }
TEST_F(DutchTodaysHistoryTest, StaysOnTheScreenAndClearOfTheFooter) { expectHistoryClearOfTheFooter(); }
TEST_F(GermanTodaysHistoryTest, StaysOnTheScreenAndClearOfTheFooter) { expectHistoryClearOfTheFooter(); }
TEST_F(FrenchTodaysHistoryTest, StaysOnTheScreenAndClearOfTheFooter) { expectHistoryClearOfTheFooter(); }
TEST_F(SpanishTodaysHistoryTest, StaysOnTheScreenAndClearOfTheFooter) { expectHistoryClearOfTheFooter(); }

TEST_F(PopoverFixture, LauncherListsDrivesAndOpensOneOffloadWindow) {
    // Both cards are in before the popover is shown, so the wait below is for the complete list
    // and not for one card after the other.
    cards->insert("A CAM");
    cards->insert("B CAM");
    controller->showPopover();
    ASSERT_TRUE(waitForVolumes(2));
    view().mainTabView()->selectTab(MainTabView::Tab::cardkeep);
    auto* launcher = qobject_cast<CardkeepLauncherView*>(view().mainTabView()->content());
    ASSERT_NE(launcher, nullptr);
    QList<QPushButton*> rows = launcher->findChildren<QPushButton*>("driveRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->property("volumeName").toString(), "A CAM");
    EXPECT_EQ(rows[1]->property("volumeName").toString(), "B CAM");
    // The fake cards have no sizes, so zero bytes are the expected text here.
    EXPECT_EQ(rows[0]->findChild<QLabel*>("sizesLine")->text(), "0 bytes • 0 bytes free");
    QTest::qWait(50);
    view().grab().save(screensFolder() + "/popover-card-tab.png");

    rows = launcher->findChildren<QPushButton*>("driveRow");  // every refresh rebuilds the rows
    ASSERT_EQ(rows.size(), 2);
    rows[0]->click();
    CardkeepWindowController* first = CardkeepWindowController::shared();
    ASSERT_NE(first, nullptr);
    // A QPointer, because opening the second window may delete this one; it then reads as null and
    // not as a dangling address.
    QPointer<QWidget> firstWindow = first->window();
    EXPECT_EQ(firstWindow->windowTitle(), "Cardkeep");
    EXPECT_EQ(firstWindow->size(), QSize(720, 620));
    EXPECT_EQ(firstWindow->minimumSize(), QSize(650, 550));
    EXPECT_TRUE(firstWindow->isVisible());

    rows = launcher->findChildren<QPushButton*>("driveRow");
    ASSERT_EQ(rows.size(), 2);
    rows[1]->click();
    CardkeepWindowController* second = CardkeepWindowController::shared();
    ASSERT_NE(second, nullptr);
    // One window at a time: a click on another drive makes a new window for that drive and does
    // not reuse the one already open.
    EXPECT_NE(second->window(), firstWindow.data());
    EXPECT_TRUE(firstWindow.isNull() || !firstWindow->isVisible()) << "the open window is closed first";
    second->window()->close();
    // Closing the window also clears the shared controller, so null means that no offload window
    // is open.
    EXPECT_EQ(CardkeepWindowController::shared(), nullptr);
    // Gives deletions that are still pending a turn of the event loop before TearDown takes the
    // popover apart.
    QTest::qWait(10);
}

TEST_F(PopoverFixture, ScreenshotOfTwoQueuedItems) {
    setQueuedItems({item("Epic Trailer Rise.wav"), item("Whoosh Transition 04.wav", ItemStatus::classifying)});
    controller->showPopover();
    QTest::qWait(50);
    // The same 410 as in the drag test: two items, no stored height.
    EXPECT_EQ(view().size(), QSize(520, 410));
    EXPECT_EQ(view().mainTabView()->tabButtons()[0]->badgeText(), "2");
    EXPECT_TRUE(view().grab().save(screensFolder() + "/popover-two-queued-items.png"));
}

TEST_F(PopoverFixture, HeaderShowsWhileTheEditorsCannotReachTheProgram) {
    appState->setQueuedItems({item("Epic Trailer Rise.wav")});
    controller->showPopover();
    QTest::qWait(20);
    EXPECT_FALSE(view().jobServerBadge()->isVisible());
    appState->setJobServerUnavailable(true);
    // Checked without a wait: the badge follows the state within the same call, unlike the queue,
    // which is announced later.
    EXPECT_TRUE(view().jobServerBadge()->isVisible());
    EXPECT_TRUE(view().jobServerBadge()->toolTip().contains("17890"));
    QTest::qWait(20);
    EXPECT_TRUE(view().grab().save(screensFolder() + "/popover-editors-offline.png"));
    appState->setJobServerUnavailable(false);
    EXPECT_FALSE(view().jobServerBadge()->isVisible());
}

// The tray form: a frameless window that closes when another window takes the focus, unless a
// view holds it open; the tray click that took the focus away does not open it again.
TEST_F(PopoverFixture, TrayPopoverClosesOnFocusLossUnlessHeld) {
    // The fixture's controller has no tray item. It is destroyed before its replacement is built,
    // so the two never share the state and the detector.
    controller.reset();
    controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(true));
    ASSERT_TRUE(controller->statusItem().hasButton());
    PopoverWindow& popover = controller->popover();
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::FramelessWindowHint));
    int closes = 0;
    QObject::connect(controller.get(), &StatusBarController::popoverDidClose, [&] { ++closes; });

    QWidget other;
    // Asks the window system and also sets Qt's own active window, then waits, so the focus really
    // moves even where no window manager answers the request.
    auto focus = [](QWidget& window) {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    };

    controller->togglePopover();
    ASSERT_TRUE(controller->isShown());
    ASSERT_TRUE(focus(popover));
    // Set while the popover has the focus, so that the loss that follows already falls under the
    // held behavior.
    controller->setPopoverBehavior(StatusBarController::PopoverBehavior::applicationDefined);
    ASSERT_TRUE(focus(other));
    EXPECT_TRUE(controller->isShown()) << "held open while a panel has the focus";
    EXPECT_EQ(closes, 0);

    controller->setPopoverBehavior(StatusBarController::PopoverBehavior::transient);
    // The popover has to get the focus back first; it can only lose it under the transient
    // behavior if it has it.
    ASSERT_TRUE(focus(popover));
    ASSERT_TRUE(focus(other));
    ASSERT_TRUE(waitFor([&] { return !controller->isShown(); }));
    EXPECT_EQ(closes, 1);
    // Clicking the tray item takes the focus and so closes the popover before the click arrives.
    // Within the guard time this toggle is taken as part of that same click and is swallowed;
    // without the guard the popover would open again at once.
    controller->togglePopover();  // the click on the item that took the focus away
    EXPECT_FALSE(controller->isShown());
    QTest::qWait(StatusBarController::kReopenGuardMs + 50);
    controller->togglePopover();
    EXPECT_TRUE(controller->isShown());
    controller->togglePopover();
    EXPECT_FALSE(controller->isShown());
    // Two closes, the lost focus and the last toggle. The swallowed toggle neither opened nor
    // announced anything.
    EXPECT_EQ(closes, 2);
}

TEST_F(PopoverFixture, QueueBurstIsAnnouncedOnceAndTheTabBarUpdatesInPlace) {
    controller->showPopover();
    // The buttons are collected after the first item is in, so the comparison at the end covers a
    // change of number alone.
    setQueue(1);
    const QList<TabButton*> buttons = view().mainTabView()->tabButtons();
    int announcements = 0;
    QObject::connect(appState.get(), &AppState::queuedItemsChanged, [&] { ++announcements; });

    // The state is set 500 times, each time with one more item. Rebuilding the views for each step
    // would be costly, so the changes are gathered into one announcement on the next turn of the
    // event loop.
    QList<DownloadItem> items;
    for (int i = 0; i < 500; ++i) {
        items.append(item(QString("burst-%1.wav").arg(i)));
        appState->setQueuedItems(items);
    }
    EXPECT_EQ(announcements, 0) << "announced on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1);
    // Compares the pointers: equal lists mean the same button objects in the same order, so
    // nothing was rebuilt under the mouse.
    EXPECT_EQ(view().mainTabView()->tabButtons(), buttons) << "the buttons stay; their numbers change";
    EXPECT_EQ(buttons[0]->badgeText(), "500");
}

namespace {

// Writes a rectangle as "x,y WxH" for failure messages, for example "10,4 120x32".
std::string text(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class TabBarTest : public PopoverFixture {
protected:
    void expectFourTabsSideBySide(const QString& picture);
};

using DutchTabBarTest = InLanguage<TabBarTest, kDutch>;
using GermanTabBarTest = InLanguage<TabBarTest, kGerman>;
using FrenchTabBarTest = InLanguage<TabBarTest, kFrench>;
using SpanishTabBarTest = InLanguage<TabBarTest, kSpanish>;

// With a card in, four tabs with their numbers share the popover's width, a queue of four digits
// included: every title is drawn whole beside its whole badge, and no tab reaches into the next or
// past the popover. Selecting a tab moves none of them.
void TabBarTest::expectFourTabsSideBySide(const QString& picture) {
    ASSERT_EQ(Localization::shared().language(), language()) << "run this case in a process of its own";
    controller->showPopover();
    const auto queueOf = [&](int count) {
        QList<DownloadItem> queue;
        for (int i = 0; i < count; ++i) queue.append(item(QString("clip-%1.mov").arg(i)));
        setQueuedItems(queue);
    };
    queueOf(128);
    setFolderSyncs(12, 12);
    // Read after setFolderSyncs, so the twelve syncs survive when the presets are added. Each of
    // the four tabs then has a number to show.
    Config config = appState->config();
    for (int i = 0; i < 3; ++i)
        config.loadFolderPresets.append(LoadFolderPreset{QUuid::createUuid(), QString("/p%1").arg(i), QString("P%1").arg(i)});
    appState->setConfig(config);
    cards->insert("EOS_DIGITAL");
    cards->insert("B CAM");
    MainTabView* tabs = view().mainTabView();
    ASSERT_TRUE(waitFor([&] {
        // Three things arrive at different times: the fourth tab, its number and the visibility of
        // each button. Measuring before all three are there would test a half-built bar.
        if (tabs->tabButtons().size() != 4 || tabs->tabButtons()[3]->badgeText().isEmpty()) return false;
        for (TabButton* button : tabs->tabButtons())
            if (!button->isVisible()) return false;
        return true;
    }));
    QApplication::processEvents();
    ASSERT_EQ(view().width(), MenuBarView::kWidth);

    const auto expectWhole = [&](const std::string& what) {
        SCOPED_TRACE(what);
        const QRect bar = tabs->rect();
        // Starts as a null rectangle, which intersects nothing, so the first tab passes and each
        // later one is compared with its left neighbour.
        QRect previous;
        for (TabButton* button : tabs->tabButtons()) {
            SCOPED_TRACE(button->title().toStdString());
            auto* title = button->findChild<QLabel*>("title");
            auto* badge = button->findChild<QLabel*>("badge");
            // An ASSERT inside this lambda leaves only the lambda; it keeps the lines below from
            // using a null label, while the test itself goes on.
            ASSERT_NE(title, nullptr);
            ASSERT_NE(badge, nullptr);
            ASSERT_TRUE(badge->isVisible());
            EXPECT_FALSE(title->geometry().intersects(badge->geometry()))
                << text(title->geometry()) << " " << text(badge->geometry());
            EXPECT_TRUE(button->rect().contains(title->geometry()));
            EXPECT_TRUE(button->rect().contains(badge->geometry()));
            EXPECT_EQ(title->text(), button->title()) << "the title is whole";
            // The width is measured in the bolder weight whichever tab is selected, so a title
            // that fits now still fits when its tab becomes the current one.
            QFont bold = title->font();
            bold.setWeight(QFont::DemiBold);
            EXPECT_GE(title->width(), QFontMetrics(bold).horizontalAdvance(button->title())) << "in bold too";
            EXPECT_GE(badge->width(), badge->sizeHint().width()) << "the number is whole";
            const QRect place(button->mapTo(tabs, QPoint()), button->size());
            EXPECT_TRUE(bar.contains(place)) << text(place);
            EXPECT_FALSE(place.intersects(previous)) << text(place) << " " << text(previous);
            previous = place;
        }
    };
    const auto grabBar = [&](const QString& name) {
        // Cut just below the buttons, 8 points lower than their bottom edge, so the picture shows
        // the bar without the tab's content.
        EXPECT_TRUE(tabs->grab(QRect(0, 0, tabs->width(), tabs->tabButtons()[0]->geometry().bottom() + 8))
                        .save(screensFolder() + "/" + name + ".png"));
    };
    expectWhole("a queue of 128");
    grabBar(picture);
    // The inserted cards have moved the selection to the card tab, so the click on the first tab
    // is a real change; the stored places show that neither losing nor gaining the selection
    // shifts a button.
    QList<QRect> places;
    for (TabButton* button : tabs->tabButtons()) places.append(button->geometry());
    QTest::mouseClick(tabs->tabButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tabs->selectedTab() == MainTabView::Tab::downloadSync; }));
    QApplication::processEvents();
    for (qsizetype i = 0; i < places.size(); ++i) EXPECT_EQ(tabs->tabButtons()[i]->geometry(), places[i]) << i;

    queueOf(1280);
    // The number is grouped as the language writes it, so the expected text comes from the same
    // formatter and not from a fixed string. The wait also makes sure that the wider badge is in
    // place before it is measured.
    ASSERT_TRUE(waitFor([&] { return tabs->tabButtons()[0]->badgeText() == Localization::shared().number(1280); }));
    QApplication::processEvents();
    expectWhole("a queue of 1280");
    grabBar(picture + "-four-digits");
}

}  // namespace

// The picture name carries the language, so the five runs do not overwrite each other's
// screenshots.
TEST_F(TabBarTest, FourTabsFitTheDefaultWidthWithTheirNumbers) { expectFourTabsSideBySide("popover-four-tabs"); }
TEST_F(DutchTabBarTest, FourTabsFitTheDefaultWidthWithTheirNumbers) { expectFourTabsSideBySide("popover-four-tabs-nl"); }
TEST_F(GermanTabBarTest, FourTabsFitTheDefaultWidthWithTheirNumbers) { expectFourTabsSideBySide("popover-four-tabs-de"); }
TEST_F(FrenchTabBarTest, FourTabsFitTheDefaultWidthWithTheirNumbers) { expectFourTabsSideBySide("popover-four-tabs-fr"); }
TEST_F(SpanishTabBarTest, FourTabsFitTheDefaultWidthWithTheirNumbers) { expectFourTabsSideBySide("popover-four-tabs-es"); }
