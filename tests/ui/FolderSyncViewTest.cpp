/*
 * Tests the folder sync tab inside the real popover: its groups, rows, badges, forms and
 * deletions. Some tests write records straight into the settings and set statuses by hand, which
 * fixes what the tab shows. Others add syncs through the app state, so that the watcher runs a
 * real pass over folders in a temporary home. Those wait until a sync has settled before they
 * count saves or status changes, because a pass still under way would add its own.
 */
#include "FolderViewsFixture.h"

#include "core/JsonValues.h"
#include "ui/MainTabView.h"
#include "ui/PopoverState.h"
#include "ui/PopoverWindow.h"
#include "ui/foldersync/AddFolderSyncForm.h"
#include "ui/foldersync/EditFolderSyncForm.h"
#include "ui/foldersync/EmptyFolderSyncView.h"
#include "ui/foldersync/FolderSyncRow.h"
#include "ui/foldersync/FolderSyncStatusBadge.h"
#include "ui/foldersync/FolderSyncStatusIndicator.h"
#include "ui/foldersync/FolderSyncView.h"
#include "ui/foldersync/InlineDeleteConfirmation.h"
#include "ui/foldersync/ProjectDeleteConfirmation.h"
#include "ui/foldersync/ProjectGroupHeader.h"
#include "ui/common/Switch.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include "support/TempHome.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

