/*
 * Drives the panel in which a queued item gets its project, type and subfolder, and checks what
 * Confirm writes back to the queue. A test queues an item, opens a picker over it, makes choices
 * through the picker's methods or its fields, and then reads the item afresh from appState, not
 * from the picker. The later tests cover the sheet for a new folder, also on disk images of
 * several formats, and the picker as a screen inside the popover. The last one follows the mood or
 * genre field through the music setting.
 */
#include "PopoverFixture.h"

#include "core/Localization.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Text.h"
#include "ui/queue/ProjectPickerView.h"

#include "support/ImageMount.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Gives each test two projects on disk and a counter of closed pickers. The order of work is
// enqueue, then open with the id it returned, then live to see what was written.
class ProjectPickerTest : public PopoverFixture {
protected:
    void SetUp() override {
        // The base goes first, since home and appState are used right below.
        PopoverFixture::SetUp();
        // Projects on disk: a line names a place only in a project folder that is there.
        const QString root = home->path() + "/P";
        QDir().mkpath(root + "/Film");
        QDir().mkpath(root + "/Spot");
        // One project of each kind: film is a file inside its folder, so its path ends in
        // Film/Film.prproj, while the path of spot is the folder itself. Code that needs a
        // project's folder has to cope with both.
        film = ProjectInfo{QUuid::createUuid(), "Film", root, root + "/Film/Film.prproj", 2000};
        spot = ProjectInfo{QUuid::createUuid(), "Spot", root, root + "/Spot", 1000};
        appState->setRecentProjects({film, spot});
    }

    // Adds an item aimed at film to those already queued and returns its id. The shape function
    // runs after the defaults are set, so it can replace them, the project included, and before
    // the item is stored, so the picker sees the final values.
    QUuid enqueue(AssetType type, const std::function<void(DownloadItem&)>& shape = {}) {
        DownloadItem i = item("take.mov");
        i.predictedType = type;
        i.targetProject = film;
        // Left out, the shape is an empty function, and calling that would throw.
        if (shape) shape(i);
        QList<DownloadItem> items = appState->queuedItems();
        items.append(i);
        appState->setQueuedItems(items);
        return i.id;
    }
    // Looks the item up anew at each call, so it shows what Confirm wrote. The id must still be in
    // the queue, because the result is dereferenced without a check.
    DownloadItem live(const QUuid& id) const { return *appState->queuedItem(id); }

    // A picker over the live entry, as the row opens it; counts its closes.
    std::unique_ptr<ProjectPickerView> open(const QUuid& id) {
        return std::make_unique<ProjectPickerView>(*appState, appState->queuedItem(id), [this] { ++closes; });
    }

    ProjectInfo film;
    ProjectInfo spot;
    // Counts over all the pickers of one test, so later checks compare with the sum so far or with
    // a value noted before.
    int closes = 0;
};

}  // namespace

TEST_F(ProjectPickerTest, ConfirmWritesTheChoices) {
    // SFX with no category: neither subfolder nor category.
    const QUuid sfx = enqueue(AssetType::sfx, [](DownloadItem& i) {
        i.predictedSfxCategory = "Impacts";
        i.targetSubfolder = "Impacts";
    });
    auto picker = open(sfx);
    // An empty category means none. Confirm must then clear the subfolder as well as the category,
    // though both held "Impacts" when the picker opened.
    picker->selectSfxCategory("");
    picker->confirmSelection();
    EXPECT_FALSE(live(sfx).targetSubfolder);
    EXPECT_FALSE(live(sfx).predictedSfxCategory);
    EXPECT_EQ(closes, 1);

    // Switched to Music, nothing else touched: the subfolder stays.
    const QUuid switched = enqueue(AssetType::sfx, [](DownloadItem& i) {
        i.predictedSfxCategory = "Impacts";
        i.targetSubfolder = "Impacts";
    });
    picker = open(switched);
    picker->selectType(AssetType::music);
    EXPECT_EQ(picker->selectedSubfolder(), "Impacts");
    picker->confirmSelection();
    EXPECT_EQ(live(switched).predictedType, AssetType::music);
    EXPECT_EQ(live(switched).targetSubfolder, "Impacts");

    // Footage: the free field.
    const QUuid footage = enqueue(AssetType::footage);
    // The order counts: the blank entry comes first and must store no subfolder, then " Interviews
    // " is stored without its blanks, and the checks further down start from that value.
    for (const auto& [typed, stored] : std::vector<std::pair<QString, std::optional<QString>>>{
             {"  ", std::nullopt}, {" Interviews ", "Interviews"}}) {
        picker = open(footage);
        picker->customSubfolderField()->setText(typed);
        picker->confirmSelection();
        EXPECT_EQ(live(footage).targetSubfolder, stored) << typed.toStdString();
    }
    EXPECT_EQ(live(footage).previewPath, "Film → Footage → Interviews");

    // A subfolder chosen in the row shows in the field and survives an untouched Confirm.
    picker = open(footage);
    EXPECT_EQ(picker->customSubfolderField()->text(), "Interviews");
    picker->confirmSelection();
    EXPECT_EQ(live(footage).targetSubfolder, "Interviews");

    // A typed name that is not one folder name is refused; nothing is written, the panel stays.
    const int closesBefore = closes;
    for (const QString& refused : {QString(".."), QString("a/b")}) {
        picker = open(footage);
        // A widget counts as visible only when it is shown itself, so without this the check on
        // the note could not succeed.
        picker->show();
        picker->customSubfolderField()->setText(refused);
        picker->confirmSelection();
        EXPECT_TRUE(picker->fieldNote()->isVisible());
        EXPECT_EQ(live(footage).targetSubfolder, "Interviews");
    }
    EXPECT_EQ(closes, closesBefore);
}

