/*
 * Drives the settings view through its real widgets and checks each change in up to three places:
 * the widget itself, the stored configuration and the folder watcher. A test first calls start()
 * with a configuration, then open() to build the view, and finds the section it needs by type or
 * object name. Storing and watching lag behind the click, so those results are awaited with
 * waitFor, while the widgets are checked at once. Some values, such as the bridge flags and the
 * website lists, are read when a section is opened or used, so the tests set them before that
 * moment.
 */
#include "SettingsFixture.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/PathField.h"
#include "ui/settings/DownloadsFolderSection.h"
#include "ui/settings/EntryRows.h"
#include "ui/settings/WebsiteListSection.h"
#include "ui/settings/WindowBehaviorSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kestrune::test {

TEST_F(SettingsFixture, TheDownloadsFolderIsChosenOrResetAndTheWatcherFollows) {
    const QString video = m_home.path() + "/4k";
    QDir().mkpath(video);
    QDir().mkpath(m_home.path() + "/dl");
    Config config = Config::defaultValue();
    config.youtube4KDownloaderFolder = video;
    start(config);
    // Both watches have to be up before the first choice, or the later waits could not tell a
    // watch that was set anew from one still starting.
    ASSERT_TRUE(waitFor([&] { return m_watcher->isWatchingYoutube4K(); }));
    SettingsView& view = open();
    auto* section = view.findChild<DownloadsFolderSection*>();
    EXPECT_EQ(section->field()->text(), m_home.downloads());
    EXPECT_TRUE(section->field()->isReadOnly()) << "shown, never typed in";
    EXPECT_TRUE(section->field()->isEnabled()) << "readable: a disabled field pales its text";

    // Stands for the user's answer in the folder dialog, where an empty optional means cancel. The
    // chooser captures it by reference, so each row sets it before clicking Browse.
    std::optional<QString> chosen;
    QStringList openedAt;  // where each folder dialog opened: the folder shown in the field
    // The replaced chooser answers at once, within the click. It refers to locals of this test, so
    // the previous one has to be put back before they go out of scope.
    const auto previous = FolderPanel::setChooser([&](const FolderPanel::Request& request, FolderPanel::Completion done) {
        openedAt << request.startFolder;
        done(chosen);
    });
    struct Row {
        const char* name;
        std::optional<QString> choice;  // nothing with reset: the Reset button
        bool reset;
        std::optional<QString> stored;
        QString watched;
    };
    // The rows build on each other: each starts from the folder the row before left. A trailing
    // slash is dropped ("/dl/" is stored as "/dl"), and picking the default folder stores nothing,
    // just as Reset does. The third row moves away from the default again so that Reset has
    // something to undo.
    const Row rows[] = {
        {"browse elsewhere", m_home.path() + "/dl/", false, m_home.path() + "/dl", m_home.path() + "/dl"},
        {"browse the default", m_home.downloads(), false, std::nullopt, m_home.downloads()},
        {"browse elsewhere again", m_home.path() + "/dl", false, m_home.path() + "/dl", m_home.path() + "/dl"},
        {"reset", std::nullopt, true, std::nullopt, m_home.downloads()},
        {"cancel", std::nullopt, false, std::nullopt, m_home.downloads()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that a transient left by an earlier dialog cannot satisfy the
        // wait at the end of this one.
        m_popoverBehaviors.clear();
        chosen = row.choice;
        if (row.reset) {
            section->resetButton()->click();
            EXPECT_EQ(section->field()->text(), "");
            EXPECT_FALSE(section->field()->placeholderText().isEmpty());
            // This holds only because the row before left the watcher on another folder; a reset
            // placed after a row that ends on the default would fail here.
            EXPECT_NE(m_watcher->downloadsFolder(), row.watched) << "the watcher moves on the next turn";
        } else {
            section->browseButton()->click();
        }
        ASSERT_TRUE(waitFor([&] { return m_watcher->downloadsFolder() == row.watched; }));
        EXPECT_TRUE(waitFor([&] { return storedConfig()->customDownloadsFolder == row.stored; }));
        // Its watches are set anew off the main thread.
        EXPECT_TRUE(waitFor([&] { return m_watcher->isWatchingYoutube4K(); }));
        // Once a dialog has been answered or cancelled, the popover has to end up transient again.
        // Reset opens no dialog, so it has no such change to wait for.
        if (!row.reset)
            EXPECT_TRUE(waitFor([&] {
                return !m_popoverBehaviors.isEmpty() && m_popoverBehaviors.last() == PopoverBehavior::transient;
            }));
    }
    FolderPanel::setChooser(previous);
    // Four folders for five rows, as Reset opens no dialog. The last one belongs to the cancel
    // row: Reset emptied the field's text, yet the dialog opens at the default folder.
    EXPECT_EQ(openedAt, (QStringList{m_home.downloads(), m_home.path() + "/dl", m_home.downloads(), m_home.downloads()}));
}

TEST_F(SettingsFixture, TheBridgeDotIsReadWhenTheSectionIsShown) {
    start(Config::defaultValue());
    m_bridgeRunning = true;
    SettingsView& view = open();
    auto* section = view.findChild<WindowBehaviorSection*>();
    EXPECT_TRUE(section->bridgeShownRunning());
    EXPECT_EQ(section->bridgeText()->text(), "Resolve bridge is running");
    m_bridgeRunning = false;
    EXPECT_TRUE(section->bridgeShownRunning()) << "nothing watches the bridge";
    // The click is used for its side effect: changing a setting makes the section read the bridge
    // again, and only then does the dot follow the flag cleared above.
    section->toggle(SettingsFlag::bringResolveToFront)->click();
    EXPECT_FALSE(section->bridgeShownRunning());
    saveScreen("settings-general-behaviour.png", section);
}

// The Resolve line tells a bridge this installation does not carry from one that is only stopped.
TEST_F(SettingsFixture, TheResolveLineSaysWhenTheBridgeIsNotPartOfThisInstallation) {
    struct Case {
        const char* name;
        bool included;
        bool running;
        const char* text;
    };
    // Running outweighs included: the last row is not carried but still reads as running. The
    // missing part is named only when the bridge is stopped as well.
    const Case cases[] = {
        {"not carried", false, false, "Resolve bridge is not part of this installation"},
        {"carried, stopped", true, false, "Resolve bridge is not running"},
        {"carried, running", true, true, "Resolve bridge is running"},
        {"running though its script went", false, true, "Resolve bridge is running"},
    };
    start(Config::defaultValue());
    SettingsView& view = open();
    auto* section = view.findChild<WindowBehaviorSection*>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bridgeIncluded = c.included;
        m_bridgeRunning = c.running;
        // Each click also flips the setting, so its value differs from row to row; the expected
        // text does not depend on it.
        section->toggle(SettingsFlag::bringResolveToFront)->click();  // the line is read again
        EXPECT_EQ(section->bridgeText()->text(), c.text);
        EXPECT_EQ(section->bridgeShownRunning(), c.running);
        if (!c.included && !c.running) saveScreen("settings-resolve-line-not-included.png", section);
    }
}