namespace kestrune::test {
namespace {

// Clicks a button of a box that opens animated once it has its size, as a user clicks what is shown.
void clickOnceShown(QAbstractButton* button) {
    // A click goes to the middle of the button, and until the layout has given it a size there is
    // no middle to hit. A timeout here leaves this helper and marks the test as failed.
    ASSERT_TRUE(waitFor([&] { return !button->rect().isEmpty(); }));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Gives the tests two ways to get a sync: `record` with `setSyncs` for a fixed picture, or
// `addFolderSync` on the app state for one that is really watched.
class FolderSyncViewTest : public FolderViewsFixture {
protected:
    // Switches to the tab and returns its view, or null if the tab holds another type.
    FolderSyncView* tab() { return qobject_cast<FolderSyncView*>(showTab(MainTabView::Tab::folderSync)); }
    // Creates the folder as well as naming it. A test that needs a missing folder has to build the
    // path itself.
    QString raid(const QString& relative) {
        const QString path = home->path() + "/media/editor/RAID/" + relative;
        QDir().mkpath(path);
        return path;
    }
    // A record put straight into the settings: no stream, no pass.
    FolderSync record(const QString& folder, const QString& project, const QString& bin = {}, bool enabled = true) {
        FolderSync sync;
        sync.id = newUuid();
        sync.folderPath = folder;
        sync.projectPath = project;
        sync.premiereBinRoot = bin;
        sync.isEnabled = enabled;
        return sync;
    }
    // Replaces the whole list of syncs in a copy of the current config, so the other settings stay
    // as they are.
    void setSyncs(const QList<FolderSync>& syncs) {
        Config config = appState->config();
        config.folderSyncs = syncs;
        appState->setConfig(config);
    }
    // The project gets a new id each time, so a group can only be matched to it by its path.
    void makeActive(const QString& projectPath) {
        ProjectInfo project;
        project.id = newUuid();
        project.name = pathDisplayName(projectPath, true);
        project.projectPath = projectPath;
        appState->setActiveProject(project);
    }
    // True once a first pass has got somewhere: the sync must have a status, and one other than
    // idle or syncing. An error or a wait for a file counts as settled too, so this does not mean
    // that the pass succeeded.
    bool settled(const QUuid& id) {
        const auto& all = appState->folderSyncStatuses();
        return all.contains(id) && all.value(id).kind != FolderSyncStatus::Kind::syncing &&
               all.value(id).kind != FolderSyncStatus::Kind::idle;
    }
};

TEST_F(FolderSyncViewTest, GroupsPutTheActiveProjectFirstThenSortByName) {
    setSyncs({record(raid("z"), "/p/Zeta.prproj"), record(raid("a"), "/p/alpha.prproj"),
              record(raid("b"), "/p/Beta.prproj"), record(raid("s"), "/resolve-project/Spring.Promo")});
    FolderSyncView* view = tab();
    // Sorting ignores case. With case it would be Beta, Spring, Zeta, alpha. The name is the last
    // part of the path up to its first dot here, so "Spring.Promo" is listed as Spring.
    EXPECT_EQ(view->groupOrder(), (QStringList{"alpha", "Beta", "Spring", "Zeta"}));
    // Only the active project moves to the front, and the rest keep their order by name.
    makeActive("/p/Zeta.prproj");
    EXPECT_EQ(view->groupOrder(), (QStringList{"Zeta", "alpha", "Beta", "Spring"}));
    // No sync belongs to this project, so the plain order returns and no empty group appears.
    makeActive("/p/Other.prproj");
    EXPECT_EQ(view->groupOrder(), (QStringList{"alpha", "Beta", "Spring", "Zeta"}));

    // A collapsed group opens again when the list comes back from a form.
    view->toggleProjectExpansion("/p/Beta.prproj");
    EXPECT_FALSE(view->header("/p/Beta.prproj")->isExpanded());
    // A collapsed group has no rows to find. Index 2 is the record of Beta in the list set above,
    // which keeps its own order whatever the groups do.
    EXPECT_EQ(view->row(appState->config().folderSyncs[2].id), nullptr);
    view->showAddForm();
    QTest::mouseClick(view->addForm()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(view->header("/p/Beta.prproj")->isExpanded());
}

TEST_F(FolderSyncViewTest, DeleteAllWaitsThenRemovesEachSyncOfTheProject) {
    const QString project = "/p/Promo.prproj";
    QList<QUuid> ids;
    for (const char* name : {"A", "B", "C"}) ids << appState->addFolderSync(raid(name), project, "");
    const QUuid other = appState->addFolderSync(raid("D"), "/p/Other.prproj", "");
    // All passes must be over before the spy below starts counting. The syncs are waited for by
    // the last one of the project and the one outside it.
    ASSERT_TRUE(waitFor([&] { return settled(ids[2]) && settled(other); }));
    FolderSyncView* view = tab();
    ProjectGroupHeader* header = view->header(project);
    ASSERT_NE(header, nullptr);
    header->openConfirmation();
    ASSERT_NE(header->confirmation(), nullptr);
    EXPECT_EQ(header->confirmation()->messageLabel()->text(),
              "Syncs to stop in Promo: 3. Files already imported stay in the project.");
    ASSERT_TRUE(waitFor([&] { return !header->confirmation()->confirmButton()->rect().isEmpty(); }));
    // The local `view` is the tab and hides the fixture's function of that name, so the popover is
    // reached through `this`.
    savePng(&this->view(), "foldersync-delete-all.png");

    // Created after the syncs were added, so it counts the saves of the deletion alone.
    QSignalSpy saves(appState.get(), &AppState::configSaved);
    QElapsedTimer clock;
    clock.start();
    clickOnceShown(header->confirmation()->confirmButton());
    // A condition that is never true makes this a pause of 100 ms in which events are still
    // handled, timers among them.
    waitFor([] { return false; }, 100);
    // Four records are the three of the project and the other one. On a slow machine the delay may
    // have run out by now, and then their number proves nothing, so the check is skipped.
    if (clock.elapsed() < FolderSyncView::kDeleteDelayMs) EXPECT_EQ(appState->config().folderSyncs.size(), 4);
    ASSERT_TRUE(waitFor([&] { return appState->config().folderSyncs.size() == 1; }));
    // The clock was started before the click, so the time measured can only be longer than the
    // delay itself, never shorter.
    EXPECT_GE(clock.elapsed(), FolderSyncView::kDeleteDelayMs);
    // Each of the three syncs is removed with a save of its own.
    EXPECT_EQ(saves.count(), 3);
    for (const QUuid& id : ids) {
        EXPECT_FALSE(services->folderSyncWatcher->isWatching(id));
        EXPECT_FALSE(appState->folderSyncStatuses().contains(id));
    }
    EXPECT_TRUE(services->folderSyncWatcher->isWatching(other));
    // The config is already down to one sync. The list follows with the events still waiting, so
    // they are handled before the groups are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->header(project), nullptr);
    EXPECT_EQ(view->groupOrder(), QStringList{"Other"});
    int dividers = 0;
    // Adds one for each horizontal line that would be seen in the tab. With a single group left
    // there is nothing to divide, so the sum must be 0.
    for (const QFrame* frame : view->findChildren<QFrame*>())
        dividers += frame->frameShape() == QFrame::HLine && frame->isVisibleTo(view);
    EXPECT_EQ(dividers, 0) << "the group's divider went with it";
}

TEST_F(FolderSyncViewTest, ARowDeletionSurvivesATabSwitch) {
    const QUuid id = appState->addFolderSync(raid("Footage"), "/p/Promo.prproj", "");
    ASSERT_TRUE(waitFor([&] { return settled(id); }));
    FolderSyncView* view = tab();
    FolderSyncRow* row = view->row(id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    ASSERT_NE(row->confirmation(), nullptr);
    EXPECT_EQ(row->confirmation()->messageLabel()->text(),
              "Footage is no longer watched. Files already imported stay in the project.");
    savePng(&this->view(), "foldersync-row-delete.png");
    QSignalSpy saves(appState.get(), &AppState::configSaved);
    clickOnceShown(row->confirmation()->confirmButton());
    // Asked right after the click, with no wait in between: closing the box does not depend on the
    // record being gone.
    EXPECT_EQ(row->confirmation(), nullptr) << "the box closes at once";
    // Leaves the tab while the deletion may still be pending. It has to be carried out all the
    // same, without the row that asked for it.
    this->view().mainTabView()->selectTab(MainTabView::Tab::downloadSync);
    ASSERT_TRUE(waitFor([&] { return appState->config().folderSyncs.isEmpty(); }));
    // Leaves 300 ms for a second save to turn up. The record must be removed once, not once by the
    // row and once more by the tab.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(FolderSyncViewTest, BadgesShowEachStatus) {
    const double now = kestrune::now();
    // An empty symbol means that the badge shows none, as for the statuses with a percentage. Idle
    // has two faces: a clock while there was no sync, a check mark once there is a date.
    const struct {
        FolderSyncStatus status;
        std::optional<TimeStamp> date;
        QString text;
        QString symbol;
    } cases[] = {
        {FolderSyncStatus::syncing(0.456, "f"), {}, "45% - f", ""},
        {FolderSyncStatus::completed(0), {}, "Files synced: 0", "checkmark.circle.fill"},
        {FolderSyncStatus::importing(0.5, 1), {}, "50% - Importing 1 file…", ""},
        {FolderSyncStatus::importingInto(0.9, "Footage/Day 1", 3), {}, "90% - Importing into Footage/Day 1 (3 files)", ""},
        {FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable), {}, "Cannot open the folder",
         "exclamationmark.triangle.fill"},
        {FolderSyncStatus::idle(), {}, "Waiting for files", "clock"},
        {FolderSyncStatus::idle(), now - 300, "Last sync 5 min. ago", "checkmark.circle.fill"},
        {FolderSyncStatus::waiting("A001C003.mov", 1), {}, "Waiting for A001C003.mov to be fully written", "clock"},
        {FolderSyncStatus::waiting("A001C003.mov", 3), {}, "Waiting for 3 files to be fully written", "clock"},
    };
    QWidget sheet;
    sheet.setObjectName("badgeSheet");
    auto* column = new QVBoxLayout(&sheet);
    for (const auto& c : cases) {
        // The text and symbol are checked on a badge of its own. The row built from the same case
        // goes on the sheet, which owns it.
        FolderSyncStatusBadge badge(c.status, c.date);
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.symbolName(), c.symbol);
        FolderSync sync = record(raid("Footage"), "/p/Promo.prproj", "Selects");
        sync.lastSyncDate = c.date;
        auto* row = new FolderSyncRow(sync, c.status, false, &sheet);
        column->addWidget(row);
    }
    // Colours are checked apart from the table, one for each kind: red for an error, the secondary
    // text colour for idle with a date, orange for a wait.
    EXPECT_EQ(FolderSyncStatusBadge(FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable), {}).textColor(), QColor(Qt::red));
    EXPECT_EQ(FolderSyncStatusBadge(FolderSyncStatus::idle(), now).textColor(), palette::secondaryText());
    EXPECT_EQ(FolderSyncStatusBadge(FolderSyncStatus::waiting("x.mov", 1), {}).textColor(), kSystemOrange);
    sheet.resize(520, sheet.sizeHint().height());
    sheet.show();
    savePng(&sheet, "foldersync-badges.png");
    // The error stays on one line.
    auto* errorBadge = sheet.findChildren<FolderSyncStatusBadge*>()[4];
    // Index 4 is the error, the fifth case above, so a new case must not be put in before it. The
    // height may exceed one line of text by 4 pixels. A wrapped text would need a whole line more.
    EXPECT_LE(errorBadge->height(), errorBadge->fontMetrics().lineSpacing() + 4);
}

TEST_F(FolderSyncViewTest, EditSavesTheBinAndRestartsOnlyForAnotherProject) {
    const QUuid id = appState->addFolderSync(raid("Footage"), "/p/Promo.prproj", "Old");
    ASSERT_TRUE(waitFor([&] { return settled(id); }));
    // Replaces the known projects with two, in the order the picker of the form will have them:
    // Promo at index 0, Trailer at index 1.
    appState->setRecentProjects({[] {
        ProjectInfo p;
        p.id = newUuid();
        p.name = "Promo";
        p.projectPath = "/p/Promo.prproj";
        return p;
    }(), [] {
        ProjectInfo p;
        p.id = newUuid();
        // The long name puts the layout to the test: the picker must not push the field or the
        // buttons out of the popover, which is checked further down.
        p.name = "Trailer – Spring Campaign 2024, director's cut with burnt-in subtitles";
        p.projectPath = "/p/Trailer.prproj";
        return p;
    }()});
    FolderSyncView* view = tab();
    // Both spies start after the first pass has settled, so what they count comes from the edits.
    QSignalSpy saves(appState.get(), &AppState::configSaved);
    QSignalSpy statuses(appState.get(), &AppState::folderSyncStatusesChanged);

    // Runs one edit from start to end: opens the form for the first sync, lets the caller change
    // it, confirms, and checks that the form has closed. The form is gone after that, so a caller
    // must not keep the pointer.
    const auto edit = [&](const std::function<void(EditFolderSyncForm*)>& change) {
        view->showEditForm(appState->config().folderSyncs[0]);
        EditFolderSyncForm* form = view->editForm();
        ASSERT_NE(form, nullptr);
        change(form);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(view->editForm(), nullptr);
    };
    // Nothing is changed here, and confirming still saves once.
    edit([](EditFolderSyncForm* form) { EXPECT_EQ(form->projectPicker()->count(), 2) << "no select row"; });
    EXPECT_EQ(saves.count(), 1);
    edit([](EditFolderSyncForm* form) { form->binField()->setText("New"); });
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(appState->config().folderSyncs[0].premiereBinRoot, "New");
    waitFor([] { return false; }, 300);
    // A new pass would report at least one status. None within 300 ms shows that a new bin alone
    // leaves the running stream as it is.
    EXPECT_EQ(statuses.count(), 0) << "no restart, so no pass";

    // Switches the sync off before its project is changed, so a restart would be noticed: the
    // watcher must not take it up again.
    appState->toggleFolderSync(id);
    // Drops the save made by the switch, so the count below belongs to the form.
    saves.clear();
    view->showEditForm(appState->config().folderSyncs[0]);
    view->editForm()->projectPicker()->setCurrentIndex(1);
    EXPECT_EQ(this->view().popoverSize(), QSize(MenuBarView::kWidth, MenuBarView::kFolderSyncFormHeight));
    expectAllInView(view->editForm(), {view->editForm()->projectPicker(), view->editForm()->binField(),
                                       view->editForm()->confirmButton(), view->editForm()->cancelButton()});
    savePng(&this->view(), "foldersync-edit-form.png");
    QTest::mouseClick(view->editForm()->confirmButton(), Qt::LeftButton);
    // Moving to another project takes two saves, where an edit of the bin alone took one.
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(appState->config().folderSyncs[0].projectPath, "/p/Trailer.prproj");
    EXPECT_FALSE(services->folderSyncWatcher->isWatching(id)) << "a disabled sync starts no stream";
}

TEST_F(FolderSyncViewTest, TheAddFormNeedsAFolderAndAProject) {
    const QString promo = writeFile(home->path() + "/Projects/Promo/Promo.prproj", "x");
    FolderSyncView* view = tab();
    ASSERT_NE(view->emptyView(), nullptr);
    savePng(&this->view(), "foldersync-empty.png");
    QTest::mouseClick(view->emptyView()->addButton(), Qt::LeftButton);
    AddFolderSyncForm* form = view->addForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(this->view().popoverState().isShowingFolderSyncForm());
    // The add form starts with a row that stands for no choice, so one known project makes two
    // rows. The edit form has no such row, as a sync has a project already.
    EXPECT_EQ(form->projectPicker()->count(), 1) << "only the select row while no project is known";
    EXPECT_FALSE(form->confirmButton()->isEnabled());

    form->selectFolder();
    EXPECT_EQ(panelRequest.message, "Choose a folder to watch");
    // While the panel is open the popover must not close on a click outside, so its behavior is
    // switched. The answer from the panel brings back the transient one.
    EXPECT_EQ(behaviorCalls, QList{PopoverBehavior::applicationDefined});
    const QString folder = raid("Client Promo/Footage");
    answerPanel(folder);
    EXPECT_EQ(behaviorCalls.last(), PopoverBehavior::transient);
    EXPECT_EQ(form->folderPath(), folder);
    EXPECT_TRUE(form->binField()->text().isEmpty()) << "the folder does not fill the bin";
    // Of the two things the form needs only the folder is there.
    EXPECT_FALSE(form->confirmButton()->isEnabled()) << "no project picked";

    services->recentlyUsed = {[&] {
        ProjectInfo p;
        p.id = newUuid();
        p.name = "Promo";
        p.projectPath = promo;
        return p;
    }()};
    // The form is already open when the project becomes known, and its picker has to take it up.
    // That happens later, hence the wait for the second row.
    appState->refreshRecentProjects();
    ASSERT_TRUE(waitFor([&] { return form->projectPicker()->count() == 2; }));
    form->projectPicker()->setCurrentIndex(1);
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    // Going back to the select row must disable the button again, not only leave it off at the
    // start.
    form->projectPicker()->setCurrentIndex(0);
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    form->projectPicker()->setCurrentIndex(1);
    // Three blanks are neither trimmed nor taken as empty. They must come back the same in the
    // saved record and in the import job below.
    form->binField()->setText("   ");
    expectAllInView(form, {form->chooseButton(), form->projectPicker(), form->binField(), form->confirmButton()});
    savePng(&this->view(), "foldersync-add-form.png");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(this->view().popoverState().isShowingFolderSyncForm());
    ASSERT_EQ(appState->config().folderSyncs.size(), 1);
    EXPECT_EQ(appState->config().folderSyncs[0].premiereBinRoot, "   ");
    // Writes a file with content into the folder now watched. The job it leads to shows that
    // confirming the form really started the sync.
    writeFile(folder + "/clip.mov", "frames");
    ASSERT_TRUE(waitFor([&] { return !services->jobServer->pendingJobs().isEmpty(); }));
    EXPECT_EQ(services->jobServer->pendingJobs().begin()->premiereBinPath, "   ");
}

// The empty tab offers "Add folder" once, and its view outlives the refreshes that rebuild the
// list (a heartbeat's project, the periodic refresh), before and after a trip to the form.
TEST_F(FolderSyncViewTest, TheEmptyTabOffersOneAddButtonAndSurvivesRefreshes) {
    FolderSyncView* view = tab();
    // Counts the buttons by what the user reads and sees: visible ones with the text for adding a
    // folder, wherever in the tab they are. Both the empty view and the header have one, and only
    // one may show at a time.
    const auto shownAddButtons = [&] {
        int shown = 0;
        for (const QPushButton* button : view->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == uiText("foldersync.add_folder")) ++shown;
        return shown;
    };
    // Each number gives another project path, so the active project really changes and the list
    // has cause to be rebuilt.
    const auto refresh = [&](int n) {
        makeActive(QStringLiteral("/p/Refresh%1.prproj").arg(n));
        // `processEvents` leaves deferred deletions alone, so they are sent by hand. Otherwise a
        // view marked for deletion would still be there and the test would not see the loss.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    ASSERT_NE(view->emptyView(), nullptr);
    EXPECT_EQ(shownAddButtons(), 1);
    // Several refreshes in a row, since a view could live through the first rebuild and be deleted
    // by the next.
    for (int n = 0; n < 3; ++n) refresh(n);
    ASSERT_NE(view->emptyView(), nullptr);
    EXPECT_TRUE(view->emptyView()->isVisible()) << "the area stays filled after refreshes";
    EXPECT_EQ(shownAddButtons(), 1);

    QTest::mouseClick(view->emptyView()->addButton(), Qt::LeftButton);
    ASSERT_NE(view->addForm(), nullptr);
    QTest::mouseClick(view->addForm()->cancelButton(), Qt::LeftButton);
    // The same again after a trip to the form, which replaced the list in between.
    for (int n = 3; n < 6; ++n) refresh(n);
    ASSERT_NE(view->emptyView(), nullptr);
    EXPECT_TRUE(view->emptyView()->isVisible());
    EXPECT_EQ(shownAddButtons(), 1);
    savePng(&this->view(), "foldersync-empty-after-refresh.png");

    // Once a sync exists the header's button is the one offered.
    setSyncs({record(raid("a"), "/p/Alpha.prproj")});
    // The empty view goes by deferred deletion as well, and only then does asking for it give
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->emptyView(), nullptr);
    EXPECT_EQ(shownAddButtons(), 1);
    EXPECT_TRUE(view->addButton()->isVisible());
    setSyncs({});
    // Takes the only sync away again and refreshes with an unused number. The empty view has to
    // come back, with its button in place of the header's.
    refresh(6);
    ASSERT_NE(view->emptyView(), nullptr);
    EXPECT_EQ(shownAddButtons(), 1);
}

TEST_F(FolderSyncViewTest, LeavingTheTabWithAFormOpenRestoresThePopoverHeight) {
    FolderSyncView* view = tab();
    // The height before the form opens is kept, as the one to return to.
    const int listHeight = this->view().popoverSize().height();
    view->showAddForm();
    EXPECT_TRUE(this->view().popoverState().isShowingFolderSyncForm());
    EXPECT_EQ(this->view().popoverSize().height(), MenuBarView::kFolderSyncFormHeight);
    // Goes to another tab without cancel or confirm, so neither button of the form gets the chance
    // to restore the height.
    this->view().mainTabView()->selectTab(MainTabView::Tab::loadFolder);
    ASSERT_TRUE(waitFor([&] { return !this->view().popoverState().isShowingFolderSyncForm(); }));
    EXPECT_EQ(this->view().popoverSize().height(), listHeight);
}

TEST_F(FolderSyncViewTest, RowsShowTheirRecordAndStatus) {
    const QString promo = "/media/editor/Projects/Promo.prproj";
    const QString spring = "/resolve-project/Spring.Promo";
    // Six records in a fixed order, used by index below. Number 4 is disabled. Number 5 has its
    // path built by hand instead of through `raid`, so its folder is never created.
    QList<FolderSync> syncs{
        record(raid("Client Promo/A-cam"), promo),
        record(raid("Client Promo/B-cam"), promo, "Footage/B-cam"),
        record(raid("Client Promo/Drone"), promo),
        record(raid("Client Promo/Audio"), promo),
        record(raid("Spring/Interviews"), spring, "Interviews", false),
        record(home->path() + "/media/editor/RAID/Spring/Music", spring),
    };
    setSyncs(syncs);
    makeActive(spring);
    // Statuses are set by hand for the first four, and numbers 4 and 5 have none. With records put
    // straight into the settings no pass comes along to overwrite them.
    appState->setFolderSyncStatus(syncs[0].id, FolderSyncStatus::syncing(0.4, "A001.mov"));
    appState->setFolderSyncStatus(syncs[1].id, FolderSyncStatus::completed(12));
    appState->setFolderSyncStatus(syncs[2].id, FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable));
    appState->setFolderSyncStatus(syncs[3].id, FolderSyncStatus::waiting("Score_v3.wav", 1));
    FolderSyncView* view = tab();
    EXPECT_EQ(view->groupOrder(), (QStringList{"Spring", "Promo"}));
    EXPECT_EQ(view->countLabel()->text(), "Folders: 6");
    savePng(&this->view(), "foldersync-list.png");