TEST_F(ProjectPickerTest, ADestinationPathGoesOnlyWithTheChoicesItNoLongerMatches) {
    // Cuts the last part off the path, so ".../P/Film/Film.prproj" becomes ".../P/Film", the
    // folder the destination paths below are built on.
    const QString filmFolder = film.projectPath.section(u'/', 0, -2);
    const QUuid moved = enqueue(AssetType::footage, [&](DownloadItem& i) { i.targetPath = filmFolder + "/Footage/take.mov"; });
    auto picker = open(moved);
    picker->selectProject(spot);
    picker->confirmSelection();
    // The stored path pointed into Film, which no longer fits the project Spot. It is dropped, not
    // rewritten.
    EXPECT_FALSE(live(moved).targetPath);

    const QUuid same = enqueue(AssetType::footage, [&](DownloadItem& i) { i.targetPath = filmFolder + "/Footage/take.mov"; });
    // With nothing changed, the path still fits the choices and Confirm has to leave it alone. The
    // picker lives only to the end of this statement, which is long enough because Confirm writes
    // at once.
    open(same)->confirmSelection();
    EXPECT_EQ(live(same).targetPath, filmFolder + "/Footage/take.mov");

    // A path marked as set by hand outlives a change that would drop a worked-out one: the type
    // becomes graphic, and the file still goes to Clips.
    const QUuid manual = enqueue(AssetType::footage, [&](DownloadItem& i) {
        i.targetPath = filmFolder + "/Clips/take.mov";
        i.targetPathIsManual = true;
        i.targetSubfolder = "Clips";
    });
    picker = open(manual);
    picker->selectType(AssetType::graphic);
    picker->confirmSelection();
    EXPECT_EQ(live(manual).targetPath, filmFolder + "/Clips/take.mov");
    EXPECT_EQ(live(manual).predictedType, AssetType::graphic);
}

TEST_F(ProjectPickerTest, GoneItemsCancelAndNoProject) {
    const QUuid id = enqueue(AssetType::vo);
    auto picker = open(id);
    picker->selectType(AssetType::graphic);
    // Cancel closes the picker just as Confirm does, but the type picked a line earlier must not
    // reach the item.
    picker->cancel();
    EXPECT_EQ(live(id).predictedType, AssetType::vo);
    EXPECT_EQ(closes, 1);

    picker = open(id);
    picker->selectType(AssetType::graphic);
    // The item leaves the queue while its picker is open. Confirm must not put it back, yet it
    // still closes the panel, so the count goes from 1 to 2.
    appState->setQueuedItems({});
    picker->confirmSelection();
    EXPECT_TRUE(appState->queuedItems().isEmpty());
    EXPECT_EQ(closes, 2);

    // Without a project: the preferred one (the active project); with none at all Confirm stays off.
    appState->setActiveProject(spot);
    // No item and an empty close function: the picker has to be usable without either, and then
    // starts from the active project and the type music.
    ProjectPickerView preferred(*appState, std::nullopt, {});
    EXPECT_EQ(preferred.selectedProject(), spot);
    EXPECT_EQ(preferred.selectedType(), AssetType::music);
    appState->setActiveProject(std::nullopt);
    // The active project and the recent ones are both taken away, so that there is nothing left to
    // fall back on.
    appState->setRecentProjects({});
    ProjectPickerView none(*appState, std::nullopt, {});
    EXPECT_FALSE(none.confirmButton()->isEnabled());
}

