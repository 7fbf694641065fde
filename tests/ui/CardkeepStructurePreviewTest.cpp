/*
 * Feeds planned folder trees and copy totals to the preview step and checks what the user sees:
 * counts, sizes, boxes, button texts and the folder tree itself. In most tests the totals are
 * written by hand, so the expected numbers follow from plain arithmetic; one test takes them from
 * a real plan instead, to show that plan, summary and tree agree. The skip choice lives in the
 * test as a bool that the view both reads and writes, so it has to outlive the view. Geometry and
 * visibility are read only after the view has been shown and, where the layout matters, after
 * pending events have run.
 */
#include "cardkeep/CardkeepStructureBuilder.h"
#include "ui/cardkeep/CardkeepFolderTreeView.h"
#include "ui/cardkeep/CardkeepStructurePreviewView.h"
#include "ui/cardkeep/CardkeepWindowController.h"

#include "core/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/common/Text.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// Gives a folder its own files only, at 1,000,000 bytes each, so 4 files make 4,000,000 bytes.
// Files of child folders are not added in here: summing a subtree is left to the code under test.
// The name fills both text fields.
CardkeepTargetFolder folder(const QString& name, qint64 files, QList<CardkeepTargetFolder> children = {}) {
    return {QUuid::createUuid(), name, name, files, files * 1'000'000, std::move(children)};
}

// Shoot A / 02_Footage / (Video / (Drone 4, Interviews 3), Photo 2), 03_Audio 1, 04_Graphics (empty)
CardkeepTargetFolder plannedTree() {
    // The files add up to 4 + 3 + 2 + 1 = 10, the total most of the hand-written totals use.
    // 04_Graphics stays in as the folder without files.
    return folder("Shoot A", 0,
                  {folder("02_Footage", 0,
                          {folder("Video", 0, {folder("Drone", 4), folder("Interviews", 3)}), folder("Photo", 2)}),
                   folder("03_Audio", 1), folder("04_Graphics", 0)});
}

