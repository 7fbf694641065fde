#include "ui/cardkeep/CardkeepFolderTreeView.h"
#include "ui/cardkeep/CardkeepStructurePreviewView.h"

#include "core/Localization.h"
#include "ui/common/Text.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

CardkeepTargetFolder folder(const QString& name, qint64 files, QList<CardkeepTargetFolder> children = {}) {
    return {QUuid::createUuid(), name, name, files, files * 1'000'000, std::move(children)};
}

// Shoot A / 02_Footage / (Video / (Drone 4, Interviews 3), Photo 2), 03_Audio 1, 04_Graphics (empty)
CardkeepTargetFolder plannedTree() {
    return folder("Shoot A", 0,
                  {folder("02_Footage", 0,
                          {folder("Video", 0, {folder("Drone", 4), folder("Interviews", 3)}), folder("Photo", 2)}),
                   folder("03_Audio", 1), folder("04_Graphics", 0)});
}

TEST(CardkeepStructurePreviewTest, CountsWhatWillBeCopied) {
    struct Case {
        qint64 files, duplicates;
        bool skip;
        bool box, copyRow;
        QString button;
        bool enabled;
    };
    const QString start = uiText("cardkeep.preview.start_copy");
    const auto copy = [](int n) { return uiPlural("cardkeep.preview.files_to_copy", n); };
    const QList<Case> cases{
        {10, 0, true, false, false, start, true},  {10, 3, false, true, false, start, true},
        {10, 3, true, true, true, copy(7), true},  {10, 10, true, true, true, copy(0), false},
        {0, 0, false, false, false, start, false},
    };
    const CardkeepTargetFolder tree = plannedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1/%2 skip %3").arg(c.files).arg(c.duplicates).arg(c.skip).toStdString());
        bool skip = c.skip;
        int starts = 0;
        const CardkeepStructurePreviewView::Totals totals{c.files, c.files * 1'000'000, c.duplicates, c.duplicates * 1'000'000};
        CardkeepStructurePreviewView view(tree, totals, skip, [&] { ++starts; }, [] {});
        view.resize(560, 640);
        view.show();
        EXPECT_EQ(view.duplicateBox() != nullptr && view.duplicateBox()->isVisible(), c.box);
        EXPECT_EQ(view.copyCountRow() != nullptr && view.copyCountRow()->isVisible(), c.copyRow);
        EXPECT_EQ(view.startButton()->text(), c.button);
        EXPECT_EQ(view.startButton()->isEnabled(), c.enabled);
        if (c.copyRow) {
            EXPECT_EQ(view.copyCountLabel()->text(), copy(int(c.files - c.duplicates)));
            EXPECT_EQ(view.copySizeLabel()->text(),
                      Localization::shared().byteCount((c.files - c.duplicates) * 1'000'000));
        }
        if (c.files == 10 && c.duplicates == 3 && c.skip)
            EXPECT_TRUE(view.grab().save(screensFolder() + "/cardkeep-structure-preview-skip.png"));
        if (c.files == 0) EXPECT_TRUE(view.grab().save(screensFolder() + "/cardkeep-structure-preview-empty.png"));
        view.startButton()->click();
        EXPECT_EQ(starts, c.enabled ? 1 : 0);
    }

    // The switch writes the wizard's choice and redraws at once.
    bool skip = false;
    CardkeepStructurePreviewView view(tree, {10, 10'000'000, 3, 3'000'000}, skip, [] {}, [] {});
    view.show();
    view.skipSwitch()->click();
    EXPECT_TRUE(skip);
    EXPECT_TRUE(view.copyCountRow()->isVisible());
    EXPECT_EQ(view.startButton()->text(), uiPlural("cardkeep.preview.files_to_copy", 7));
}

TEST(CardkeepStructurePreviewTest, TreeOpensFullyAndReopensFoldersOpen) {
    const CardkeepTargetFolder tree = plannedTree();
    CardkeepFolderTreeView view(tree);
    view.resize(500, 300);
    view.show();
    EXPECT_EQ(view.visibleRowCount(), 8);
    const QModelIndex root = view.model()->index(0, 0);
    const QModelIndex footage = view.model()->index(0, 0, root);
    const QModelIndex video = view.model()->index(0, 0, footage);
    const QModelIndex drone = view.model()->index(0, 0, video);
    EXPECT_EQ(CardkeepFolderTreeView::depthOf(drone), 3);
    EXPECT_EQ(footage.data(CardkeepFolderTreeView::countRole).toLongLong(), 9) << "a parent sums its subtree";
    EXPECT_EQ(view.model()->index(2, 0, root).data(CardkeepFolderTreeView::countRole).toLongLong(), 0);

    // Only the chevron reacts; collapsing and reopening shows the children open again.
    view.collapse(video);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(footage).center() + QPoint(100, 0));
    EXPECT_TRUE(view.isExpanded(footage));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.chevronRect(footage).center());
    EXPECT_FALSE(view.isExpanded(footage));
    EXPECT_EQ(view.visibleRowCount(), 4);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.chevronRect(footage).center());
    EXPECT_TRUE(view.isExpanded(footage));
    EXPECT_TRUE(view.isExpanded(video));
    EXPECT_EQ(view.visibleRowCount(), 8);
}

}  // namespace
}  // namespace kestrune::test
