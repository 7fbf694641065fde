/*
 * Runs one offload with Dutch as the language and gathers the window's texts at three moments: on
 * the card step before and after a bin is added there, and after the offload has returned. The
 * collected texts are then searched for the unwanted word and for the expected one.
 */
#include "CardkeepWizardFixture.h"

#include "core/Localization.h"
#include "ui/cardkeep/CardkeepBinRow.h"
#include "ui/cardkeep/CardkeepCardConfigView.h"
#include "ui/cardkeep/CardkeepCategoryBinEditor.h"
#include "ui/cardkeep/CardkeepHelpButton.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kestrune::test {
namespace {

class DutchCardkeepWizardTest : public CardkeepWizardEndToEndTest {
protected:
    const char* language() const override { return "nl"; }
};

// Every text the window shows now: labels, buttons, field hints, help texts.
QStringList shownTexts(const QWidget& window) {
    // findChildren goes down the whole widget tree without looking at visibility, so texts of
    // hidden children are gathered as well.
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) texts << button->text();
    for (const QLineEdit* field : window.findChildren<QLineEdit*>()) texts << field->placeholderText();
    for (const CardkeepHelpButton* help : window.findChildren<CardkeepHelpButton*>()) texts << help->text();
    texts.removeAll(QString());
    return texts;
}

// The program calls an editor's bin a "bin" in Dutch, the card wizard included: no step of an
// offload speaks of a "bak".
TEST_F(DutchCardkeepWizardTest, EveryStepSaysBin) {
    ASSERT_EQ(Localization::shared().language(), "nl") << "run this case in a process of its own";
    auto view = openWindow();
    auto* projectStep = screen<CardkeepProjectSelectView>(*view);
    ASSERT_NE(projectStep, nullptr);
    QTest::keyClicks(projectStep->nameField(), "Bruiloft Jansen");
    savePng(view.get(), "cardkeep-wizard-nl-project-select.png");
    QTest::mouseClick(projectStep->confirmButton(), Qt::LeftButton);
    QStringList texts;
    // An ASSERT inside the callback leaves only the callback. This flag starts false and is
    // checked after the offload, so a bin that never appeared is reported there.
    bool binsShown = false;
    CardkeepTransfer* transfer = offload(*view, true, "cardkeep-wizard-nl", [&](CardkeepCardConfigView& cardStep) {
        texts << shownTexts(*view);
        CardkeepCategoryBinEditor* bins = cardStep.videoEditor();
        ASSERT_NE(bins, nullptr);
        QTest::keyClicks(bins->newBinField(), "Drone");
        QTest::mouseClick(bins->addBinButton(), Qt::LeftButton);
        // Once the new bin's row has slid in.
        binsShown = waitFor([&] { return bins->binRows().size() == 1 && !bins->binRows()[0]->graphicsEffect(); });
        texts << shownTexts(*view);
    });
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(binsShown);
    texts << shownTexts(*view);
    // The filter matches parts of words in any case, so "Bakken" is caught as well as "bak". The
    // check for "bin" after it keeps an empty collection from passing.
    const QStringList withBak = texts.filter("bak", Qt::CaseInsensitive);
    EXPECT_TRUE(withBak.isEmpty()) << withBak.join(" | ").toStdString();
    EXPECT_FALSE(texts.filter("bin", Qt::CaseInsensitive).isEmpty());
}

}  // namespace
}  // namespace kestrune::test
