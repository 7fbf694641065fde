/*
 * Drives the first Cardkeep screens, from choosing a card through the empty and scanning states to
 * choosing a project, with the members that CardkeepViewsFixture provides. Cards inserted through
 * cards reach the views by way of detector, while folders and project roots are set up with
 * makeFolder() and setRoots(). The project view writes the user's decisions into the
 * CardkeepProjectChoice it is given, so the tests compare that object as well as the widgets.
 * Results that arrive later, such as a detected card or a disk's answer about a name, are awaited
 * with waitFor() before the checks that build on them.
 */
#include "CardkeepViewsFixture.h"

#include "core/Localization.h"
#include "ui/cardkeep/CardkeepEmptyStateView.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"
#include "ui/cardkeep/CardkeepScanningView.h"
#include "ui/cardkeep/CardkeepSelectButton.h"
#include "ui/cardkeep/CardkeepVolumeSelectView.h"
#include "ui/cardkeep/ProjectRootRow.h"
#include "ui/cardkeep/ScanCountBadge.h"
#include "ui/cardkeep/VolumeRow.h"
#include "ui/CardkeepLauncherView.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include "support/ImageMount.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace kestrune::test {
namespace {

// Makes a volume without any real disk behind it, with sizes in bytes. The fresh id keeps two
// volumes apart even if a test gives them the same name.
ExternalVolume cardVolume(const QString& name, qint64 total, qint64 free) {
    return ExternalVolume{QUuid::createUuid(), name, "/media/editor/" + name, total, free, true};
}

TEST(CardkeepVolumeRow, UsageBarAndSizesLine) {
    struct Case {
        qint64 total;
        qint64 free;
        int fill;
        bool red;
    };
    // The fill is the used share of 40 pixels: 900 of 1000 used gives 36, and 910 gives 36.4,
    // shown as 36. Red starts above 90 %, so exactly 90 % stays normal while 91 % is red. A total
    // of 0 must give an empty bar and not a division by zero.
    for (const Case& c : {Case{1000, 100, 36, false}, Case{1000, 90, 36, true}, Case{0, 0, 0, false},
                          Case{1000, 1000, 0, false}, Case{1000, 0, 40, true}}) {
        VolumeRow row(cardVolume("A", c.total, c.free));
        EXPECT_EQ(row.fillWidth(), c.fill) << c.total << " " << c.free;
        EXPECT_EQ(row.isAlmostFull(), c.red) << c.total << " " << c.free;
    }
    EXPECT_EQ(VolumeRow::sizesLine(cardVolume("A", 0, 0)), "0 bytes • 0 bytes free");
    // Units are decimal, so 64'000'000'000 bytes are 64.0 GB and not 59.6.
    EXPECT_EQ(VolumeRow::sizesLine(cardVolume("A", 64'000'000'000, 3'200'000'000)), "64.0 GB • 3.2 GB free");
}

class CardkeepFirstStepsTest : public CardkeepViewsFixture {};

TEST_F(CardkeepFirstStepsTest, VolumeListFollowsTheDetectorInItsOrder) {
    detector->startMonitoring();
    CardkeepVolumeSelectView view(*detector);
    view.resize(720, 560);
    view.show();
    // No card has been inserted yet, so the view must show its waiting state rather than an empty
    // list.
    EXPECT_TRUE(view.isWaiting());
    savePng(&view, "cardkeep-volume-waiting.png");

    // ZEBRA goes in first although it sorts last, so a view that sorted by name would fail the
    // check on the first row.
    cards->insert("ZEBRA");
    cards->insert("A7S CARD");
    ASSERT_TRUE(waitFor([&] { return view.rows().size() == 2; }));
    EXPECT_FALSE(view.isWaiting());
    EXPECT_EQ(view.rows()[0]->volume().name, "ZEBRA") << "the detector's order, not sorted";

    // The card tab shows the same second line.
    CardkeepLauncherView launcher(appState.get(), *detector);
    // The launcher is built after both cards were detected and is read at once, so it has to take
    // up the cards already known and not wait for the next change.
    const QList<QLabel*> tabLines = launcher.findChildren<QLabel*>("sizesLine");
    ASSERT_EQ(tabLines.size(), 2);
    EXPECT_EQ(tabLines[0]->text(), VolumeRow::sizesLine(view.rows()[0]->volume()));

    // A click on the icon, the text, the bar or the chevron selects the row's card.
    QSignalSpy selected(&view, &CardkeepVolumeSelectView::onSelect);
    VolumeRow* row = view.rows()[1];
    // Two points are measured from the left edge and two from the right, because the bar and
    // chevron keep their distance to the right edge whatever the row's width is.
    for (const QPoint& point : {QPoint(20, row->height() / 2), QPoint(60, row->height() / 2),
                                QPoint(row->width() - 50, row->height() / 2), QPoint(row->width() - 14, row->height() / 2)})
        QTest::mouseClick(row, Qt::LeftButton, {}, point);
    // Four clicks must give four signals: a child that swallowed the click would leave fewer, and
    // a click handled twice would give more.
    ASSERT_EQ(selected.size(), 4);
    EXPECT_EQ(selected[3][0].value<ExternalVolume>().name, "A7S CARD");

    // Taking the cards away must lead back to the waiting state, so the view follows removals as
    // well as insertions.
    cards->removeAll();
    EXPECT_TRUE(waitFor([&] { return view.isWaiting(); }));
}

TEST_F(CardkeepFirstStepsTest, TwoCardsOneAlmostFull) {
    CardkeepVolumeSelectView view(*detector);
    // The volumes are handed to the view directly, so this test needs no monitoring and can use
    // sizes of its own. The first has 60.8 of 64 GB used, which is 95 %; the second reports no
    // size at all.
    view.showVolumes({cardVolume("EOS_DIGITAL", 64'000'000'000, 3'200'000'000), cardVolume("UNTITLED", 0, 0)});
    ASSERT_EQ(view.rows().size(), 2);
    EXPECT_TRUE(view.rows()[0]->isAlmostFull());
    EXPECT_EQ(view.rows()[1]->fillWidth(), 0);
    savePng(&view, "cardkeep-volume-two-cards.png");
    const QImage image = view.rows()[0]->grab().toImage();
    // Finds the bar by walking in from the right edge of the row, 10, 11 and 12 pixels and then
    // the bar's own width. A change to the row's spacing has to be repeated here.
    const QRect bar(view.rows()[0]->width() - 10 - 11 - 12 - VolumeRow::kBarWidth, view.rows()[0]->height() / 2,
                    VolumeRow::kBarWidth, 1);
    // At 95 % the fill covers 38 of the 40 pixels, so a point 10 pixels in lies well inside it.
    EXPECT_EQ(image.pixelColor(bar.left() + 10, bar.top()).red(), 255) << "the fill of a card over 90 % is red";
}

TEST_F(CardkeepFirstStepsTest, EmptyStateAndScanning) {
    CardkeepEmptyStateView empty;
    savePng(&empty, "cardkeep-empty-state.png");
    const auto* subtitle = empty.findChild<QLabel*>(QStringLiteral("subtitle"));
    ASSERT_NE(subtitle, nullptr);
    // heightForWidth() gives the height the wrapped text needs at the label's present width; a
    // smaller height would hide its last lines.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << "its lines are cut off";

    CardkeepScanningView scanning("EOS_DIGITAL");
    QSignalSpy cancel(&scanning, &CardkeepScanningView::onCancel);
    scanning.resize(720, 560);
    scanning.show();
    EXPECT_FALSE(scanning.showsCounts());
    savePng(&scanning, "cardkeep-scanning-first.png");
    QTest::mouseClick(scanning.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancel.size(), 1) << "cancel works before the first report";

    // A first report of zeros still counts as a report, so the counts appear with 0 in them. The
    // folder line stays hidden because the folder name is empty.
    scanning.setProgress(ScanProgress{0, {}, 0, 0, 0});
    EXPECT_TRUE(scanning.showsCounts());
    EXPECT_FALSE(scanning.showsFolder());
    const QList<ScanCountBadge*> badges = scanning.findChildren<ScanCountBadge*>();
    ASSERT_EQ(badges.size(), 3);
    EXPECT_EQ(badges[0]->countText(), "0");

    // The three category counts add up to the total: 120 + 18 + 12 = 150. The folder name is 199
    // characters long, far more than fits on one line of the 720 pixel view.
    scanning.setProgress(ScanProgress{150, "A001_C003_" + QString("CLIP_FOLDER_OF_A_CINEMA_CAMERA_").repeated(6) + "END", 120, 18, 12});
    EXPECT_TRUE(scanning.showsFolder());
    EXPECT_EQ(scanning.findChild<QLabel*>("found")->text(), "150 files found");
    savePng(&scanning, "cardkeep-scanning-counts.png");
    auto* folder = scanning.findChild<QLabel*>("currentDirectory");
    // U+2026 is the ellipsis, so finding it in the text proves that the label shortened the name
    // instead of letting it widen the view.
    EXPECT_TRUE(folder->text().contains(QChar(0x2026))) << "cut in the middle";
    EXPECT_LE(folder->width(), scanning.width());
}

TEST_F(CardkeepFirstStepsTest, NewProjectFormKeepsItsValuesAcrossModes) {
    const QString rootA = makeFolder("Work");
    const QString rootB = makeFolder("Archive");
    // This folder lies inside the first root, so the name typed below is already taken there.
    makeFolder("Work/Shoot A");
    setRoots({rootA, rootB});
    // The view works on this object by reference, so it is declared first and outlives the view.
    CardkeepProjectChoice choice;
    CardkeepProjectSelectView view(*appState, &jobServer(), choice);
    QSignalSpy confirm(&view, &CardkeepProjectSelectView::onConfirm);
    view.resize(720, 560);
    view.show();
    EXPECT_TRUE(view.newButton()->isSelected());
    EXPECT_FALSE(view.existingButton()->isSelected());
    EXPECT_FALSE(view.confirmButton()->isEnabled());

    ASSERT_EQ(view.rootRows().size(), 2);
    QTest::keyClicks(view.nameField(), "Shoot A");
    EXPECT_FALSE(view.confirmButton()->isEnabled()) << "no location yet";
    QTest::mouseClick(view.rootRows()[0], Qt::LeftButton);
    // A valid name and a location together are enough, and the button reacts at once, without
    // waiting for the look at the disk.
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    EXPECT_TRUE(view.rootRows()[0]->isChosen());
    // Whether the folder exists is found out later than the click, hence the wait; the text is
    // compared only once there is a message.
    ASSERT_TRUE(waitFor([&] { return !view.nameMessage().isEmpty(); })) << "the existing folder is hinted";
    EXPECT_EQ(view.nameMessage(), uiText("cardkeep.project.name.exists"));
    savePng(&view, "cardkeep-project-new.png");

    // Mode switches keep name, location and selection.
    QTest::mouseClick(view.existingButton(), Qt::LeftButton);
    // The click changes the caller's choice at once, before anything is confirmed.
    EXPECT_FALSE(choice.isNewProject);
    EXPECT_FALSE(view.confirmButton()->isEnabled()) << "no folder chosen";
    QTest::mouseClick(view.newButton(), Qt::LeftButton);
    // The name is read from the field and the location from the choice, as each is kept in a
    // different place.
    EXPECT_EQ(view.nameField()->text(), "Shoot A");
    EXPECT_EQ(choice.selectedProjectRootPath, rootA);

    // A folder from the dialog that is no root: no row checked, confirm still enabled.
    QTest::mouseClick(view.browseButton(), Qt::LeftButton);
    // Answers the folder dialog that the click on browse asked for. The path given is neither of
    // the two roots.
    answerPanel(disk->path());
    EXPECT_FALSE(view.rootRows()[0]->isChosen());
    EXPECT_FALSE(view.rootRows()[1]->isChosen());
    EXPECT_TRUE(view.confirmButton()->isEnabled());

    // A name that would not be one folder.
    view.nameField()->clear();
    // The slash would make a folder b inside a folder a. The text alone shows that, so no wait is
    // needed before the checks.
    QTest::keyClicks(view.nameField(), "a/b");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    EXPECT_EQ(view.nameMessage(), uiText("cardkeep.project.name.error.slash"));
    view.nameField()->clear();
    QTest::keyClicks(view.nameField(), "New Film");
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    // A click on a disabled button emits nothing, so the one signal also proves that the corrected
    // name enabled it again.
    EXPECT_EQ(confirm.size(), 1);
}

// A new project folder is made on its root's disk: a name that disk cannot hold is refused where
// it is typed, with the reason, and taken on a root whose disk holds it.
TEST_F(CardkeepFirstStepsTest, AProjectNameTheRootsDiskCannotHoldIsRefusedWhereTyped) {
    ImageMount exfat(ImageMount::Format::exfat);
    // Mounting an image is not possible on each machine. The case is then skipped with the reason
    // instead of failing.
    if (exfat.path().isEmpty()) GTEST_SKIP() << exfat.unavailable().toStdString();
    const QString local = makeFolder("Work");
    setRoots({exfat.path(), local});
    CardkeepProjectChoice choice;
    CardkeepProjectSelectView view(*appState, &jobServer(), choice);
    view.resize(720, 560);
    view.show();
    ASSERT_EQ(view.rootRows().size(), 2);
    // Rows follow the order given to setRoots(), so index 0 is the exFAT root and index 1 the
    // local folder.
    QTest::mouseClick(view.rootRows()[0], Qt::LeftButton);
    QTest::keyClicks(view.nameField(), "Client: Spot");
    // The root's disk is asked on a worker.
    EXPECT_TRUE(waitFor([&] { return !view.confirmButton()->isEnabled(); }));
    // The message is filled with the kind of disk and the first offending character, here the
    // colon in "Client: Spot".
    EXPECT_EQ(view.nameMessage(), uiFormat("cardkeep.name.error.disk_character %@ %@", {"exFAT", ":"}));
    savePng(&view, "cardkeep-project-name-refused-by-disk.png");
    view.nameField()->clear();
    QTest::keyClicks(view.nameField(), "Con.2024");
    EXPECT_TRUE(waitFor([&] { return !view.confirmButton()->isEnabled(); }));
    // Windows reserves device names whatever their case and whatever follows the dot, so
    // "Con.2024" is refused and the message names just "Con".
    EXPECT_EQ(view.nameMessage(), uiFormat("cardkeep.name.error.disk_device_name %@ %@", {"exFAT", "Con"}));
    savePng(&view, "cardkeep-project-name-device-name.png");

    // The name field still holds "Con.2024". Choosing another root must have the same name judged
    // again for that root's disk, which accepts it.
    QTest::mouseClick(view.rootRows()[1], Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return view.confirmButton()->isEnabled(); }));
    EXPECT_TRUE(view.nameMessage().isEmpty()) << view.nameMessage().toStdString();
}