TEST_F(ProjectPickerTest, NewFolderSheet) {
    auto picker = open(enqueue(AssetType::music));
    picker->resize(520, 600);
    picker->show();
    picker->showSubfolderSheet();
    EXPECT_FALSE(picker->sheetOkButton()->isEnabled());
    // Return must obey the same rule as the OK button: with an empty field it does nothing and the
    // sheet stays.
    QTest::keyClick(picker->sheetField(), Qt::Key_Return);
    EXPECT_TRUE(picker->sheet()->isVisible());
    QTest::keyClicks(picker->sheetField(), "a/b");
    QTest::keyClick(picker->sheetField(), Qt::Key_Return);
    EXPECT_TRUE(picker->sheet()->isVisible());
    EXPECT_TRUE(picker->sheetNote()->isVisible());
    // Sets the whole text, because typed keys would be added to the refused "a/b".
    picker->sheetField()->setText(" Epic ");
    picker->sheetOkButton()->click();
    EXPECT_FALSE(picker->sheet()->isVisible());
    // The sheet keeps the blanks around the name, unlike the free field for footage, which drops
    // them before storing.
    EXPECT_EQ(picker->selectedSubfolder(), " Epic ");
}

// A folder typed in the sheet is stored as typed and made so: on the project's disk, a name that
// disk cannot end in (a dot; a blank on FAT and NTFS) is refused there, not when the file is moved.
TEST_F(ProjectPickerTest, ANewFolderNameIsHeldToTheProjectsDisk) {
    // The body runs once for each disk image it is given, with that image's format and the folder
    // where it is reached.
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        QDir().mkpath(disk + "/Film");
        const ProjectInfo onDisk{QUuid::createUuid(), "Film", disk, disk + "/Film", 0};
        auto picker = open(enqueue(AssetType::music, [&](DownloadItem& i) { i.targetProject = onDisk; }));
        picker->resize(520, 600);
        picker->show();
        const bool blankRefused = format != ImageMount::Format::exfat;
        // Each pair holds the typed name and whether it is taken. "Epic " is taken on exFAT but
        // refused on the other formats, "Epic." is refused on all of them, and " Epic" is taken on
        // all, as only the end of the name matters.
        for (const auto& [typed, taken] : {std::pair{QString("Epic "), !blankRefused}, {"Epic.", false}, {" Epic", true}}) {
            SCOPED_TRACE(typed.toStdString());
            // Keys are added to what the field holds, so a newly shown sheet must start with an
            // empty field, also after a refusal. Otherwise " Epic" would arrive behind the refused
            // "Epic.".
            picker->showSubfolderSheet();
            QTest::keyClicks(picker->sheetField(), typed);
            QTest::keyClick(picker->sheetField(), Qt::Key_Return);
            EXPECT_EQ(picker->sheet()->isVisible(), !taken);
            EXPECT_EQ(picker->sheetNote()->isVisible(), !taken);
            // Compared both ways: a taken name must be the chosen subfolder, and a refused one
            // must not have become it.
            EXPECT_EQ(picker->selectedSubfolder() == typed, taken);
        }
        // Removes the items aimed at this disk before the next one has its turn.
        appState->setQueuedItems({});
    });
}

TEST_F(ProjectPickerTest, ScreensInsideThePopover) {
    controller->showPopover();
    // Opens the picker for an item through the popover's state, lets setUp change it, saves the
    // picture, and leaves by the Cancel button. Leaving matters, as each shot expects to start
    // from the tabs.
    auto shot = [&](const QUuid& id, const QString& file, const std::function<void(ProjectPickerView&)>& setUp) {
        view().popoverState().setSelectedItemForPicker(live(id));
        auto* picker = qobject_cast<ProjectPickerView*>(view().screenView());
        // Ends only this one shot when it fails, because it returns from the lambda and not from
        // the test.
        ASSERT_NE(picker, nullptr);
        if (setUp) setUp(*picker);
        QApplication::processEvents();
        EXPECT_EQ(view().width(), MenuBarView::kWidth);
        EXPECT_TRUE(view().grab().save(screensFolder() + "/" + file));
        picker->cancelButton()->click();
        EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
    };
    shot(enqueue(AssetType::music, [](DownloadItem& i) { i.targetSubfolder = "Happy"; }), "picker-music.png", {});
    shot(enqueue(AssetType::sfx, [](DownloadItem& i) { i.predictedSfxCategory = "Whooshes"; }), "picker-sfx.png", {});
    shot(enqueue(AssetType::footage), "picker-footage.png", [](ProjectPickerView& picker) {
        QTest::keyClicks(picker.customSubfolderField(), "Interviews");
        // The destination line follows the typing, before anything is confirmed.
        EXPECT_EQ(picker.destinationLabel()->fullText(), "Film → Footage → Interviews");
    });
    shot(enqueue(AssetType::music), "picker-subfolder-sheet.png", [](ProjectPickerView& picker) {
        picker.showSubfolderSheet();
        QTest::keyClicks(picker.sheetField(), "Epic");
    });
    // A project file loose in Downloads picked: why the item would go nowhere, read whole as a
    // reason in place of the destination line.
    const ProjectInfo loose{QUuid::createUuid(), "Promo", home->path(), writeFile(home->downloads() + "/Promo.prproj", "x"), 0};
    appState->setRecentProjects({film, spot, loose});
    shot(enqueue(AssetType::music), "picker-loose-project-file.png", [&](ProjectPickerView& picker) {
        picker.selectProject(loose);
        QApplication::processEvents();
        // The expected reason is built from the same message key and the folder, so the check does
        // not depend on the wording.
        const QString why = Localization::shared().format("path.error.no_folder_of_its_own %@", {home->downloads()});
        // Asked relative to the picker, so the answer tells whether the label itself is hidden,
        // whatever the state of the windows around it.
        EXPECT_FALSE(picker.destinationLabel()->isVisibleTo(&picker));
        ASSERT_TRUE(picker.noticeLabel()->isVisibleTo(&picker));
        // Zero-width spaces (U+200B) do not show but give a long path places to break. They are
        // taken out before the comparison with the plain message.
        EXPECT_EQ(picker.noticeLabel()->fullText().remove(QChar(0x200B)), why);
        EXPECT_EQ(picker.noticeLabel()->text(), picker.noticeLabel()->fullText()) << "shortened";
    });
}