TEST_F(SettingsFixture, WebsiteEntriesAreAddedCleanedOnceAndDeletedEverywhere) {
    // The same name spelled in two ways: "e" followed by the combining accent U+0301, and the
    // single character U+00E9. QString's == compares code units and finds them different, so only
    // a comparison that normalises first sees a duplicate.
    const QString cafeNfd = QString::fromUtf8("cafe\xCC\x81.com");
    const QString cafeNfc = QString::fromUtf8("caf\xC3\xA9.com");
    struct Case {
        const char* name;
        QStringList before;
        QString typed;
        bool addEnabled;
        QStringList after;
        QString fieldAfter;
    };
    // The field is cleared only when an entry was added; refused text stays for the user to
    // correct. The button looks at the raw text, so three blanks enable it, and trimming on the
    // click then leaves nothing to add. Case matters, so "A.com" joins "a.com". For canonically
    // equal names the spelling already in the list is kept.
    const Case cases[] = {
        {"empty", {}, "", false, {}, ""},
        {"surrounding blanks", {}, " example.com\n", true, {"example.com"}, ""},
        {"only blanks", {}, "   ", true, {}, "   "},
        {"equal", {"a.com"}, "a.com", true, {"a.com"}, "a.com"},
        {"other case", {"a.com"}, "A.com", true, {"a.com", "A.com"}, ""},
        {"canonically equal", {cafeNfd}, cafeNfc, true, {cafeNfd}, cafeNfc},
    };
    start(Config::defaultValue());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is put in place before open(), so that the new view starts from this case's
        // entries and not from those the previous case left.
        m_state->update([&](Config& config) { config.blacklistedWebsites = c.before; });
        SettingsView& view = open();
        view.selectTab(SettingsTab::websites);
        auto* blacklist = view.findChild<WebsiteListSection*>("BlacklistWebsitesSection");
        blacklist->field()->setText(c.typed);
        // QLineEdit sends textEdited for the user's edits but not for setText, so the signal is
        // sent by hand to make the section react as it would to typing.
        emit blacklist->field()->textEdited(c.typed);
        EXPECT_EQ(blacklist->addButton()->isEnabled(), c.addEnabled);
        // In the "empty" case the button is disabled and click() does nothing, which leaves list
        // and field as they were.
        blacklist->addButton()->click();
        EXPECT_EQ(blacklist->rows()->entries(), c.after);
        EXPECT_EQ(blacklist->field()->text(), c.fieldAfter);
        ASSERT_TRUE(waitFor([&] { return storedConfig()->blacklistedWebsites == c.after; }));
    }

    // A hand-edited file holding an entry twice loses both on one Delete.
    m_state->update([](Config& config) { config.blacklistedWebsites = {"x.com", "b.com", "x.com"}; });
    SettingsView& view = open();
    view.selectTab(SettingsTab::websites);
    auto* blacklist = view.findChild<WebsiteListSection*>("BlacklistWebsitesSection");
    // Deletion goes by value, not by row: the first button belongs to the first "x.com", and the
    // third entry disappears with it, leaving "b.com".
    blacklist->rows()->findChildren<QPushButton*>("deleteButton").first()->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->blacklistedWebsites == QStringList{"b.com"}; }));
    EXPECT_EQ(blacklist->rows()->entries(), QStringList{"b.com"});
}