// With one project root there is nothing to choose: it is the location, and Continue waits only
// for a name. What Continue still waits for is said under it.
TEST_F(CardkeepFirstStepsTest, TheOnlyProjectRootIsTheLocationAndContinueSaysWhatItWaitsFor) {
    const QString root = makeFolder("Work");
    setRoots({root});
    CardkeepProjectChoice choice;
    CardkeepProjectSelectView view(*appState, &jobServer(), choice);
    view.resize(720, 560);
    view.show();
    // Read before any click: the view fills in the location while it is being set up.
    EXPECT_EQ(choice.selectedProjectRootPath, root);
    ASSERT_EQ(view.rootRows().size(), 1);
    EXPECT_TRUE(view.rootRows()[0]->isChosen());
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    EXPECT_EQ(view.confirmHint(), uiText("cardkeep.project.hint.name"));
    savePng(&view, "cardkeep-project-one-root.png");
    QTest::keyClicks(view.nameField(), "Wedding Jansen");
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    EXPECT_TRUE(view.confirmHint().isEmpty());
    QTest::mouseClick(view.existingButton(), Qt::LeftButton);
    // In this mode a new name does not count, so the typed one no longer satisfies Continue and
    // the hint asks for an existing folder.
    EXPECT_EQ(view.confirmHint(), uiText("cardkeep.project.hint.existing"));

    // Two roots: the user chooses; a choice made already is never replaced.
    const QString archive = makeFolder("Archive");
    // A fresh choice is needed here, since the first one already holds a location and would hide
    // whether the view picks one itself.
    CardkeepProjectChoice two;
    setRoots({root, archive});
    CardkeepProjectSelectView twoRoots(*appState, &jobServer(), two);
    EXPECT_FALSE(two.selectedProjectRootPath.has_value());
    QTest::keyClicks(twoRoots.nameField(), "Wedding Jansen");
    // With the name typed, the location is the one thing left to ask for.
    EXPECT_EQ(twoRoots.confirmHint(), uiText("cardkeep.project.hint.location"));
    CardkeepProjectChoice chosen;
    // This path is not among the roots. With a single root the view would otherwise fill that root
    // in, so the check shows that an earlier choice wins.
    chosen.selectedProjectRootPath = disk->path();
    setRoots({root});
    CardkeepProjectSelectView keeps(*appState, &jobServer(), chosen);
    EXPECT_EQ(chosen.selectedProjectRootPath, disk->path());
}

