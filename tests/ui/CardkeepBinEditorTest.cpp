/*
 * Drives the bin editor with clicks, keys and menu actions, and checks the selection, the config
 * and the thumbnail requests that follow. Bins and assignments made in an editor land in the
 * fixture's config, which the tests read and at times also fill themselves. Each test builds its
 * editors from invented files, so what is checked is bookkeeping and widgets, not files on a card.
 * Where a picture is grabbed, the test checks that it could be saved, not what it shows.
 */
#include "CardkeepBinEditorFixture.h"

#include "ui/cardkeep/CardkeepBinRow.h"
#include "ui/cardkeep/CardkeepFileListModel.h"
#include "ui/cardkeep/CardkeepFileListView.h"

#include "ui/common/Text.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// Google Test makes a new object of this class for each test, so the config, the fakes and the
// change counter start fresh every time.
class CardkeepBinEditorTest : public ::testing::Test, public CardkeepBinEditorFixture {
protected:
    // Ranges count files from 1 and include both ends: {{3, 5}, {10, 10}} gives the ids of
    // files[2], files[3], files[4] and files[9].
    static QSet<QUuid> ids(const QList<CardkeepSourceFile>& files, const QList<std::pair<int, int>>& ranges) {
        QSet<QUuid> out;
        for (const auto& [from, to] : ranges)
            for (int n = from; n <= to; ++n) out.insert(files[n - 1].id);
        return out;
    }
    // The rows of the list the viewport shows (partly or whole).
    static QList<int> paintedRows(const CardkeepCategoryBinEditor& view) {
        // Works from the rows' rectangles, so the list has to be shown and laid out first; call
        // settle() before this.
        QList<int> rows;
        const CardkeepFileListView* list = view.fileList();
        for (int row = 0; row < view.fileModel().rowCount(); ++row)
            if (list->visualRect(view.fileModel().index(row)).intersects(list->viewport()->rect())) rows << row;
        return rows;
    }
    // Returns only after a real paint: the first pass delivers the show and layout events,
    // repaint() paints at once, and the last pass handles what the painting queued. Thumbnails are
    // asked for when rows are painted, so request counts mean something only after this.
    static void settle(QWidget& widget) {
        widget.show();
        QApplication::processEvents();
        widget.repaint();
        QApplication::processEvents();
    }
    static QAction* menuAction(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
};

TEST_F(CardkeepBinEditorTest, ClicksSelectLikeAFileManager) {
    const auto files = cardFiles(CardkeepFileCategory::video, 12);
    auto view = editor(CardkeepFileCategory::video, files);
    // File, anchor and the pairs of the selection all count from 1; the loop subtracts 1 to index
    // the list.
    struct Step {
        int file;
        bool shift, command;
        QList<std::pair<int, int>> selection;  // owns its pairs: an initializer_list's array dies with the braces
        int anchor;
    };
    // The steps build on each other in one editor. Shift on 7 spans 3 to 7, and Shift on 5
    // measures from anchor 3 again, which shrinks the range to 3 to 5. Command on 10 adds it and
    // moves the anchor there; with Shift as well, 8 adds 8 to 10 and keeps 3 to 5. Command on 10
    // then takes out that file alone, yet 10 stays the anchor.
    const QList<Step> steps{
        {3, false, false, {{3, 3}}, 3},       {7, true, false, {{3, 7}}, 3},
        {5, true, false, {{3, 5}}, 3},        {10, false, true, {{3, 5}, {10, 10}}, 10},
        {8, true, true, {{3, 5}, {8, 10}}, 10}, {10, false, true, {{3, 5}, {8, 9}}, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        view->handleFileClick(files[step.file - 1].id, step.shift, step.command);
        EXPECT_EQ(view->selectedFileIDs(), ids(files, step.selection));
        EXPECT_EQ(view->lastClickedFileID(), files[step.anchor - 1].id);
    }

    // Real clicks: Alt and Meta are not consulted; Shift without an anchor is a plain click.
    view->setFileBrowserExpanded(true);
    settle(*view);
    CardkeepFileListView* list = view->fileList();
    // fileRect(1) belongs to the second file. The click has to replace the whole selection left by
    // the steps, 3 to 5 and 8 to 9, although two modifiers are held.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::AltModifier | Qt::MetaModifier, list->fileRect(1).center());
    EXPECT_EQ(view->selectedFileIDs(), ids(files, {{2, 2}}));
    EXPECT_EQ(view->lastClickedFileID(), files[1].id);

    // A second editor is needed here, since the first has had an anchor from its first click on.
    auto fresh = editor(CardkeepFileCategory::video, files);
    fresh->handleFileClick(files[6].id, true, false);
    EXPECT_EQ(fresh->selectedFileIDs(), ids(files, {{7, 7}}));
    EXPECT_EQ(fresh->lastClickedFileID(), files[6].id);
}

TEST_F(CardkeepBinEditorTest, GroupedShiftRangesRunInDayOrderAcrossClosedDays) {
    const double first = localDay(2025, 6, 5);
    // Three days of four files each, handed over out of day order.
    QList<CardkeepSourceFile> files = cardFiles(CardkeepFileCategory::video, 12, first, 4);
    // The list now runs from C0012 down to C0001, so day 1 comes last and its own files run C0004,
    // C0003, C0002, C0001. That is why C0004 leads once the days are put in order.
    std::reverse(files.begin(), files.end());
    const QList<CardkeepShootDay> days{shootDay(1, first), shootDay(2, first + 86400), shootDay(3, first + 2 * 86400)};
    auto view = editor(CardkeepFileCategory::video, files, days, true);
    ASSERT_TRUE(view->isGrouped());
    CardkeepFileListModel& model = view->fileModel();
    ASSERT_EQ(model.rowCount(), 3) << "days start closed";
    // Day 2 is left closed on purpose: the range below has to take in files that have no row of
    // their own.
    model.setDayExpanded(0, true);
    model.setDayExpanded(2, true);
    const QList<CardkeepSourceFile>& order = view->browsingOrder();
    ASSERT_EQ(order.size(), 12);
    EXPECT_EQ(order[0].fileName, "C0004.MP4");  // day 1 first, its files in the order given

    view->handleFileClick(order[2].id, false, false);    // day 1
    // With four files a day, order[2] is the third file of day 1 and order[9] the second of day 3.
    // The range takes 2 files of day 1, all 4 of day 2 and 2 of day 3, 8 in all.
    view->handleFileClick(order[9].id, true, false);     // day 3, across the closed day 2
    QSet<QUuid> expected;
    for (int i = 2; i <= 9; ++i) expected.insert(order[i].id);
    EXPECT_EQ(view->selectedFileIDs(), expected);

    view->setFileBrowserExpanded(true);
    view->resize(560, 760);
    settle(*view);
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-bins-days.png"));
    model.setDayExpanded(2, false);

    // With one day only, the flat list in the files' own order.
    auto single = editor(CardkeepFileCategory::video, files, {days[0]}, true);
    // The multi-day flag is still true here, so the single day is what turns grouping off. The
    // first file is then C0012, the head of the reversed list.
    EXPECT_FALSE(single->isGrouped());
    EXPECT_EQ(single->browsingOrder().first().id, files.first().id);
}

TEST_F(CardkeepBinEditorTest, AddsRenamesAndRemovesBinsOfItsOwnKindOnly) {
    const auto videos = cardFiles(CardkeepFileCategory::video, 6);
    const auto photos = cardFiles(CardkeepFileCategory::photo, 2);
    auto video = editor(CardkeepFileCategory::video, videos);
    // Both editors work on one config, whose map holds only a bin's name for each file. The same
    // name can stand for a video bin and a photo bin, so the file's own kind has to tell them
    // apart.
    auto photo = editor(CardkeepFileCategory::photo, photos);
    video->show();

    // Adding: trimmed, exact duplicates refused, other case allowed, blanks never.
    video->newBinField()->setText(" Drone ");
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    ASSERT_EQ(config.videoBins.size(), 1);
    EXPECT_EQ(config.videoBins[0].name, "Drone");
    // An emptied field shows that the name was taken; a refused duplicate stays in the field, as
    // the next Return shows.
    EXPECT_EQ(video->newBinField()->text(), "");
    video->newBinField()->setText("Drone");
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    EXPECT_EQ(config.videoBins.size(), 1);
    EXPECT_EQ(video->newBinField()->text(), "Drone");
    video->newBinField()->setText("drone");
    video->addBinButton()->click();
    EXPECT_EQ(config.videoBins.size(), 2);
    video->newBinField()->setText("   ");
    EXPECT_FALSE(video->addBinButton()->isEnabled());
    // Return reaches the editor without the button, so a disabled button alone would not keep a
    // blank name out.
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    EXPECT_EQ(config.videoBins.size(), 2);

    // Renaming commits when editing ends, to the bin and its files' entries.
    for (int i = 0; i < 3; ++i) config.fileSubfolderMap.insert(videos[i].id, "Drone");
    // The map was filled without the editor's knowledge; it has to be told before the row's label
    // can show the new count.
    video->refresh();
    CardkeepBinRow* drone = video->binRows()[0];
    EXPECT_EQ(drone->countLabel()->text(), uiPlural("cardkeep.cardconfig.bins.file_count", 3));
    QLineEdit* field = drone->nameField();
    field->setFocus();
    // Moves the cursor to the end without selecting, so the five Backspaces remove the five
    // letters of Drone one by one and leave the field empty.
    field->end(false);
    for (int i = 0; i < 5; ++i) QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(config.videoBins[0].name, "Drone") << "nothing changes while typing";
    QTest::keyClicks(field, " Aerial ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(config.videoBins[0].name, "Aerial");
    EXPECT_EQ(video->fileCount("Aerial"), 3);
    EXPECT_EQ(config.fileSubfolderMap.values().count("Aerial"), 3);
    // The field was empty for a while during the typing; a rename applied at each key would have
    // left the files under an empty name.
    EXPECT_EQ(config.fileSubfolderMap.values().count(""), 0);

    // Renaming onto another bin's name is refused and the field goes back.
    video->newBinField()->setText("Gimbal");
    // The test goes on using the field of the first row after this, so adding a bin must keep the
    // widgets of the rows already there.
    video->addBin();
    field->selectAll();
    QTest::keyClicks(field, "Gimbal");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(config.videoBins[0].name, "Aerial");
    EXPECT_EQ(field->text(), "Aerial");
    EXPECT_EQ(video->fileCount("Aerial"), 3);

    // A video bin and a photo bin of one name keep each other's files.
    video->newBinField()->setText("Interviews");
    video->addBin();
    photo->newBinField()->setText("Interviews");
    photo->addBin();
    config.fileSubfolderMap.insert(videos[4].id, "Interviews");
    for (const auto& file : photos) config.fileSubfolderMap.insert(file.id, "Interviews");
    photo->refresh();
    video->refresh();
    EXPECT_EQ(video->fileCount("Interviews"), 1);
    EXPECT_EQ(photo->fileCount("Interviews"), 2);
    // The video bins are now Aerial, drone, Gimbal and Interviews, so the last is the one just
    // added.
    const QUuid videoInterviews = config.videoBins.last().id;
    EXPECT_TRUE(video->renameBin(videoInterviews, "Talks"));
    EXPECT_EQ(config.fileSubfolderMap.value(photos[0].id), "Interviews");
    EXPECT_EQ(config.fileSubfolderMap.value(videos[4].id), "Talks");
    // Named back so that the removal, too, is tried while a photo bin of the same name exists: it
    // must drop the video's entry and leave both photos assigned.
    EXPECT_TRUE(video->renameBin(videoInterviews, "Interviews"));
    video->removeBin(videoInterviews);
    EXPECT_FALSE(config.fileSubfolderMap.contains(videos[4].id));
    EXPECT_EQ(photo->fileCount("Interviews"), 2);
    EXPECT_EQ(video->fileCount("Interviews"), 0);
    // Nine edits were accepted above across both editors: five bins added, three renames and one
    // removal. The check is a lower bound and does not demand one signal per edit.
    EXPECT_GT(changes, 6);
}

TEST_F(CardkeepBinEditorTest, NamesThatCannotBeFoldersAreRefusedWithTheReason) {
    const auto videos = cardFiles(CardkeepFileCategory::video, 4);
    auto video = editor(CardkeepFileCategory::video, videos);
    video->resize(560, 260);
    video->show();
    // Looks the label up anew at each call, so it works whether the label is there from the start
    // or is made at the first refusal.
    const auto reason = [&]() -> QLabel* { return video->findChild<QLabel*>("binNameRefusal"); };
    // Names a folder could not hold, over-long ones among them (256 bytes; 70 emoji of 4 bytes).
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC");
    // The 70 emoji take 280 bytes but only 140 UTF-16 units, so a limit measured by
    // QString::size() would let them through. Length has to be counted in the bytes of the encoded
    // name.
    for (const QString& name : {QString("Cam A/B"), QString(".."), QString("."), QString(256, 'B'), clapper.repeated(70)}) {
        SCOPED_TRACE(name.toStdString());
        video->newBinField()->setText(name);
        QTest::keyClick(video->newBinField(), Qt::Key_Return);
        EXPECT_TRUE(config.videoBins.isEmpty());
        EXPECT_EQ(video->newBinField()->text(), name) << "kept, to be mended";
        ASSERT_NE(reason(), nullptr);
        EXPECT_TRUE(reason()->isVisible());
    }
    video->newBinField()->setText("Cam A/B");
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    EXPECT_EQ(reason()->text(), uiText("cardkeep.project.name.error.slash"));
    settle(*video);
    EXPECT_TRUE(video->grab().save(screensFolder() + "/cardkeep-bins-refused-name.png"));

    // Mending the name takes the reason away; the bin is then added.
    video->newBinField()->selectAll();
    QTest::keyClicks(video->newBinField(), "Cam A");
    // Checked before Return is pressed: the reason has to go while the name is being typed, not
    // when it is next submitted.
    EXPECT_FALSE(reason()->isVisible());
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    ASSERT_EQ(config.videoBins.size(), 1);

    // A rename to such a name goes back, with the reason.
    QLineEdit* field = video->binRows()[0]->nameField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "A/B");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(config.videoBins[0].name, "Cam A");
    // A refused new name stays in its field to be mended, whereas a refused rename falls back to
    // the name the bin still has.
    EXPECT_EQ(field->text(), "Cam A");
    EXPECT_TRUE(reason()->isVisible());
}

// A bin is a folder on the destination's disk: names an NTFS disk cannot hold are refused where
// typed, added or renamed, with its reason.
TEST_F(CardkeepBinEditorTest, ABinTheDestinationDiskCannotHoldIsRefusedWhereTyped) {
    const auto videos = cardFiles(CardkeepFileCategory::video, 4);
    auto video = editor(CardkeepFileCategory::video, videos);
    // Linux file systems allow both | and : in a name, so the refusals below rest on this setting
    // and not on the general rules for names.
    video->setDestinationFileSystem(FileSystemKind::ntfs);
    video->resize(560, 260);
    video->show();
    const auto reason = [&]() -> QLabel* { return video->findChild<QLabel*>("binNameRefusal"); };
    video->newBinField()->setText("Cam|B");
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    EXPECT_TRUE(config.videoBins.isEmpty());
    ASSERT_NE(reason(), nullptr);
    EXPECT_TRUE(reason()->isVisible());
    // The reason has to name the kind of disk and the offending character, in that order.
    EXPECT_EQ(reason()->text(), uiFormat("cardkeep.name.error.disk_character %@ %@", {"NTFS", "|"}));
    settle(*video);
    EXPECT_TRUE(video->grab().save(screensFolder() + "/cardkeep-bins-refused-by-disk.png"));

    video->newBinField()->setText("Cam B");
    QTest::keyClick(video->newBinField(), Qt::Key_Return);
    ASSERT_EQ(config.videoBins.size(), 1);
    QLineEdit* field = video->binRows()[0]->nameField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Cam: B");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(config.videoBins[0].name, "Cam B");
    EXPECT_TRUE(reason()->isVisible());

    // A Windows device name, with or without an extension, is no folder name there either.
    for (const auto& [typed, device] : {std::pair{"aux", "aux"}, {"LPT1.old", "LPT1"}}) {
        // Windows reserves device names in either case and with an extension after them. The
        // second value of each pair is the part the reason must name: typing LPT1.old is refused
        // because of LPT1.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(config.videoBins[0].name, "Cam B");
        EXPECT_TRUE(reason()->isVisible());
        EXPECT_EQ(reason()->text(), uiFormat("cardkeep.name.error.disk_device_name %@ %@", {"NTFS", device}));
    }
}

TEST_F(CardkeepBinEditorTest, BinsAndTheBatchBarComeAndGoAnimated) {
    const auto files = cardFiles(CardkeepFileCategory::video, 4);
    auto view = editor(CardkeepFileCategory::video, files);
    constexpr int kMs = 150;
    // The fixture's editors start with a time of 0, at which bins and bar come and go at once and
    // the states in between could not be seen.
    view->setAnimationMs(kMs);
    view->show();
    view->newBinField()->setText("Drone");
    view->addBin();
    ASSERT_EQ(view->binRows().size(), 1);
    CardkeepBinRow* row = view->binRows()[0];
    EXPECT_NE(row->graphicsEffect(), nullptr) << "the new row slides in";
    // The effect has to be taken off once the slide is over; the 2000 ms limit leaves ample room
    // above the 150 ms of the animation.
    EXPECT_TRUE(waitFor([&] { return row->graphicsEffect() == nullptr; }, 2000));

    view->handleFileClick(files[0].id, false, false);
    EXPECT_TRUE(view->batchBar()->isVisible());
    view->batchAssign(QString("Drone"));
    EXPECT_TRUE(view->batchBar()->isVisible()) << "the bar fades before it goes";
    // The assignment has emptied the selection, so the bar takes no clicks during its fade. Once
    // hidden it has to be enabled again, or it would come back dead for the next selection.
    EXPECT_FALSE(view->batchBar()->isEnabled());
    EXPECT_TRUE(waitFor([&] { return view->batchBar()->isHidden(); }, 2000));
    EXPECT_TRUE(view->batchBar()->isEnabled());

    // The row may be deleted during the wait below; a QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<CardkeepBinRow> leaving = row;
    view->removeBin(config.videoBins[0].id);
    EXPECT_TRUE(view->binRows().isEmpty()) << "the editor forgets it at once";
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isVisible()) << "while it folds away";
    // Either ending will do: the row is deleted already, or it is hidden and out of the editor
    // with its deletion to come. In both cases the editor has no row left among its children.
    EXPECT_TRUE(waitFor([&] { return leaving.isNull() || (leaving->isHidden() && !leaving->parent()); }, 2000));
    EXPECT_TRUE(view->findChildren<CardkeepBinRow*>().isEmpty());
}

TEST_F(CardkeepBinEditorTest, AssignsTheSelectionOrOneRow) {
    const auto files = cardFiles(CardkeepFileCategory::video, 40);
    auto view = editor(CardkeepFileCategory::video, files);
    view->setFileBrowserExpanded(true);
    view->show();
    view->handleFileClick(files[1].id, false, false);
    EXPECT_FALSE(view->batchBar()->isVisible()) << "no bin names, no batch bar";
    EXPECT_EQ(view->binMenu(files[1].id), nullptr) << "no bin names, no bin menu";

    for (const QString name : {"Drone", "Interviews", "B-roll"}) {
        view->newBinField()->setText(name);
        view->addBin();
    }
    // The anchor is still files[1], clicked before any bin existed, so adding bins must not have
    // reset it. The Ctrl-click after this one moves it to files[8].
    view->handleFileClick(files[3].id, true, false);  // files 2..4
    view->handleFileClick(files[8].id, false, true);  // and 9
    EXPECT_TRUE(view->batchBar()->isVisible());
    config.fileSubfolderMap.insert(files[20].id, "Drone");
    view->resize(560, 820);
    settle(*view);
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-bins-flat.png"));

    // A selected row's menu assigns every selected file, empties the selection and keeps the anchor.
    QMenu* menu = view->binMenu(files[2].id);
    ASSERT_NE(menu, nullptr);
    // The dash stands for no bin and is ticked because files[2] has no entry in the map yet.
    EXPECT_TRUE(menuAction(menu, "\u2014")->isChecked());
    menuAction(menu, "Interviews")->trigger();
    for (int n : {1, 2, 3, 8}) EXPECT_EQ(config.fileSubfolderMap.value(files[n].id), "Interviews") << n;
    EXPECT_TRUE(view->selectedFileIDs().isEmpty());
    EXPECT_EQ(view->lastClickedFileID(), files[8].id);
    EXPECT_FALSE(view->batchBar()->isVisible());
    // The test owns each menu that binMenu() returns. It asks for a new one after every change, so
    // the ticks it checks reflect the config at that moment.
    delete menu;

    // Any other row's menu changes only that file; "—" removes its entry.
    view->handleFileClick(files[30].id, false, false);
    menu = view->binMenu(files[2].id);
    EXPECT_TRUE(menuAction(menu, "Interviews")->isChecked());
    menuAction(menu, "B-roll")->trigger();
    EXPECT_EQ(config.fileSubfolderMap.value(files[2].id), "B-roll");
    EXPECT_EQ(config.fileSubfolderMap.value(files[1].id), "Interviews");
    // Assigning through an unselected row must leave the selection alone, unlike the assignment of
    // a selected row above, which emptied it.
    EXPECT_EQ(view->selectedFileIDs(), (QSet<QUuid>{files[30].id}));
    delete menu;
    menu = view->binMenu(files[2].id);
    menuAction(menu, "\u2014")->trigger();
    EXPECT_FALSE(config.fileSubfolderMap.contains(files[2].id));
    delete menu;

    // The batch bar's menu: unassigned removes the selection's entries.
    view->handleFileClick(files[1].id, false, true);
    // The menu is not popped up here, so its signal is emitted by hand; whatever the editor does
    // just before showing the menu then happens before an entry is looked up.
    view->batchMenuButton()->menu()->aboutToShow();
    menuAction(view->batchMenuButton()->menu(), uiText("cardkeep.cardconfig.unassigned"))->trigger();
    EXPECT_FALSE(config.fileSubfolderMap.contains(files[1].id));
    // files[30] never had an entry, so unassigning must also cope with a selected file that is in
    // no bin.
    EXPECT_FALSE(config.fileSubfolderMap.contains(files[30].id));
}

TEST_F(CardkeepBinEditorTest, AsksForThumbnailsOfPaintedVideoAndPhotoRowsOnly) {
    QList<CardkeepSourceFile> files = cardFiles(CardkeepFileCategory::video, 2000);
    // Files 0, 5, 10 and so on become audio, files[1] another kind and files[3] a photo, all
    // inside a video editor. Requests must go by each file's own category, not by the editor's.
    for (int i = 0; i < files.size(); i += 5) files[i].category = CardkeepFileCategory::audio;
    files[1].category = CardkeepFileCategory::other;
    files[3].category = CardkeepFileCategory::photo;
    auto view = editor(CardkeepFileCategory::video, files);
    view->setFileBrowserExpanded(true);
    settle(*view);
    QSet<QString> painted;
    for (int row : paintedRows(*view)) {
        // A row's file is an index into browsingOrder(), so it is looked up there and not in the
        // list handed over.
        const CardkeepSourceFile& file = view->browsingOrder()[view->fileModel().rowAt(row).file];
        if (file.category == CardkeepFileCategory::video || file.category == CardkeepFileCategory::photo)
            painted.insert(file.relativePath);
    }
    ASSERT_GT(painted.size(), 3);
    EXPECT_LT(painted.size(), 40);
    // The sets compare which paths were asked for; the count after it catches repeats, which a set
    // would hide.
    EXPECT_EQ(QSet<QString>(thumbnails.requested.begin(), thumbnails.requested.end()), painted);
    EXPECT_EQ(thumbnails.requested.size(), painted.size()) << "one request per path while it is pending";

    // An answer repaints its row; an empty answer keeps the placeholder.
    thumbnails.answer(files[2].relativePath);
    thumbnails.answer(files[3].relativePath, false);
    settle(*view);
    // files[2] got an image and files[3] nothing, so one image is held. The repaint then asks for
    // files[3] again, which makes its second request.
    EXPECT_EQ(view->tiles().heldCount(), 1);
    EXPECT_EQ(thumbnails.requested.count(files[3].relativePath), 2) << "an empty answer is asked again when painted";
    // Taken with the second request for files[3] already counted. The answer() that follows names
    // no path, so it gives an image to every request still open.
    const int before = int(thumbnails.requested.size());
    thumbnails.answer();
    settle(*view);

    // A new size is drawn from the images held: no new request.
    view->sizeSlider()->setValue(80);
    settle(*view);
    EXPECT_EQ(view->thumbnailSize(), 80);
    EXPECT_EQ(thumbnails.requested.size(), before) << "no new request";
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-bins-thumbs-80.png"));
}

TEST_F(CardkeepBinEditorTest, ClosedDaysAndClosedBrowserAskForNothing) {
    const double first = localDay(2025, 6, 5);
    // With 100 files a day the 300 files fill all three days. The days start closed, so the open
    // browser has only day headings to paint and nothing to ask for.
    const auto files = cardFiles(CardkeepFileCategory::photo, 300, first, 100);
    auto view = editor(CardkeepFileCategory::photo, files,
                       {shootDay(1, first), shootDay(2, first + 86400), shootDay(3, first + 2 * 86400)}, true);
    view->setFileBrowserExpanded(true);
    settle(*view);
    EXPECT_EQ(thumbnails.requested.size(), 0);

    // This editor has no days, so its files would be plain rows, but its browser was never opened.
    // Both editors ask the same fake, so the count of 0 covers them together.
    auto closed = editor(CardkeepFileCategory::photo, files);
    settle(*closed);
    EXPECT_EQ(thumbnails.requested.size(), 0);
    EXPECT_FALSE(closed->batchBar()->isVisible());
    EXPECT_TRUE(closed->grab().save(screensFolder() + "/cardkeep-bins-closed.png"));
}

TEST_F(CardkeepBinEditorTest, SpacePreviewsTheAnchorAndIsAlwaysConsumed) {
    const auto files = cardFiles(CardkeepFileCategory::video, 5);
    auto view = editor(CardkeepFileCategory::video, files);
    view->setFileBrowserExpanded(true);
    settle(*view);
    // Built by hand so that its accepted state can be read afterwards. With no anchor no preview
    // opens, yet the key has to be taken: an ignored key event would travel on to the parent
    // widgets.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(view->fileList(), &space);
    EXPECT_TRUE(space.isAccepted());
    EXPECT_EQ(panel.shows, 0);

    view->handleFileClick(files[2].id, false, false);
    QTest::keyClick(view->fileList(), Qt::Key_Space);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.shown, QStringList{files[2].relativePath});
    // The same key closes the preview again, so Space works as a toggle.
    QTest::keyClick(view->fileList(), Qt::Key_Space);
    EXPECT_FALSE(panel.visible);

    // A Ctrl-click that deselects still makes the anchor.
    view->handleFileClick(files[4].id, false, true);
    // The first of the two clicks adds files[4] and the second takes it out, which leaves only
    // files[2] selected. The preview still shows files[4], because it follows the last click and
    // not the selection.
    view->handleFileClick(files[4].id, false, true);
    EXPECT_EQ(view->selectedFileIDs(), (QSet<QUuid>{files[2].id}));
    view->openQuickLook();
    EXPECT_EQ(panel.shown.last(), files[4].relativePath);
}

}  // namespace
}  // namespace kestrune::test