// Every count the step shows is what the copy writes with the skip choice as it stands: files
// already in place are never written again, so they are not "to offload" either way.
TEST(CardkeepStructurePreviewTest, CountsWhatWillBeCopied) {
    struct Case {
        const char* what;
        // Files in place are also counted as duplicates, so inPlace must not exceed duplicates.
        // The expected toCopy is files minus duplicates when skipping, and files minus inPlace
        // when not: 10 files with 3 duplicates, 2 of them in place, give 7 or 8.
        qint64 files, duplicates, inPlace;
        bool skip;
        qint64 toCopy;
        bool box, copyRow, counted;  // counted: the button names the count
        bool enabled;                // files in place are checked again when not skipped
    };
    const QString start = uiText("cardkeep.preview.start_copy");
    const auto copy = [](qint64 n) { return uiPlural("cardkeep.preview.files_to_copy", n); };
    // Two rows have nothing to copy and differ only in the button. With 5 of 5 in place and skip
    // on there is no work left, so it is off; with skip off the same 5 files are checked again, so
    // it stays on although toCopy is 0.
    const QList<Case> cases{
        {"a new card", 10, 0, 0, true, 10, false, false, false, true},
        {"three twins elsewhere, copied", 10, 3, 0, false, 10, true, false, false, true},
        {"three twins elsewhere, skipped", 10, 3, 0, true, 7, true, true, true, true},
        {"two in place, one twin, copied", 10, 3, 2, false, 8, true, false, false, true},
        {"every file a twin, skipped", 10, 10, 0, true, 0, true, true, true, false},
        {"the same card again, skipped", 5, 5, 5, true, 0, true, true, true, false},
        {"the same card again, checked again", 5, 5, 5, false, 0, true, false, false, true},
        {"an empty plan", 0, 0, 0, false, 0, false, false, false, false},
    };
    // One tree serves all cases, even those with 5 files or none: the numbers checked in the loop
    // come from the totals, not from the tree.
    const CardkeepTargetFolder tree = plannedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A writable copy for each case, declared before the view so that it is still alive when
        // the view is destroyed.
        bool skip = c.skip;
        int starts = 0;
        CardkeepStructurePreviewView::Totals totals{c.files, c.files * 1'000'000, c.duplicates, c.duplicates * 1'000'000};
        totals.inPlaceCount = c.inPlace;
        totals.inPlaceSize = c.inPlace * 1'000'000;
        CardkeepStructurePreviewView view(tree, totals, skip, [&] { ++starts; }, [] {});
        view.resize(CardkeepWindowController::kWidth, CardkeepWindowController::kHeight);
        // A child widget reports itself visible only once its window is shown, so the visibility
        // checks below depend on this call.
        view.show();
        EXPECT_EQ(view.filesToCopy(), c.toCopy);
        EXPECT_EQ(view.bytesToCopy(), c.toCopy * 1'000'000);
        EXPECT_EQ(view.summaryCountLabel()->text(), uiPlural("cardkeep.preview.summary", c.toCopy));
        EXPECT_EQ(view.summarySizeLabel()->text(), Localization::shared().byteCount(c.toCopy * 1'000'000));
        // The box may be absent or merely hidden, and both count as not shown. The null test has
        // to come first.
        EXPECT_EQ(view.duplicateBox() != nullptr && view.duplicateBox()->isVisible(), c.box);
        EXPECT_EQ(view.copyCountRow() != nullptr && view.copyCountRow()->isVisible(), c.copyRow);
        EXPECT_EQ(view.startButton()->text(), c.counted ? copy(c.toCopy) : start);
        EXPECT_EQ(view.startButton()->isEnabled(), c.enabled);
        if (c.copyRow) {
            EXPECT_EQ(view.copyCountLabel()->text(), copy(c.toCopy));
            EXPECT_EQ(view.copySizeLabel()->text(), Localization::shared().byteCount(c.toCopy * 1'000'000));
        }
        // Picks a single row of the table for the picture, the one with three twins skipped; the
        // other rows would overwrite the same file.
        if (c.files == 10 && c.duplicates == 3 && c.skip)
            EXPECT_TRUE(view.grab().save(screensFolder() + "/cardkeep-structure-preview-skip.png"));
        if (c.files == 0) EXPECT_TRUE(view.grab().save(screensFolder() + "/cardkeep-structure-preview-empty.png"));
        // click() does nothing on a disabled button, so the counter also proves that a disabled
        // button cannot start the copy.
        view.startButton()->click();
        EXPECT_EQ(starts, c.enabled ? 1 : 0);
    }

    // The switch writes the wizard's choice and every count follows it at once.
    bool skip = false;
    // Ten files, three duplicates, one of those in place: 10 - 1 = 9 to copy with skip off, 10 - 3
    // = 7 once it is on. All three numbers differ, so a count that ignores the switch is noticed.
    CardkeepStructurePreviewView::Totals totals{10, 10'000'000, 3, 3'000'000};
    totals.inPlaceCount = 1;
    totals.inPlaceSize = 1'000'000;
    CardkeepStructurePreviewView view(tree, totals, skip, [] {}, [] {});
    view.show();
    EXPECT_EQ(view.summaryCountLabel()->text(), uiPlural("cardkeep.preview.summary", 9));
    // No events are processed between this click and the checks, so the view has to update within
    // the click itself, and the local bool has to change with it.
    view.skipSwitch()->click();
    EXPECT_TRUE(skip);
    EXPECT_TRUE(view.copyCountRow()->isVisible());
    EXPECT_EQ(view.summaryCountLabel()->text(), uiPlural("cardkeep.preview.summary", 7));
    EXPECT_EQ(view.startButton()->text(), uiPlural("cardkeep.preview.files_to_copy", 7));
}

// Describes a file without creating one on disk. The category follows from the text after the last
// dot, compared in upper case only: WAV is audio, JPG is photo, and everything else becomes video,
// including "wav".
CardkeepSourceFile sourceFile(const QString& name, qint64 size) {
    CardkeepSourceFile f;
    f.id = QUuid::createUuid();
    f.fileName = name;
    f.fileExtension = name.section('.', -1);
    f.relativePath = "/media/CARD/" + name;
    f.category = f.fileExtension == "WAV" ? CardkeepFileCategory::audio
                 : f.fileExtension == "JPG" ? CardkeepFileCategory::photo
                                            : CardkeepFileCategory::video;
    f.fileSize = size;
    return f;
}