class FrenchCardkeepFirstStepsTest : public CardkeepViewsFixture {
protected:
    // Runs the fixture in French, so that the longer translated texts appear in the saved picture.
    const char* language() const override { return "fr"; }
};

// A folder chosen with "Choose a folder..." is shown where the location is chosen: a row of its own
// below the roots, checked; a root chosen after it leaves it offered, and it can be chosen again.
TEST_F(FrenchCardkeepFirstStepsTest, AFolderChosenInTheDialogIsShownAsTheLocation) {
    // Localization::shared() is one object for the whole process. If an earlier test has settled
    // it on another language, the case stops here.
    ASSERT_EQ(Localization::shared().language(), "fr") << "run this case in a process of its own";
    const QString root = makeFolder("Travail");
    const QString picked = makeFolder("Clients/Jansen");
    setRoots({root});
    CardkeepProjectChoice choice;
    CardkeepProjectSelectView view(*appState, &jobServer(), choice);
    view.resize(720, 560);
    view.show();
    QTest::keyClicks(view.nameField(), "Mariage Jansen");
    ASSERT_EQ(view.rootRows().size(), 1);
    EXPECT_TRUE(view.rootRows()[0]->isChosen()) << "the only root is the location";
    EXPECT_EQ(view.pickedFolderRow(), nullptr);

    QTest::mouseClick(view.browseButton(), Qt::LeftButton);
    answerPanel(picked);
    QApplication::processEvents();  // a row added to a shown form shows on the next turn
    ProjectRootRow* row = view.pickedFolderRow();
    ASSERT_NE(row, nullptr) << "the chosen folder is not shown";
    EXPECT_TRUE(row->isVisible());
    // The row carries the full path that was picked, which is also what the choice must hold
    // below.
    EXPECT_EQ(row->root(), picked);
    EXPECT_TRUE(row->isChosen());
    EXPECT_FALSE(view.rootRows()[0]->isChosen());
    EXPECT_EQ(choice.selectedProjectRootPath, picked);
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    savePng(&view, "cardkeep-project-chosen-folder-fr.png");

    QTest::mouseClick(view.rootRows()[0], Qt::LeftButton);
    EXPECT_EQ(choice.selectedProjectRootPath, root);
    // The same row object must remain, merely unchecked; it is clicked again below through the old
    // pointer.
    ASSERT_EQ(view.pickedFolderRow(), row) << "still offered";
    EXPECT_FALSE(row->isChosen());
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(choice.selectedProjectRootPath, picked);
    EXPECT_TRUE(row->isChosen());

    // Without any root it is the one location shown.
    setRoots({});
    QApplication::processEvents();
    EXPECT_TRUE(view.rootRows().isEmpty());
    ASSERT_NE(view.pickedFolderRow(), nullptr);
    EXPECT_TRUE(view.pickedFolderRow()->isVisible());
    EXPECT_TRUE(view.pickedFolderRow()->isChosen());
}

}  // namespace
}  // namespace kestrune::test
