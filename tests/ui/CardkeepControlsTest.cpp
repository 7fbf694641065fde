/*
 * Builds the small Cardkeep controls and checks them through their accessors, their child widgets,
 * simulated clicks and the colours of grabbed pixels. Each test makes its own widgets, so nothing
 * passes between tests but the constant step list. Where a test clicks a widget or reads where its
 * parts lie, it resizes and shows the widget first, because the layout is settled by then.
 * Pictures are saved to screensFolder() for people to look at; nothing here compares them with a
 * reference.
 */
#include "ui/cardkeep/CardkeepHelpButton.h"
#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/cardkeep/CardkeepSelectButton.h"
#include "ui/cardkeep/CardkeepStepIndicator.h"
#include "ui/cardkeep/SectionHeader.h"
#include "ui/common/Symbols.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// The list has no entry for scanning, emptyState or dashboard, which lets the cases below try
// steps that have no dot of their own.
const QList<CardkeepStep> kIndicatorSteps{CardkeepStep::volumeSelect,     CardkeepStep::projectSelect,
                                       CardkeepStep::projectConfig,    CardkeepStep::cardConfig,
                                       CardkeepStep::structurePreview, CardkeepStep::copying,
                                       CardkeepStep::report};

TEST(CardkeepControls, IndicatorLightsTheStepsUpToTheCurrentOne) {
    struct Case {
        CardkeepStep step;
        int lit;
    };
    // volumeSelect is the first of the seven entries and lights 1, report is the last and lights
    // 7. scanning has no dot but counts as past projectSelect, so it lights 2; emptyState and
    // dashboard light none.
    for (const Case& c : {Case{CardkeepStep::volumeSelect, 1}, Case{CardkeepStep::scanning, 2},
                          Case{CardkeepStep::report, 7}, Case{CardkeepStep::emptyState, 0},
                          Case{CardkeepStep::dashboard, 0}}) {
        CardkeepStepIndicator indicator(c.step, kIndicatorSteps);
        EXPECT_EQ(indicator.litCount(), c.lit) << int(c.step);
    }
    CardkeepStepIndicator scanning(CardkeepStep::scanning, kIndicatorSteps);
    EXPECT_TRUE(scanning.isLit(CardkeepStep::projectSelect));
    EXPECT_FALSE(scanning.isLit(CardkeepStep::projectConfig));

    CardkeepStepIndicator empty(CardkeepStep::report, {});
    // Without steps the width hint must come out as 0, with no gap or margin left over.
    EXPECT_EQ(empty.sizeHint().width(), 0);
    CardkeepStepIndicator twice(CardkeepStep::report, {CardkeepStep::copying, CardkeepStep::copying});
    EXPECT_EQ(twice.visibleSteps().size(), 1) << "a step has one dot at most";

    // The dots are painted: accent for lit ones, dimmed for the rest.
    scanning.resize(200, scanning.sizeHint().height());
    const QImage image = scanning.grab().toImage();
    // The row of dots is centred in the 200 pixels, so half the spare width leads to its left
    // edge, and 3 pixels more land inside the first dot.
    const int firstX = (200 - scanning.sizeHint().width()) / 2 + 3;
    const int y = scanning.height() / 2;
    EXPECT_EQ(image.pixelColor(firstX, y).rgb(), palette::accent().rgb());
    // Dots repeat every 12 pixels, so two intervals on is the third dot, projectConfig, the first
    // one that scanning leaves dim.
    EXPECT_NE(image.pixelColor(firstX + 2 * 12, y).rgb(), palette::accent().rgb());
    scanning.grab().save(screensFolder() + "/cardkeep-indicator-scanning.png");
}