TEST_F(SettingsFixture, AStockEntryEqualToABuiltInSiteIsStoredOnceAndNeverDeleted) {
    Config config = Config::defaultValue();
    // The stored stock list holds the built-in sites followed by the user's own, while the section
    // lists only the latter. That is why "mine.com" is the one row at first.
    config.stockWebsites.append("mine.com");
    config.blacklistedWebsites = {"ads.example"};
    start(config);
    // The test means nothing unless this site is built in, so it stops here if the built-in list
    // ever loses it.
    ASSERT_TRUE(Config::builtInStockWebsites().contains("pond5.com"));
    SettingsView& view = open();
    view.selectTab(SettingsTab::websites);
    auto* stock = view.findChild<WebsiteListSection*>("StockWebsitesSection");
    QTest::keyClicks(stock->field(), "pond5.com");
    stock->addButton()->click();
    EXPECT_EQ(stock->rows()->entries(), (QStringList{"mine.com", "pond5.com"})) << "shown while open";
    EXPECT_EQ(stock->field()->text(), "");
    ASSERT_TRUE(waitFor([&] { return storedConfig()->stockWebsites.count("pond5.com") == 1; }));
    EXPECT_EQ(storedConfig()->stockWebsites, Config::builtInStockWebsites() + QStringList{"mine.com"});
    m_view->grab().save(screensFolder() + "/settings-websites.png");

    // The last button belongs to "pond5.com", the row just added. Deleting it may take away the
    // row but not the built-in entry behind it.
    stock->rows()->findChildren<QPushButton*>("deleteButton").last()->click();
    // The stored list is expected to stay the same, so there is no change to wait for; the pause
    // gives a wrong removal time to reach the file.
    QTest::qWait(30);
    EXPECT_EQ(storedConfig()->stockWebsites, Config::builtInStockWebsites() + QStringList{"mine.com"})
        << "the built-in domain stays";

    // Reloaded, the built-in domain is no longer among the user's own.
    SettingsView& again = open();
    again.selectTab(SettingsTab::websites);
    EXPECT_EQ(again.findChild<WebsiteListSection*>("StockWebsitesSection")->rows()->entries(), QStringList{"mine.com"});
}

}  // namespace kestrune::test