    FolderSyncRow* disabled = view->row(syncs[4].id);
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->enableSwitch()->isChecked());
    // A disabled sync must look different. The two styles are compared with each other, not with a
    // fixed text, so the look may change.
    EXPECT_NE(disabled->nameLabel()->styleSheet(), view->row(syncs[0].id)->nameLabel()->styleSheet());
    // Only the forced sync is barred for a disabled record. Opening, editing and deleting stay
    // possible.
    EXPECT_FALSE(disabled->forceSyncButton()->isEnabled());
    for (QPushButton* button : {disabled->openButton(), disabled->editButton(), disabled->deleteButton()})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(disabled->destinationLabel()->text(), "Interviews");
    // With a bin the label shows the bin. Without one it shows an arrow and the name of the
    // watched folder.
    EXPECT_EQ(view->row(syncs[3].id)->destinationLabel()->text(), "→ Audio");
    EXPECT_FALSE(view->row(syncs[5].id)->isFolderPresent());
    FolderSyncStatusIndicator* unknown = view->row(syncs[5].id)->indicator();
    // A sync without a reported status counts as idle. Its indicator shows a faded check mark,
    // unlike the badge, which has a clock for idle without a date.
    EXPECT_EQ(unknown->status(), FolderSyncStatus::idle());
    EXPECT_EQ(unknown->symbolName(), "checkmark.circle.fill");
    EXPECT_DOUBLE_EQ(unknown->symbolOpacity(), 0.7);

