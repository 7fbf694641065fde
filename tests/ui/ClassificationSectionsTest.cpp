/*
 * Drives the classification tab with simulated keys and clicks, then reads back the connection
 * badge, the stored key and what is visible. openWithClaude starts the settings with Claude
 * classification on and returns that section from the fixture's view. A test puts its own function
 * in m_testApiKey before opening the view. One test keeps the callbacks so it can answer in an
 * order of its choosing, the other sends the key to a loopback server. The last test needs no key
 * and works on the genre and mood section alone.
 */
#include "SettingsFixture.h"

#include "classify/ClaudeClassificationStrategy.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/settings/ClaudeClassificationSection.h"
#include "ui/settings/GenreMoodDetectionSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kestrune::test {
namespace {

class ClassificationTest : public SettingsFixture {
protected:
    // The section is a descendant of m_view, so the pointer is good only as long as that view
    // lives.
    ClaudeClassificationSection* openWithClaude() {
        Config config = Config::defaultValue();
        config.useClaudeClassification = true;
        start(config);
        open().selectTab(SettingsTab::classification);
        return m_view->findChild<ClaudeClassificationSection*>();
    }
};

}  // namespace

// Each test's answer is held until the test says; the badge follows only the newest test.
TEST_F(ClassificationTest, TheBadgeVouchesOnlyForTheKeyItTested) {
    struct Pending {
        QString key;
        std::function<void(bool)> done;
    };
    QList<Pending> pending;
    // The callback is moved into the queue and not run, which leaves the badge in its testing
    // state until the test calls done itself.
    m_testApiKey = [&](const QString& key, QObject*, std::function<void(bool)> done) {
        // The key tested is the key stored.
        EXPECT_EQ(m_keyStore->key(), key);
        pending.append({key, std::move(done)});
    };
    ClaudeClassificationSection* claude = openWithClaude();
    SettingsView& view = *m_view;
    QLineEdit* field = claude->keyField();
    EXPECT_FALSE(claude->testButton()->isEnabled()) << "nothing to test";
    // Selecting everything first makes the typed key replace the old one: after "sk-good", typing
    // "sk-edited" leaves "sk-edited" and not the two joined.
    const auto type = [&](const QString& key) {
        field->selectAll();
        QTest::keyClicks(field, key);
    };
    // The queue must be empty before the click, or the wait ends at once on an older entry instead
    // of the new one.
    const auto test = [&] {
        claude->testButton()->click();
        return waitFor([&] { return !pending.isEmpty(); });
    };
    using Kind = ClaudeConnectionStatus::Kind;
    const auto status = [&] { return view.state().claudeConnectionStatus.kind; };

    type("sk-good");
    ASSERT_TRUE(test());
    EXPECT_EQ(claude->badgeText()->text(), "Testing…");
    EXPECT_TRUE(claude->badgeSpinner()->isVisibleTo(claude)) << "a test under way turns";
    EXPECT_FALSE(claude->badgeSymbol()->isVisibleTo(claude));
    // Lets waiting layout and paint events run, so the saved picture shows the badge as it now
    // stands.
    QCoreApplication::processEvents();
    m_view->grab().save(screensFolder() + "/settings-classification-testing.png");
    pending.takeFirst().done(true);
    EXPECT_EQ(status(), Kind::connected);
    EXPECT_EQ(claude->badgeText()->text(), "Connected");
    EXPECT_FALSE(claude->badgeSpinner()->isVisibleTo(claude));
    // The whole word shows, inside the card, after a tick in the badge's green.
    QCoreApplication::processEvents();
    QLabel* text = claude->badgeText();
    // A contents area at least as wide as the text's advance means that no letter is cut off.
    EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(text->text()));
    EXPECT_LE(text->mapTo(claude, QPoint(text->width(), 0)).x(), claude->width());
    EXPECT_EQ(inkOf(claude->badgeSymbol()), QColor(0x34, 0xc7, 0x59));
    m_view->grab().save(screensFolder() + "/settings-classification-connected.png");

    // Editing the key alone takes the status from connected back to unknown, before any new test
    // is asked for.
    type("sk-edited");
    EXPECT_EQ(status(), Kind::unknown) << "the badge vouched for the old key";
    EXPECT_TRUE(claude->badgeText()->text().isEmpty());

    // This test carries "sk-edited", but the field holds "sk-other" by the time its good answer
    // arrives, so that answer must not turn the badge.
    ASSERT_TRUE(test());
    type("sk-other");
    pending.takeFirst().done(true);
    EXPECT_EQ(status(), Kind::unknown) << "an answer for an edited key is void";

    ASSERT_TRUE(test());
    // Taking the first entry out empties the queue, so the next test() waits for its own entry.
    // Both tests carry "sk-other". The newer one answers false and the older one then answers
    // true, and the status must stay failed although the success came last.
    Pending first = pending.takeFirst();
    ASSERT_TRUE(test());
    pending.takeFirst().done(false);
    first.done(true);
    EXPECT_EQ(status(), Kind::failed) << "only the newest test decides";
    EXPECT_EQ(view.state().claudeConnectionStatus.message, "Connection failed");
    EXPECT_EQ(inkOf(claude->badgeSymbol()), QColor(0xff, 0x3b, 0x30));
    QCoreApplication::processEvents();
    EXPECT_GE(claude->badgeText()->contentsRect().width(),
              claude->badgeText()->fontMetrics().horizontalAdvance(claude->badgeText()->text()));
    m_view->grab().save(screensFolder() + "/settings-classification-failed.png");

    // Switching the feature off hides the key block but keeps the badge with its last result.
    claude->toggle(SettingsFlag::useClaudeClassification)->click();
    EXPECT_FALSE(claude->keyBlock()->isVisibleTo(claude));
    EXPECT_TRUE(claude->badgeText()->isVisibleTo(claude));
    EXPECT_EQ(claude->badgeText()->text(), "Connection failed");
}

