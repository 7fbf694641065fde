/*
 * Checks how tags are laid out and edited, from plain arithmetic up to the shown widget. The flow
 * calculation is tested first with sizes worked out by hand, and the last test uses that same
 * calculation to predict where real chips sit. The tag view edits the string list handed to it, so
 * the tests read their own list after each action and compare it with the chips. That list has to
 * outlive the view, and after a change from outside refresh() brings the view up to date.
 */
#include "ui/cardkeep/TagInputView.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/TagChip.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

using FlowArrangement = FlowLayout::Arrangement;

TEST(FlowLayoutTest, CalculatesRowsAsItsRulesSay) {
    const int h = 22;
    // The second item ends at 84 + 80 = 164, within 170. The third would end at 168 + 80 = 248, so
    // it starts a new row at y 22 + 4 = 26. The width is 2 * (80 + 4) = 168.
    const FlowArrangement three = FlowLayout::calculateLayout(170, {{80, h}, {80, h}, {80, h}}, 4);
    EXPECT_EQ(three.positions, (QList<QPoint>{{0, 0}, {84, 0}, {0, h + 4}}));
    EXPECT_EQ(three.size, QSize(168, 2 * h + 4));

    // The spacing after the last item of the widest row counts.
    EXPECT_EQ(FlowLayout::calculateLayout(500, {{50, h}, {60, h}}, 4).size.width(), 118);

    // With no width at all every item still gets a row of its own, at y 0, 26 and 26 + 30 + 4 =
    // 60.
    const FlowArrangement column = FlowLayout::calculateLayout(0, {{50, h}, {60, 30}, {40, h}}, 4);
    EXPECT_EQ(column.positions, (QList<QPoint>{{0, 0}, {0, h + 4}, {0, h + 4 + 30 + 4}}));

    // An item wider than the row is placed without an empty row above it, and the next one goes
    // below it even though it is narrow.
    const FlowArrangement wide = FlowLayout::calculateLayout(170, {{200, h}, {30, h}}, 4);
    EXPECT_EQ(wide.positions, (QList<QPoint>{{0, 0}, {0, h + 4}})) << "a wide item stands alone at x 0";

    EXPECT_EQ(FlowLayout::calculateLayout(170, {}, 4).size, QSize(0, 0));

    // Items of one row line up at their tops; the row is as high as its tallest item.
    const FlowArrangement mixed = FlowLayout::calculateLayout(100, {{40, 10}, {40, 30}, {40, 10}}, 4);
    // Two items end at 84, within 100; a third would end at 128. The new row starts below the
    // tallest item, at 30 + 4 = 34, not below the last one.
    EXPECT_EQ(mixed.positions, (QList<QPoint>{{0, 0}, {44, 0}, {0, 34}}));
}

class TagInputViewTest : public ::testing::Test {
protected:
    std::unique_ptr<TagInputView> field(QStringList& tags) {
        auto view = std::make_unique<TagInputView>("Persons on audio", "Add a name", tags);
        // Counts signals, not tags, so a test can tell one change from several.
        QObject::connect(view.get(), &TagInputView::tagsChanged, [this] { ++changes; });
        return view;
    }
    static QStringList chipTexts(const TagInputView& view) {
        QStringList texts;
        for (TagChip* chip : view.chips()) texts << chip->text();
        return texts;
    }
    int changes = 0;
};