    // The switch asks once and shows the stored flag until the record changes.
    QSignalSpy saves(appState.get(), &AppState::configSaved);
    FolderSyncRow* first = view->row(syncs[0].id);
    QTest::mouseClick(first->enableSwitch(), Qt::LeftButton);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(appState->config().folderSyncs[0].isEnabled);
    // Compares pointers: changing the flag must update the row in place. A new row would also make
    // `first` invalid for the check that follows.
    EXPECT_EQ(view->row(syncs[0].id), first) << "the row is kept";
    EXPECT_FALSE(first->enableSwitch()->isChecked());
}

TEST_F(FolderSyncViewTest, AWatchedFolderThatGoesAwayShowsAsMissingUntilItIsBack) {
    const QString folder = raid("Client Promo/Drone");
    const QUuid id = appState->addFolderSync(folder, "/p/Promo.prproj", "");
    ASSERT_TRUE(waitFor([&] { return settled(id); }));
    FolderSyncView* view = tab();
    FolderSyncRow* row = view->row(id);
    ASSERT_TRUE(row->isFolderPresent());

    // Removes the folder itself, not only its content, while it is being watched. The same `row`
    // is asked throughout, so the change has to reach the existing row.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return row->status() == FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable); }));
    EXPECT_FALSE(row->isFolderPresent()) << "the question-mark folder, without a hover";
    savePng(&this->view(), "foldersync-folder-missing.png");

    // The folder comes back empty under the same path. The sync must recover by itself, with no
    // click and no new record, and a pass over an empty folder ends as completed.
    QDir().mkpath(folder);
    ASSERT_TRUE(waitFor([&] { return row->status().kind == FolderSyncStatus::Kind::completed; }));
    EXPECT_TRUE(row->isFolderPresent());
}