// The real key test against a loopback stand-in of the language-model service.
TEST_F(ClassificationTest, TheKeyTestAsksTheService) {
    LoopbackHttpServer service;
    m_testApiKey = [&](const QString& key, QObject* receiver, std::function<void(bool)> done) {
        ClaudeClassificationStrategy::testConnection(service.baseUrl(), key, 300, receiver, std::move(done));
    };
    ClaudeClassificationSection* claude = openWithClaude();
    SettingsView& view = *m_view;
    QTest::keyClicks(claude->keyField(), "sk-key");
    using Kind = ClaudeConnectionStatus::Kind;
    // A 200 with an empty content list is enough to count as connected. A refusal and a service
    // that never answers both end as failed.
    const std::pair<ScriptedResponse, Kind> steps[] = {
        {ScriptedResponse::json(200, R"({"content": []})"), Kind::connected},
        {ScriptedResponse::withStatus(401), Kind::failed},
        {ScriptedResponse::stall(), Kind::failed},
    };
    for (const auto& [answer, expected] : steps) {
        // One answer is queued before each click, so each key test meets the answer of its own
        // step.
        service.enqueue(answer);
        claude->testButton()->click();
        ASSERT_TRUE(waitFor([&] { return view.state().claudeConnectionStatus.kind == expected; }, 3000));
    }
    EXPECT_EQ(service.requests().first().header("x-api-key"), "sk-key");
    service.releaseStalled(ScriptedResponse::drop());
}

// Switches the inner option off and on, then the outer one, and checks that hiding the options
// does not reset the switch inside them.
TEST_F(SettingsFixture, HiddenPartsKeepTheirValues) {
    start(Config::defaultValue());
    SettingsView& view = open();
    view.selectTab(SettingsTab::classification);
    auto* genre = view.findChild<GenreMoodDetectionSection*>();
    EXPECT_TRUE(genre->options()->isVisibleTo(genre));
    // Web scraping has to be on again before the outer switch is touched, because the check near
    // the end expects to find it still on.
    genre->toggle(SettingsFlag::useWebScraping)->click();
    EXPECT_FALSE(genre->providersBlock()->isVisibleTo(genre));
    EXPECT_FALSE(genre->webScrapingRow()->isVisibleTo(genre));
    genre->toggle(SettingsFlag::useWebScraping)->click();
    EXPECT_TRUE(genre->providersBlock()->isVisibleTo(genre));
    genre->toggle(SettingsFlag::useGenreMoodDetection)->click();
    EXPECT_FALSE(genre->options()->isVisibleTo(genre));
    saveScreen("settings-classification-genre-off.png", genre);
    genre->toggle(SettingsFlag::useGenreMoodDetection)->click();
    EXPECT_TRUE(genre->options()->isVisibleTo(genre));
    EXPECT_TRUE(genre->toggle(SettingsFlag::useWebScraping)->isChecked()) << "its earlier value";
    // The lists are compared in order, so moving a provider chip fails this as much as renaming
    // one.
    QStringList chips;
    for (QLabel* chip : genre->findChildren<QLabel*>("providerChip")) chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{"Artlist", "Epidemic Sound", "Envato"}));
}

}  // namespace kestrune::test