// Runs the real chain: scan and card settings go to the builder, its mappings to the decider, and
// both to totalsOf. Of five files, two are assigned to a bin whose name contains a slash, which
// leaves three to copy.
TEST(CardkeepStructurePreviewTest, FilesWithARefusedFolderAreNamedAndLeftOutOfTheCount) {
    // A bin name from a stored project file that the planner refuses.
    CardkeepScanResult scan;
    for (const QString name : {"C0001.MP4", "C0002.MP4", "C0003.MP4", "ZOOM0001.WAV", "IMG_0001.JPG"})
        scan.files.append(sourceFile(name, 1'000'000));
    CardkeepProjectConfig project = CardkeepProjectConfig::defaultValue();
    project.projectName = "Shoot A";
    CardkeepCardConfig card;
    card.shootDays = {{QUuid::createUuid(), 1, std::nullopt, std::nullopt}};
    card.videoBins = {{QUuid::createUuid(), "Cam A/B"}, {QUuid::createUuid(), "Drone"}};
    // The map is keyed by file id, so it relies on the order of the names above: the first two
    // clips go to the refused bin and the third to Drone. The WAV and the JPG have no entry and
    // still count.
    card.fileSubfolderMap = {{scan.files[0].id, "Cam A/B"}, {scan.files[1].id, "Cam A/B"}, {scan.files[2].id, "Drone"}};
    auto plan = CardkeepStructureBuilder::shared().buildStructure("/projects/Shoot A", scan, project, card,
                                                                  FolderStructurePreset::standard, std::nullopt);
    const auto totals = CardkeepStructurePreviewView::totalsOf(
        plan.mappings, CardkeepCopyDecider::decideRunBothWays(plan.mappings, true));
    EXPECT_EQ(totals.totalFiles, 3);
    EXPECT_EQ(totals.totalSize, 3'000'000);
    EXPECT_EQ(totals.refusedCount, 2);
    // Both refused files share one folder name, so the name is reported once while refusedCount is
    // 2. This is an ASSERT because the next line reads element 0.
    ASSERT_EQ(totals.refusals.size(), 1);
    EXPECT_EQ(totals.refusals[0].input, "Cam A/B");
    EXPECT_EQ(totals.duplicateCount, 0);
    EXPECT_EQ(plan.tree.totalFileCount(), totals.totalFiles) << "the tree and the summary agree";

    bool skip = false;
    CardkeepStructurePreviewView view(plan.tree, totals, skip, [] {}, [] {});
    view.resize(CardkeepWindowController::kWidth, CardkeepWindowController::kHeight);
    view.show();
    ASSERT_NE(view.refusedBox(), nullptr);
    EXPECT_TRUE(view.refusedBox()->isVisible());
    // Gathers the text of every label below the view, so the checks hold wherever in the layout a
    // message is placed. The placeholders such as %lld belong to the lookup keys and must stay in
    // them.
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(uiPlural("cardkeep.preview.summary", 3)));
    EXPECT_TRUE(texts.contains(uiPlural("cardkeep.preview.refused %lld", 2)));
    EXPECT_TRUE(texts.contains(uiFormat("cardkeep.preview.refused_name %@ %@",
                                        {"Cam A/B", uiText("cardkeep.project.name.error.slash")})));
    // The footage folder's own row holds Video and Photo; every row counts what lands in it.
    CardkeepFolderTreeView* tree = view.tree();
    // The model has the project folder as its single starting point here, and the footage folder
    // is its first child.
    const QModelIndex root = tree->model()->index(0, 0);
    const QModelIndex footage = tree->model()->index(0, 0, root);
    EXPECT_EQ(footage.data().toString(), "02_Footage");
    EXPECT_EQ(tree->model()->index(0, 0, footage).data().toString(), "Video");
    EXPECT_EQ(tree->model()->index(1, 0, footage).data().toString(), "Photo");
    // Drone, audio and photo hold one file each, which makes 3 at the root. The two refused clips
    // must not be counted in any row above them.
    EXPECT_EQ(root.data(CardkeepFolderTreeView::countRole).toLongLong(), 3);
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(screensFolder() + "/cardkeep-structure-preview-footage-row.png"));
}