// The mood or genre field shows the folder the music goes into below its mood or genre folder, as
// the line names it: the one chosen, else the item's own mood or genre as the setting reads it,
// and the menu marks the same.
TEST_F(ProjectPickerTest, TheMoodFieldShowsTheFolderTheLineNames) {
    // The first two cases carry both a mood and a genre and differ only in the setting, so the
    // result shows which of the two was read.
    const struct {
        const char* what;
        MusicMode mode;
        std::function<void(DownloadItem&)> carried;
        QString chosen;  // picked in the panel; empty: nothing picked
        QString shown;
    } cases[] = {
        {"the item's mood", MusicMode::mood, [](DownloadItem& i) { i.predictedMood = "Happy"; i.predictedGenre = "Rock"; },
         {}, "Happy"},
        {"the item's genre", MusicMode::genre, [](DownloadItem& i) { i.predictedMood = "Happy"; i.predictedGenre = "Rock"; },
         {}, "Rock"},
        {"a folder chosen in the row", MusicMode::mood, [](DownloadItem& i) { i.predictedMood = "Happy"; i.targetSubfolder = "Sad"; },
         {}, "Sad"},
        {"a folder picked here", MusicMode::mood, [](DownloadItem& i) { i.predictedMood = "Happy"; }, "Epic", "Epic"},
        {"neither", MusicMode::mood, [](DownloadItem&) {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting has to be in place before the picker is opened, since its field is read
        // without any further change.
        appState->update([&](Config& config) { config.musicClassification = c.mode; });
        auto picker = open(enqueue(AssetType::music, c.carried));
        if (!c.chosen.isEmpty()) picker->selectSubfolder(c.chosen);
        const auto* field = picker->findChild<QToolButton*>("moodGenreButton");
        ASSERT_NE(field, nullptr);
        // With nothing to show, the field reads the word for none, while the destination line must
        // not name a mood or genre folder at all.
        EXPECT_EQ(field->text(), c.shown.isEmpty() ? uiText("common.none") : c.shown);
        const QString line = picker->destinationLabel()->fullText();
        if (c.shown.isEmpty()) EXPECT_FALSE(line.contains("Mood") || line.contains("Genre")) << line.toStdString();
        else EXPECT_TRUE(line.endsWith(" \u2192 " + c.shown)) << line.toStdString();
        emit picker->moodGenreMenu()->aboutToShow();
        QStringList marked;
        for (const QAction* action : picker->moodGenreMenu()->actions())
            if (action->isChecked()) marked.append(action->text());
        // Exactly one entry may be marked, and it must be the text of the field, the entry for
        // none included.
        EXPECT_EQ(marked, QStringList{field->text()});
        appState->setQueuedItems({});
    }
    // The popover part below expects "Happy" from the item's mood, so the setting is put back to
    // mood and does not hang on which case ran last.
    appState->update([](Config& config) { config.musicClassification = MusicMode::mood; });

    controller->showPopover();
    view().popoverState().setSelectedItemForPicker(live(enqueue(AssetType::music, [](DownloadItem& i) {
        i.predictedMood = "Happy";
    })));
    auto* picker = qobject_cast<ProjectPickerView*>(view().screenView());
    ASSERT_NE(picker, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(picker->findChild<QToolButton*>("moodGenreButton")->text(), "Happy");
    EXPECT_TRUE(view().grab().save(screensFolder() + "/picker-music-carried-mood.png"));
    picker->cancelButton()->click();
}