TEST_F(TagInputViewTest, CommitsTypedPastedAndCommaSeparatedTexts) {
    enum class Action { returnKey, typed, pasted };
    struct Case {
        QStringList before;
        QString text;
        Action action;
        QStringList after;
    };
    // A typed comma commits without Return. Pasted text is split at commas, and blank or repeated
    // parts are dropped: "a, ,b,,a" gives "a" and "b". Comparison is case-sensitive, and trimming
    // takes tabs and non-breaking spaces as well.
    const QList<Case> cases{
        {{}, "   ", Action::returnKey, {}},
        {{"Anna"}, "Anna", Action::returnKey, {"Anna"}},
        {{"Anna"}, "anna", Action::returnKey, {"Anna", "anna"}},
        {{}, "Anna,", Action::typed, {"Anna"}},
        {{}, ",", Action::pasted, {}},
        {{}, "a, ,b,,a", Action::pasted, {"a", "b"}},
        {{}, "\tBen\u00a0", Action::returnKey, {"Ben"}},
        {{}, "Ben\n", Action::returnKey, {"Ben\n"}},  // line breaks are not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList tags = c.before;
        auto view = field(tags);
        view->show();
        switch (c.action) {
        case Action::returnKey:
            view->field()->setText(c.text);
            QTest::keyClick(view->field(), Qt::Key_Return);
            break;
        case Action::typed: QTest::keyClicks(view->field(), c.text); break;
        case Action::pasted:
            QApplication::clipboard()->setText(c.text);
            view->field()->paste();
            break;
        }
        EXPECT_EQ(tags, c.after);
        // The field empties even when nothing was added, as with blanks or a second "Anna".
        EXPECT_EQ(view->field()->text(), "");
        EXPECT_EQ(chipTexts(*view), c.after);
    }
}

TEST_F(TagInputViewTest, AddButtonShowsForAnyTypedCharacter) {
    QStringList tags;
    auto view = field(tags);
    view->show();
    EXPECT_FALSE(view->addButton()->isVisible());
    // A single blank is enough, although it could not become a tag: visibility follows the
    // untrimmed text.
    QTest::keyClick(view->field(), Qt::Key_Space);
    EXPECT_TRUE(view->addButton()->isVisible());
    view->field()->setText("Ben");
    view->addButton()->click();
    EXPECT_EQ(tags, QStringList{"Ben"});
    EXPECT_FALSE(view->addButton()->isVisible());
    EXPECT_EQ(changes, 1);
}

TEST_F(TagInputViewTest, RemovingAChipRemovesEveryEqualEntryAndKeepsTheField) {
    QStringList tags{"a", "b", "c", "b"};
    auto view = field(tags);
    view->show();
    EXPECT_FALSE(view->chipArea()->isHidden());
    view->field()->setText("typing");
    // Index 1 is the first "b"; the one at index 3 goes too, and both removals together send one
    // signal.
    view->chips()[1]->removeButton()->click();
    EXPECT_EQ(tags, (QStringList{"a", "c"}));
    EXPECT_EQ(view->field()->text(), "typing");
    EXPECT_EQ(changes, 1);
    // The list has changed by the time the click returns, but the chips may follow later, so they
    // are awaited.
    ASSERT_TRUE(waitFor([&] { return chipTexts(*view) == QStringList{"a", "c"}; }));

    tags.clear();
    view->refresh();
    EXPECT_TRUE(view->chipArea()->isHidden()) << "no chip area without tags";
}

TEST_F(TagInputViewTest, ChipsSitWhereTheFlowPutsThem) {
    QStringList tags{"Anna", "Ben", "Interviews", "Chris de Vries", "B-roll", "Wildlife"};
    auto view = field(tags);
    view->resize(300, view->heightForWidth(300));
    view->show();
    ASSERT_TRUE(waitFor([&] { return view->chips().size() == 6 && view->chips().last()->isVisible(); }));
    QApplication::processEvents();

    QList<QSize> sizes;
    for (TagChip* chip : view->chips()) sizes << chip->sizeHint();
    // The spacing of 4 has to match the one the view's own layout uses, or the predicted positions
    // drift apart from the second chip on.
    const FlowArrangement expected = FlowLayout::calculateLayout(view->chipArea()->width(), sizes, 4);
    // Guards the comparison below: if all six chips fitted in one row, wrapping would go untested.
    ASSERT_GT(expected.size.height(), sizes[0].height()) << "six chips wrap at 300 px";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(view->chips()[i]->pos(), expected.positions[i]) << i;
    EXPECT_EQ(view->chipArea()->height(), view->chipLayout()->heightForWidth(300));
    view->field()->setText("Dan");
    EXPECT_TRUE(view->grab().save(screensFolder() + "/cardkeep-tag-field.png"));
}

}  // namespace
}  // namespace kestrune::test