// Nothing of the step runs past its right edge or is cut short: each text lies inside the step,
// and a text that wraps is as tall as its lines.
void expectEverythingFits(const QWidget& view) {
    // Goes through all descendants, not just direct children, but measures only visible labels and
    // buttons. Hidden widgets are passed over because their geometry need not be up to date.
    for (const QWidget* child : view.findChildren<QWidget*>()) {
        if (!child->isVisible() || !(qobject_cast<const QLabel*>(child) || qobject_cast<const QAbstractButton*>(child)))
            continue;
        // A child's position is relative to its own parent. mapTo turns it into the step's
        // coordinates, without which a deeply nested text would seem to lie further left than it
        // does.
        const QRect placed(child->mapTo(&view, QPoint(0, 0)), child->size());
        const QString what = qobject_cast<const QLabel*>(child) ? qobject_cast<const QLabel*>(child)->text()
                                                                 : qobject_cast<const QAbstractButton*>(child)->text();
        // QRect::right() is left + width - 1, so the last column of a 500 px wide view is 499 and
        // a child ending there still fits.
        EXPECT_LE(placed.right(), view.width() - 1) << what.toStdString();
        // heightForWidth gives the height the wrapped text needs at the width the label really
        // got. A smaller height means that lines are cut off.
        if (auto* label = qobject_cast<const QLabel*>(child); label && label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
        // A button does not wrap its text, so less width than its size hint means a shortened
        // caption.
        if (auto* button = qobject_cast<const QAbstractButton*>(child))
            EXPECT_GE(button->width(), button->sizeHint().width()) << what.toStdString();
    }
}

// The same card again after more shooting, in the interface language, at the card
// window's real widths: its smallest and the one it opens with. The clips already there, and a
// person's folder the disk refuses, each have their box; every heading wraps inside the window
// (a layout warning of Qt fails the test).
void expectASecondOffloadsPreviewIn(const char* language) {
    // The language has to be stored before the shared Localization is used. If that already holds
    // another language, the assertion leaves this helper before a view is built, since measuring
    // texts of the wrong language would prove nothing.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language)});
    ASSERT_EQ(Localization::shared().language(), language) << "run this case in a process of its own";
    // Eight of the tree's ten files are in place already.
    CardkeepStructurePreviewView::Totals totals{10, 10'000'000'000, 8, 8'000'000'000};
    totals.inPlaceCount = 8;
    totals.inPlaceSize = 8'000'000'000;
    totals.refusedCount = 2;
    // The space at the end of the first name is part of the case and must survive editing. The
    // second refusal carries its offending character in a field of its own.
    totals.refusals = {{PathCheckError::Kind::diskTrailing, "03_Audio/Dan ", {}, FileSystemKind::ntfs},
                       {PathCheckError::Kind::diskCharacter, "03_Audio/Anna: Lav", ":", FileSystemKind::ntfs}};
    for (const bool skip : {true, false}) {
        bool skipping = skip;
        CardkeepStructurePreviewView view(plannedTree(), totals, skipping, [] {}, [] {});
        ASSERT_NE(view.duplicateBox(), nullptr);
        ASSERT_NE(view.refusedBox(), nullptr);
        EXPECT_EQ(view.summaryCountLabel()->text(), uiPlural("cardkeep.preview.summary", 2)) << "the two new files";
        // The same view goes from the smallest size to the larger one, so texts wrapped for the
        // narrow width have to be laid out again.
        for (const QSize size : {QSize(CardkeepWindowController::kMinimumWidth, CardkeepWindowController::kMinimumHeight),
                                 QSize(CardkeepWindowController::kWidth, CardkeepWindowController::kHeight)}) {
            SCOPED_TRACE(QString("%1 px, skip %2").arg(size.width()).arg(skip).toStdString());
            view.resize(size);
            view.show();
            // Resizing and showing post layout work to the event queue. Without this the geometry
            // read below could still belong to the previous size.
            QApplication::processEvents();
            // A larger minimum hint would keep the window from shrinking to the minimum it
            // promises.
            EXPECT_LE(view.minimumSizeHint().width(), CardkeepWindowController::kMinimumWidth);
            EXPECT_TRUE(view.duplicateBox()->isVisible());
            EXPECT_TRUE(view.refusedBox()->isVisible());
            expectEverythingFits(view);
            // One picture for each language and width; both are in the file name so that runs do
            // not overwrite each other.
            if (skip)
                EXPECT_TRUE(view.grab().save(screensFolder() + QStringLiteral("/cardkeep-structure-preview-again-%1-%2.png")
                                                                   .arg(language)
                                                                   .arg(size.width())));
        }
    }
}

// One test for each language instead of a loop, so that each can run in its own process, as the
// helper requires.
TEST(CardkeepStructurePreviewTest, ASecondOffloadInEnglish) { expectASecondOffloadsPreviewIn("en"); }
TEST(CardkeepStructurePreviewTest, ASecondOffloadInDutch) { expectASecondOffloadsPreviewIn("nl"); }
TEST(CardkeepStructurePreviewTest, ASecondOffloadInGerman) { expectASecondOffloadsPreviewIn("de"); }
TEST(CardkeepStructurePreviewTest, ASecondOffloadInFrench) { expectASecondOffloadsPreviewIn("fr"); }
TEST(CardkeepStructurePreviewTest, ASecondOffloadInSpanish) { expectASecondOffloadsPreviewIn("es"); }

TEST(CardkeepStructurePreviewTest, TreeOpensFullyAndReopensFoldersOpen) {
    const CardkeepTargetFolder tree = plannedTree();
    CardkeepFolderTreeView view(tree);
    view.resize(500, 300);
    view.show();
    // All folders are open from the start: Shoot A, 02_Footage, Video, Drone, Interviews, Photo,
    // 03_Audio and 04_Graphics.
    EXPECT_EQ(view.visibleRowCount(), 8);
    const QModelIndex root = view.model()->index(0, 0);
    const QModelIndex footage = view.model()->index(0, 0, root);
    const QModelIndex video = view.model()->index(0, 0, footage);
    const QModelIndex drone = view.model()->index(0, 0, video);
    // Depth counts from 0 at the root: Shoot A 0, 02_Footage 1, Video 2, Drone 3.
    EXPECT_EQ(CardkeepFolderTreeView::depthOf(drone), 3);
    // 4 + 3 in Video's children plus 2 in Photo; 02_Footage and Video hold no files of their own.
    EXPECT_EQ(footage.data(CardkeepFolderTreeView::countRole).toLongLong(), 9) << "a parent sums its subtree";
    EXPECT_EQ(view.model()->index(2, 0, root).data(CardkeepFolderTreeView::countRole).toLongLong(), 0);

    // Only the chevron reacts; collapsing and reopening shows the children open again.
    view.collapse(video);
    // A click on the row to the right of its middle, away from the chevron, must leave the folder
    // open.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(footage).center() + QPoint(100, 0));
    EXPECT_TRUE(view.isExpanded(footage));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.chevronRect(footage).center());
    EXPECT_FALSE(view.isExpanded(footage));
    // Left are Shoot A, 02_Footage, 03_Audio and 04_Graphics.
    EXPECT_EQ(view.visibleRowCount(), 4);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.chevronRect(footage).center());
    EXPECT_TRUE(view.isExpanded(footage));
    // Video was closed before its parent was, yet comes back open. Had it kept its old state, the
    // count below would be 6, without Drone and Interviews.
    EXPECT_TRUE(view.isExpanded(video));
    EXPECT_EQ(view.visibleRowCount(), 8);
}

}  // namespace
}  // namespace kestrune::test