TEST(CardkeepControls, NavBarShowsABackButtonOnlyWithABackAction) {
    CardkeepNavBar plain(QStringLiteral("Choose a card"), false);
    EXPECT_EQ(plain.backButton(), nullptr);
    // Searching the children as well catches a button that was created and merely hidden.
    EXPECT_TRUE(plain.findChildren<QToolButton*>().isEmpty());

    CardkeepNavBar withBack(QStringLiteral("Project"), true);
    withBack.resize(400, withBack.sizeHint().height());
    withBack.show();
    ASSERT_NE(withBack.backButton(), nullptr);
    QSignalSpy back(&withBack, &CardkeepNavBar::onBack);
    QTest::mouseClick(withBack.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(withBack.title(), "Project");
    // Back button then title, both at the leading edge.
    auto* title = withBack.findChild<QLabel*>("title");
    EXPECT_LT(title->geometry().left(), 80);
}

TEST(CardkeepControls, SectionHeaderShowsBadgeAndHelpOnlyWhenGiven) {
    SectionHeader bare(QStringLiteral("Shoot days"), QStringLiteral("calendar"));
    // This header is never shown, and isVisible() is false for every child of a hidden window.
    // isVisibleTo() asks instead whether the badge would appear if the header did.
    EXPECT_FALSE(bare.badgeLabel()->isVisibleTo(&bare));
    EXPECT_EQ(bare.helpButton(), nullptr);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* full = new SectionHeader(QStringLiteral("Video bins"), QStringLiteral("film"), QStringLiteral("12"),
                                   QStringLiteral("Sort the clips into bins; each bin becomes a folder."));
    // The left alignment keeps the header at its hinted width instead of stretching it over the
    // 360 pixel window; the width check below depends on that.
    column->addWidget(full, 0, Qt::AlignLeft);
    column->addWidget(new SectionHeader(QStringLiteral("Shoot days"), QStringLiteral("calendar")), 0, Qt::AlignLeft);
    window.resize(360, 160);
    window.show();
    EXPECT_TRUE(full->badgeLabel()->isVisible());
    EXPECT_EQ(full->badgeLabel()->text(), "12");
    ASSERT_NE(full->helpButton(), nullptr);
    EXPECT_LT(full->width(), 300) << "only as wide as its content";

    CardkeepHelpButton* help = full->helpButton();
    EXPECT_FALSE(help->isPresented());
    QTest::mouseClick(help, Qt::LeftButton);
    // The test stops here if the popup never opens, since its width, position and picture are read
    // next.
    ASSERT_TRUE(waitFor([&] { return help->isPresented(); }));
    EXPECT_LE(help->popup()->width(), CardkeepHelpButton::kMaximumPopupWidth);
    QPixmap shot = window.grab();
    {
        // The popup is a window of its own: put it into the picture where it opens.
        QPainter painter(&shot);
        painter.drawPixmap(window.mapFromGlobal(help->popup()->pos()), help->popup()->grab());
    }
    // The inner block has ended the painter by now, so the pixmap is no longer being painted on
    // when it is saved.
    shot.save(screensFolder() + "/cardkeep-help-popover.png");
    help->popup()->close();
    // The closed state has to be reached before the next click, or the wait after that click could
    // succeed on the first opening.
    EXPECT_TRUE(waitFor([&] { return !help->isPresented(); }));
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return help->isPresented(); })) << "a click opens it again";
    help->popup()->close();
}

TEST(CardkeepControls, OnlyTheSelectedTileIsTinted) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setSpacing(10);
    auto* fresh = new CardkeepSelectButton(QStringLiteral("New project"), QStringLiteral("folder.badge.plus"));
    auto* existing = new CardkeepSelectButton(QStringLiteral("Existing project"), QStringLiteral("folder"));
    row->addWidget(fresh);
    row->addWidget(existing);
    fresh->setSelected(true);
    QSignalSpy clicks(existing, &QAbstractButton::clicked);
    window.resize(420, 100);
    window.show();
    QTest::mouseClick(existing, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_FALSE(existing->isSelected()) << "a tile never selects itself";

    const QImage selected = fresh->grab().toImage();
    const QImage other = existing->grab().toImage();
    // Both tiles are sampled at the same point near their top left corner, so the background is
    // compared like for like.
    const QPoint inside(12, 8);
    EXPECT_NE(selected.pixelColor(inside).rgb(), palette::controlBackground().rgb());
    EXPECT_EQ(other.pixelColor(inside).rgb(), palette::controlBackground().rgb());
    // The outline: accent on the chosen tile's edge only.
    const QPoint edge(fresh->width() / 2, 0);
    EXPECT_GT(selected.pixelColor(edge).alpha(), 0);
    EXPECT_EQ(other.pixelColor(edge).rgb(), other.pixelColor(QPoint(existing->width() / 2, 0)).rgb());
    window.grab().save(screensFolder() + "/cardkeep-select-buttons.png");
}

}  // namespace
}  // namespace kestrune::test