// Runs the first pass over 5000 files, 2500 in each of two folders, with the tab open, and
// measures how long the main thread is held at a stretch.
TEST_F(FolderSyncViewTest, AFullPassWithTheTabOpenKeepsTheInterfaceResponsive) {
    QList<QUuid> ids;
    for (const char* name : {"A", "B"}) {
        const QString folder = raid(QString("Pass/") + name);
        // Opening for writing creates the file, and the temporary closes it at once, so each file
        // stays empty.
        for (int i = 0; i < 2500; ++i) QFile(folder + QString("/c%1.mov").arg(i)).open(QIODevice::WriteOnly);
        ids << appState->addFolderSync(folder, "/p/Promo.prproj", "");
    }
    // Empty files are not imported, but every one is reported and looked at.
    FolderSyncView* view = tab();
    // The main thread's own CPU time between two ticks of a 2 ms timer: the work that held it,
    // without the time other programs on a busy machine took from it.
    const auto threadMs = [] {
        // Counts the time of the calling thread. The timer fires in the main thread, so that is
        // the one measured. Seconds and nanoseconds are joined to milliseconds: 1 s and 500000000
        // ns give 1500.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    // A negative value means that no tick has come yet. The first tick only sets the mark, so work
    // done before the ticker started is not counted.
    double lastTick = -1;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(2);
    // The lambda writes to local variables. They are declared before the ticker, so they outlive
    // it.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = threadMs();
        if (lastTick >= 0) longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    // Waiting keeps the event loop going, which lets the ticker fire between the pieces of work.
    // The pass may take up to 30 seconds in all, since only the longest piece is judged.
    ASSERT_TRUE(waitFor([&] { return settled(ids[0]) && settled(ids[1]); }, 30000));
    // Stopped before the remaining events are handled, so those no longer count towards the stall.
    ticker.stop();
    QCoreApplication::processEvents();
    RecordProperty("longestStallMs", int(longest));
    EXPECT_LT(longest, 50) << "longest main-thread stall";
    // Being quick must not mean losing updates: after the last events each row shows the status
    // the app state holds.
    for (const QUuid& id : ids) EXPECT_EQ(view->row(id)->status(), appState->folderSyncStatuses().value(id));
}

}  // namespace
}  // namespace kestrune::test
