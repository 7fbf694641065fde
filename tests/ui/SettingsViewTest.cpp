/*
 * Works the settings screen through its own controls and compares the widgets, the screen's state,
 * the stored settings and the queued analytics events. Saves may reach the disk after the click
 * that caused them, so the tests wait for the stored settings to match; where nothing may be
 * written they compare the file's modification time after a short pause. Key store answers can be
 * held back or refused, and relaunches and quits are only recorded, so failures and races can be
 * played through in one process. One test uses the popover's fixture instead, and the last one
 * needs a process whose interface language is German.
 */
#include "PopoverFixture.h"
#include "SettingsFixture.h"

#include "core/Localization.h"
#include "app/SettingsCommit.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/Text.h"
#include "ui/settings/AnalyticsSection.h"
#include "ui/settings/ClaudeClassificationSection.h"
#include "ui/settings/EntryRows.h"
#include "ui/settings/LanguageSection.h"
#include "ui/settings/ProjectRootsSection.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/WindowBehaviorSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace kestrune::test {
namespace {

using Outcome = KeychainHelper::KeyRead::Outcome;

// Settings that give the opening test something to find in several sections. "custom.com" is
// appended behind the default sites, and the screen has to split it off again as the only custom
// one.
Config seeded() {
    Config config = Config::defaultValue();
    config.appLanguage = "nl";
    config.analyticsEnabled = true;
    config.startAtLogin = true;
    config.stockWebsites.append("custom.com");
    config.projectRoots = QStringList{"/work/a", "/work/b"};
    return config;
}

// The first child of this type at any depth, or null when the screen has none; the callers use the
// result unchecked.
template <typename T>
T* section(SettingsView& view) {
    return view.findChild<T*>();
}

// Every key of `after` that differs from `before`.
QStringList changedKeys(const Json& before, const Json& after) {
    // Only `after` is walked, so a key that has gone away is not listed. Going from {a: 1, b: 1}
    // to {a: 2, b: 1, c: 0} gives a and c.
    QStringList keys;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before[it.key()] != it.value()) keys.append(QString::fromStdString(it.key()));
    return keys;
}

}  // namespace

TEST_F(SettingsFixture, OpeningFillsTheFieldsAndWritesNothing) {
    // The key goes straight into the memory store, under the service and account named by the
    // helper's constants, so that the screen's own read finds it.
    ASSERT_TRUE(m_keyStore->memory.store({{"service", KeychainHelper::kService}, {"account", KeychainHelper::kClaudeApiKeyAccount}},
                                         "", "k1"));
    start(seeded());
    const QString configPath = m_configManager->configURL();
    const QString entry = autostartFolder() + "/kestrune.desktop";
    ASSERT_TRUE(QFileInfo::exists(entry)) << "the state aligned the login item at start";
    const QDateTime configTime = QFileInfo(configPath).lastModified();
    const QDateTime entryTime = QFileInfo(entry).lastModified();
    // Moves the clock past the times just noted, so that a write during opening would show as a
    // later one.
    QTest::qWait(20);

    // By default open waits for the key store's first answer, which is why "k1" can be expected
    // below without a further wait.
    SettingsView& view = open();
    QComboBox* menu = section<LanguageSection>(view)->menu();
    EXPECT_EQ(menu->currentData().toString(), "nl");
    // Every language's name fits the menu's text field, "Nederlands" the longest.
    QCoreApplication::processEvents();
    QStyleOptionComboBox option;
    option.initFrom(menu);
    // The edit field is the part of the box the style leaves for text, without the arrow. Each
    // name must fit with half a line height to spare: a name 80 pixels wide in a font 16 high
    // needs 88.
    const int field = menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu).width();
    for (int i = 0; i < menu->count(); ++i)
        EXPECT_GE(field, menu->fontMetrics().horizontalAdvance(menu->itemText(i)) + menu->fontMetrics().height() / 2)
            << menu->itemText(i).toStdString();
    EXPECT_TRUE(section<AnalyticsSection>(view)->toggle(SettingsFlag::analyticsEnabled)->isChecked());
    EXPECT_TRUE(section<WindowBehaviorSection>(view)->toggle(SettingsFlag::startAtLogin)->isChecked());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(section<ProjectRootsSection>(view)->rows()->entries(), (QStringList{"/work/a", "/work/b"}));
    EXPECT_EQ(view.state().customStockWebsites, QStringList{"custom.com"});
    EXPECT_EQ(view.state().claudeAPIKey, "k1");
    view.selectTab(SettingsTab::classification);
    EXPECT_EQ(section<ClaudeClassificationSection>(view)->keyField()->text(), "k1");

    // Time for a delayed save or report to arrive; without it the checks below could pass before
    // the unwanted write happens.
    QTest::qWait(50);
    EXPECT_EQ(QFileInfo(configPath).lastModified(), configTime);
    EXPECT_EQ(QFileInfo(entry).lastModified(), entryTime) << "no login-item call";
    EXPECT_TRUE(queuedEventTypes().isEmpty());
    EXPECT_EQ(view.languageAlert(), nullptr);

    view.selectTab(SettingsTab::general);
    m_view->grab().save(screensFolder() + "/settings-general.png");
}

// Flips the switches one after the other on one open screen. Each click must change exactly one
// key of the stored settings, and the tracked ones must also queue one event with the feature's
// name and the new value.
TEST_F(SettingsFixture, EachSwitchWritesOnlyItsKeyAndReportsTrackedOnes) {
    struct Case {
        SettingsFlag flag;
        const char* key;
        const char* feature;  // nullptr: not reported
    };
    const Case cases[] = {
        {SettingsFlag::showPopupAfterDownload, "showPopupAfterDownload", "show_popup"},
        {SettingsFlag::bringPremiereToFront, "bringPremiereToFront", nullptr},
        {SettingsFlag::bringResolveToFront, "bringResolveToFront", nullptr},
        {SettingsFlag::resolveAutoImport, "resolveAutoImport", "resolve_auto_import"},
        {SettingsFlag::showPetalAnimation, "showPetalAnimation", nullptr},
        {SettingsFlag::autoOpenBridgePanel, "autoOpenBridgePanel", nullptr},
        {SettingsFlag::useClaudeClassification, "useClaudeClassification", "claude_classification"},
        {SettingsFlag::useWebScraping, "useWebScraping", "web_scraping"},
        {SettingsFlag::useGenreMoodDetection, "useGenreMoodDetection", "genre_mood_detection"},
        {SettingsFlag::useSfxSubfolders, "useSfxSubfolders", "sfx_subfolders"},
        {SettingsFlag::filterServerProjectsToLocal, "filterServerProjectsToLocal", nullptr},
        {SettingsFlag::autoAddActiveProjectRoot, "autoAddActiveProjectRoot", nullptr},
    };
    Config config = Config::defaultValue();
    // Tracked switches are reported only while this is on, as the end of the test shows.
    config.analyticsEnabled = true;
    start(config);
    SettingsView& view = open();

    // Events pile up in the queue, so its size has to equal the tracked clicks so far. That also
    // catches a switch that reports when it should not: resolveAutoImport is the second tracked
    // one and expects 2 events, but would find 3 if bringPremiereToFront before it had sent one.
    int reported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The range comparison leans on the order of the SettingsFlag values: the classification
        // switches have to stay next to each other, from useClaudeClassification to
        // useSfxSubfolders. A flag added between them is looked for on the classification tab.
        view.selectTab(c.flag >= SettingsFlag::useClaudeClassification && c.flag <= SettingsFlag::useSfxSubfolders
                           ? SettingsTab::classification
                           : SettingsTab::general);
        const Json before = storedJson();
        QCheckBox* box = nullptr;
        // Each section is asked for the flag; one that does not carry it answers null.
        for (SettingsSection* candidate : view.findChildren<SettingsSection*>())
            if (candidate->toggle(c.flag)) box = candidate->toggle(c.flag);
        ASSERT_NE(box, nullptr);
        // The target is the opposite of the present state, so the table needs no default values.
        const bool value = !box->isChecked();
        box->click();
        ASSERT_TRUE(waitFor([&] { return storedJson()[c.key] == value; }));
        EXPECT_EQ(changedKeys(before, storedJson()), QStringList{c.key});
        if (c.feature) {
            ++reported;
            ASSERT_TRUE(waitFor([&] { return m_analytics->queuedEvents().size() == reported; }));
            const AnalyticsEvent event = m_analytics->queuedEvents().last();
            EXPECT_EQ(event.eventType, "feature_toggled");
            EXPECT_EQ(event.eventData.value("feature_name"), AnyCodableValue(QString(c.feature)));
            EXPECT_EQ(event.eventData.value("enabled"), AnyCodableValue(value));
        }
    }

    // With analytics off nothing is queued.
    m_state->update([](Config& c) { c.analyticsEnabled = false; });
    view.selectTab(SettingsTab::general);
    section<WindowBehaviorSection>(view)->toggle(SettingsFlag::showPopupAfterDownload)->click();
    // There is no event to wait for here, so a fixed pause gives a wrong one time to appear.
    QTest::qWait(100);
    EXPECT_EQ(m_analytics->queuedEvents().size(), reported);
}

TEST_F(SettingsFixture, EveryCommitPutsTheBuiltInStockSitesFirstExceptTheLanguage) {
    Config config = Config::defaultValue();
    // "pond5.com" is itself a built-in site: after the commit it stands among the built-in ones,
    // and only "custom.com" follows them, with no second "pond5.com" at the end.
    config.stockWebsites = QStringList{"custom.com", "pond5.com"};
    start(config);
    SettingsView& view = open();
    section<WindowBehaviorSection>(view)->toggle(SettingsFlag::showPopupAfterDownload)->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->showPopupAfterDownload == false; }));
    EXPECT_EQ(storedConfig()->stockWebsites, Config::builtInStockWebsites() + QStringList{"custom.com"});

    // A language confirmation writes the language alone.
    m_state->setConfig([&] { Config c = m_state->config(); c.stockWebsites = {"custom.com", "pond5.com"}; return c; }());
    // The commit is called directly, without the screen. The list set just before has its own
    // order, and has to come back untouched.
    SettingsCommit(*m_state).setLanguage("de");
    ASSERT_TRUE(waitFor([&] { return storedConfig()->appLanguage == "de"; }));
    EXPECT_EQ(storedConfig()->stockWebsites, (QStringList{"custom.com", "pond5.com"}));
}

// The screen opened with its own picture of the settings, which is out of date once others change
// them. A commit has to apply its one change to the current settings: /work/a, /work/b and /ext
// without /work/b leaves /work/a and /ext, whereas writing back the list from opening would lose
// /ext and turn analytics on again.
TEST_F(SettingsFixture, ChangesMadeElsewhereWhileOpenSurvive) {
    Config config = Config::defaultValue();
    config.analyticsEnabled = true;
    config.projectRoots = {"/work/a", "/work/b"};
    start(config);
    SettingsView& view = open();

    m_state->update([](Config& c) { c.projectRoots.append("/ext"); });
    m_analytics->optOut();
    // The opt-out has to reach the settings before the clicks below, or they would not be made
    // over a changed state.
    ASSERT_TRUE(waitFor([&] { return !m_state->config().analyticsEnabled; }));

    section<WindowBehaviorSection>(view)->toggle(SettingsFlag::showPopupAfterDownload)->click();
    ProjectRootsSection* roots = section<ProjectRootsSection>(view);
    // /ext was appended last, so index 1 is /work/b whether or not the new row is there yet.
    roots->rows()->findChildren<QPushButton*>("deleteButton").at(1)->click();  // "/work/b"
    ASSERT_TRUE(waitFor([&] { return !storedConfig()->projectRoots.contains("/work/b"); }));
    const Config stored = *storedConfig();
    EXPECT_EQ(stored.projectRoots, (QStringList{"/work/a", "/ext"}));
    EXPECT_FALSE(stored.analyticsEnabled);
    EXPECT_FALSE(stored.showPopupAfterDownload);
}

// The projects folders list as they stand: a folder renamed in its place while the program runs is
// followed there, in the list and the stored settings; one that is not there (removed, renamed
// while the program was not running, its disk away) says so, and says so no longer once it is back.
TEST_F(SettingsFixture, TheProjectFoldersListFollowsARenameAndSaysWhichAreNotThere) {
    // Three starting points: a folder that exists, one whose listed name is missing because it is
    // called "Archiv alt" at the moment, and one that is never made.
    const QString kept = m_home.path() + "/Projekte";
    const QString renamedBefore = m_home.path() + "/Archiv";
    const QString gone = m_home.path() + "/Weg";
    ASSERT_TRUE(QDir().mkpath(kept + "/Spot"));
    ASSERT_TRUE(QDir().mkpath(renamedBefore + " alt"));
    Config config = Config::defaultValue();
    config.projectRoots = {kept, renamedBefore, gone};
    start(config);
    SettingsView& view = open();
    ProjectRootsSection* roots = section<ProjectRootsSection>(view);
    // Each row's folder and what it says of it.
    const auto shown = [&] {
        QStringList rows;
        for (QWidget* row : roots->rows()->findChildren<QWidget*>("entryRow")) {
            // findChildren returns hidden rows too, and those are not part of what the user sees.
            if (row->isHidden()) continue;
            const auto* note = row->findChild<QLabel*>("entryNote");
            // The row's first label holds the path. A row with a note reads as "path | note", one
            // without as the path alone.
            rows.append(row->findChild<QLabel*>()->text() + (note ? " | " + note->text() : QString()));
        }
        return rows;
    };
    const QString missing = " | " + uiText("settings.project_roots.missing");
    const QStringList atStart{kept, renamedBefore + missing, gone + missing};
    EXPECT_TRUE(waitFor([&] { return shown() == atStart; })) << shown().join('\n').toStdString();
    saveScreen("settings-project-folders-not-there.png", roots);

    const QString renamed = m_home.path() + "/Projekte 2026";
    ASSERT_TRUE(QDir().rename(kept, renamed));
    // This folder gets its listed name back, so its row only loses the note while its entry stays
    // the same; the other rename has to change the entry itself.
    ASSERT_TRUE(QDir().rename(renamedBefore + " alt", renamedBefore));
    m_state->refreshRecentProjects();
    const QStringList after{renamed, renamedBefore, gone + missing};
    EXPECT_TRUE(waitFor([&] { return shown() == after; })) << shown().join('\n').toStdString();
    // The new path takes the old one's place in the list, and the folder that is still missing is
    // kept, not dropped.
    ASSERT_TRUE(waitFor([&] { return storedConfig()->projectRoots == (QStringList{renamed, renamedBefore, gone}); }));
    EXPECT_TRUE(waitFor([&] {
        return m_state->allFolderProjects().size() == 1 && m_state->allFolderProjects().first().projectPath == renamed + "/Spot";
    })) << "the projects are looked for where the folder is now";
    saveScreen("settings-project-folders-followed.png", roots);
}

TEST_F(SettingsFixture, StartAtLoginFollowsTheLoginItem) {
    start(Config::defaultValue());
    SettingsView& view = open();
    QCheckBox* box = section<WindowBehaviorSection>(view)->toggle(SettingsFlag::startAtLogin);
    box->click();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->startAtLogin; }));
    EXPECT_TRUE(QFileInfo::exists(autostartFolder() + "/kestrune.desktop"));
    box->click();
    ASSERT_TRUE(waitFor([&] { return !storedConfig()->startAtLogin; }));
    EXPECT_FALSE(QFileInfo::exists(autostartFolder() + "/kestrune.desktop"));

    // A login item that cannot be written: the switch goes back, nothing is saved or reported.
    const QString blocked = m_home.path() + "/not-a-folder";
    // A plain file stands where a folder would be needed, so nothing can be created below it,
    // whatever rights the test runs with.
    writeFile(blocked, "x");
    LoginItem failing(blocked + "/autostart", "/opt/kestrune/bin/kestrune");
    SettingsContext failingContext = context();
    failingContext.loginItem = &failing;
    // With analytics off, the absence of an event at the end would prove nothing.
    m_state->update([](Config& c) { c.analyticsEnabled = true; });
    m_state->flushConfigSave();  // that change on disk now, so a later write can only be the switch's
    // A second screen, made by hand over the context with the failing login item. That item is
    // declared earlier and so outlives the screen that points to it.
    SettingsView other(failingContext, [] {});
    other.show();
    QCheckBox* otherBox = other.findChild<WindowBehaviorSection*>()->toggle(SettingsFlag::startAtLogin);
    const QDateTime before = QFileInfo(m_configManager->configURL()).lastModified();
    otherBox->click();
    EXPECT_TRUE(otherBox->isChecked()) << "put back on the next turn, not at once";
    QCoreApplication::processEvents();
    EXPECT_FALSE(otherBox->isChecked());
    EXPECT_FALSE(other.state().startAtLogin);
    // Leaves time for a late save before the file's time is compared.
    QTest::qWait(50);
    EXPECT_EQ(QFileInfo(m_configManager->configURL()).lastModified(), before);
    EXPECT_FALSE(storedConfig()->startAtLogin);
    EXPECT_FALSE(queuedEventTypes().contains("feature_toggled"));
}

// Plays the key field against what the key store answered. An empty field may remove the stored
// key only when the read succeeded and the user emptied the field; after a failed or unanswered
// read the field is empty too, and the key has to stay. A typed key wins over an answer that comes
// later, and a refused store leaves the old key in place and shows the red line.
TEST_F(SettingsFixture, TheKeyIsStoredRemovedOrKeptAsTheReadAllows) {
    // Except for none, "k1" is stored before the screen opens. With failed the search is denied
    // although the key is there; with held the answer is kept back until the answerRead step.
    enum class Read { found, none, failed, held };
    // The text paired with a step is used by type alone.
    enum class Step { type, returnKey, closeWindow, toggle, clearField, answerRead, refuseStore };
    struct Case {
        const char* name;
        Read read;
        std::vector<std::pair<Step, QString>> steps;
        // Nothing here means that no key is left in the store.
        std::optional<QString> storeAfter;
        // Compared only while the screen is still visible, so not after closeWindow.
        QString fieldAfter;
        bool redLine = false;
    };
    const std::vector<Case> cases = {
        {"new key on Return", Read::found, {{Step::type, "k2"}, {Step::returnKey, ""}}, "k2", "k2"},
        {"typed key kept on close", Read::none, {{Step::type, "k3"}, {Step::closeWindow, ""}}, "k3", "k3"},
        {"failed read deletes nothing", Read::failed, {{Step::toggle, ""}, {Step::returnKey, ""}}, "k1", ""},
        {"unanswered read deletes nothing", Read::held, {{Step::returnKey, ""}, {Step::answerRead, ""}}, "k1", "k1"},
        {"late answer keeps the typed key", Read::held,
         {{Step::type, "k5"}, {Step::answerRead, ""}, {Step::returnKey, ""}}, "k5", "k5"},
        {"emptied field removes", Read::found, {{Step::clearField, ""}, {Step::returnKey, ""}}, std::nullopt, ""},
        {"refused store keeps the old key", Read::found,
         {{Step::refuseStore, ""}, {Step::type, "k4"}, {Step::returnKey, ""}}, "k1", "k4", true},
    };
    start(Config::defaultValue());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one key store, so the previous key and any failure set for it are
        // cleared first.
        m_keychain->removeBlocking(KeychainHelper::kClaudeApiKeyAccount);
        m_keyStore->memory.setStoreFailure(std::nullopt);
        m_keyStore->memory.setFindFailure(std::nullopt);
        // The key is saved before the failure or the hold is set, so that these affect the
        // screen's read and not the preparation.
        if (c.read != Read::none) ASSERT_TRUE(m_keychain->saveBlocking(KeychainHelper::kClaudeApiKeyAccount, "k1"));
        if (c.read == Read::failed) m_keyStore->memory.setFindFailure(KeyStoreError::denied);
        if (c.read == Read::held) m_keyStore->hold();
        bool held = c.read == Read::held;
        // A held store gives no answer, so waiting for the first one would run out.
        SettingsView& view = open(!held);
        view.selectTab(SettingsTab::classification);
        auto* claude = section<ClaudeClassificationSection>(view);
        // The switch is a stored setting and carries over: the failed-read case clicks it once
        // more and leaves it off, so the next case has to turn it on again.
        if (!claude->toggle(SettingsFlag::useClaudeClassification)->isChecked())
            claude->toggle(SettingsFlag::useClaudeClassification)->click();
        QLineEdit* field = claude->keyField();
        for (const auto& [step, text] : c.steps) {
            switch (step) {
            case Step::type:
                field->setFocus();
                // Selecting everything makes the typed text replace a loaded key: "k2" instead of
                // "k1k2".
                field->selectAll();
                QTest::keyClicks(field, text);
                break;
            case Step::clearField:
                field->setFocus();
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Backspace);
                break;
            case Step::returnKey: QTest::keyClick(field, Qt::Key_Return); break;
            case Step::closeWindow: view.hide(); break;
            case Step::toggle: claude->toggle(SettingsFlag::useClaudeClassification)->click(); break;
            case Step::answerRead:
                m_keyStore->release();
                held = false;
                break;
            case Step::refuseStore: m_keyStore->memory.setStoreFailure(KeyStoreError::denied); break;
            }
            // While the store is held, the request below would not be answered either, so the
            // steps go on without waiting.
            if (held) continue;
            // Let the key store's worker answer.
            bool drained = false;
            // Removing an account nobody uses touches nothing. The request goes in behind those of
            // the screen, so its callback marks the point where they have been dealt with; this
            // relies on the worker taking requests in order.
            m_keychain->remove("unused", &view, [&] { drained = true; });
            ASSERT_TRUE(waitFor([&] { return drained; }));
            QCoreApplication::processEvents();
        }
        // Must come before the key is looked up: in the failed-read case the test's own search
        // would be denied as well.
        m_keyStore->memory.setFindFailure(std::nullopt);
        EXPECT_EQ(m_keyStore->key(), c.storeAfter);
        if (view.isVisible()) EXPECT_EQ(field->text(), c.fieldAfter);
        EXPECT_EQ(claude->saveFailedLine()->isVisibleTo(claude), c.redLine);
        m_view.reset();
    }
}

TEST_F(SettingsFixture, ALanguageChoiceAsksFirstAndRelaunchesOnConfirm) {
    start(Config::defaultValue());
    SettingsView& view = open();
    QComboBox* menu = section<LanguageSection>(view)->menu();
    // Setting the index from code does not emit activated, which Qt sends only for a choice made
    // by the user, so the signal is emitted by hand.
    const auto choose = [&](const QString& code) {
        const int index = menu->findData(code);
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    };
    choose("de");
    EXPECT_EQ(menu->currentData().toString(), "en") << "the menu shows the language in use";
    ASSERT_NE(view.languageAlert(), nullptr);
    EXPECT_EQ(view.state().pendingLanguage, QString("de"));
    m_view->grab().save(screensFolder() + "/settings-language-confirm.png");
    EXPECT_EQ(storedConfig()->appLanguage, "en");

    // Cancelling must not write at all, not even the same settings again, so the file's time is
    // compared and not its contents.
    const QDateTime before = QFileInfo(m_configManager->configURL()).lastModified();
    view.languageAlert()->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.state().pendingLanguage.has_value());
    QTest::qWait(30);
    EXPECT_EQ(QFileInfo(m_configManager->configURL()).lastModified(), before);

    // The same language as before: the cancelled choice must have left nothing behind that makes
    // this look like no change.
    choose("de");
    ASSERT_NE(view.languageAlert(), nullptr) << "a later choice asks again";
    view.languageAlert()->confirmButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitFor([&] { return storedConfig()->appLanguage == "de"; }));
    // The language is kept in two places, config.json and the user defaults, and confirming has to
    // set both.
    EXPECT_EQ(UserDefaults::standard().stringList(Localization::kLanguagesKey), QStringList{"de"});
    ASSERT_EQ(m_relaunches.size(), 1);
    // The program comes first, then the option and the id of the process that is running now.
    EXPECT_EQ(m_relaunches[0],
              (QStringList{"/opt/kestrune/bin/kestrune", "--relaunch-after", QString::number(QCoreApplication::applicationPid())}));
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(menu->currentData().toString(), "de");
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.state().showLanguageChangeAlert);
    // A closed sheet may still exist for a while, so hidden counts as gone.
    EXPECT_TRUE(!view.languageAlert() || view.languageAlert()->isHidden()) << "no second alert";
    EXPECT_TRUE(section<LanguageSection>(view)->relaunchFailedLine()->isHidden());
}

TEST_F(SettingsFixture, AFailedRelaunchQuitsNothingAndSaysSo) {
    start(Config::defaultValue());
    // The relaunch is still recorded but reports failure. Quitting after that would leave the user
    // with no running program, so the count of quits stays at 0 and the section shows its line.
    m_relaunchStarts = false;
    SettingsView& view = open();
    QComboBox* menu = section<LanguageSection>(view)->menu();
    const int index = menu->findData("fr");
    // Only the signal is sent and the menu's index is left alone, so the section has to take the
    // choice from the signal's argument.
    emit menu->activated(index);
    view.languageAlert()->confirmButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_relaunches.size(), 1);
    EXPECT_EQ(m_quits, 0);
    EXPECT_FALSE(section<LanguageSection>(view)->relaunchFailedLine()->isHidden());
}

TEST_F(SettingsFixture, AnUnknownSavedLanguageSelectsNoEntry) {
    Config config = Config::defaultValue();
    // A code that the menu does not offer. Index -1 is a combo box without a selection; the screen
    // must neither fall back to another entry nor take the difference for a choice and ask about
    // it.
    config.appLanguage = "pt";
    start(config);
    SettingsView& view = open();
    EXPECT_EQ(section<LanguageSection>(view)->menu()->currentIndex(), -1);
    EXPECT_EQ(view.languageAlert(), nullptr);
}

TEST_F(SettingsFixture, ProjectRootsAddDeleteAndBrowse) {
    start(Config::defaultValue());
    SettingsView& view = open();
    ProjectRootsSection* roots = section<ProjectRootsSection>(view);
    EXPECT_TRUE(roots->rows()->isHidden()) << "no rows without roots";
    EXPECT_FALSE(roots->addButton()->isEnabled());
    QSignalSpy refreshed(m_state.get(), &AppState::projectListsRefreshed);

    // The same folder is added twice on purpose: duplicates are kept as two entries, and each add
    // refreshes the project lists once, so the count goes from 1 to 2.
    for (int round = 0; round < 2; ++round) {
        QTest::keyClicks(roots->field(), "/tmp/x");
        roots->addButton()->click();
        EXPECT_EQ(roots->field()->text(), "");
        ASSERT_TRUE(waitFor([&] { return refreshed.count() == round + 1; }));
    }
    EXPECT_EQ(roots->rows()->entries(), (QStringList{"/tmp/x", "/tmp/x"}));
    EXPECT_TRUE(waitFor([&] { return storedConfig()->projectRoots == QStringList{"/tmp/x", "/tmp/x"}; }));

    // One click empties the list, because removal goes by path and both rows hold the same one.
    roots->rows()->findChildren<QPushButton*>("deleteButton").first()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(roots->rows()->entries().isEmpty());
    ASSERT_TRUE(waitFor([&] { return storedConfig()->projectRoots.isEmpty(); }));
    // Nothing signals that a refresh did not happen, so a third one gets some time to show up.
    QTest::qWait(100);
    EXPECT_EQ(refreshed.count(), 2) << "deleting does not refresh";

    std::optional<QString> answer = QString("/media/footage");
    // Replaces the folder dialog by one that answers at once with the current value of `answer`.
    // The function refers to locals of this test, so the previous chooser has to be put back
    // before they go.
    const auto previous = FolderPanel::setChooser([&](const FolderPanel::Request& request, FolderPanel::Completion done) {
        EXPECT_TRUE(request.canCreateFolders);
        EXPECT_TRUE(request.message.isEmpty());
        done(answer);
    });
    roots->browseButton()->click();
    ASSERT_TRUE(waitFor([&] { return roots->field()->text() == "/media/footage"; }));
    EXPECT_TRUE(storedConfig()->projectRoots.isEmpty()) << "Browse only fills the field";
    // No value stands for a dialog that was cancelled; the field then keeps the earlier choice.
    answer.reset();
    roots->browseButton()->click();
    QTest::qWait(30);
    EXPECT_EQ(roots->field()->text(), "/media/footage");
    FolderPanel::setChooser(previous);
}

TEST_F(SettingsFixture, AnalyticsSwitchOptsInAndOut) {
    start(Config::defaultValue());
    SettingsView& view = open();
    QCheckBox* box = section<AnalyticsSection>(view)->toggle(SettingsFlag::analyticsEnabled);
    box->click();
    // Opting in queues these two events in this order, and reports no feature_toggled for the
    // switch itself.
    ASSERT_TRUE(waitFor([&] { return queuedEventTypes() == QStringList{"app_launched", "settings_snapshot"}; }));
    EXPECT_TRUE(waitFor([&] { return storedConfig()->analyticsEnabled; }));
    box->click();
    ASSERT_TRUE(waitFor([&] { return queuedEventTypes().isEmpty(); }));
    // The queue also lives in a file, so emptying it in memory is not enough: the events must be
    // gone from disk as well.
    ASSERT_TRUE(waitFor([&] { return !readFile(m_analytics->queueFilePath()).contains("app_launched"); }));
    EXPECT_TRUE(waitFor([&] { return !storedConfig()->analyticsEnabled; }));
}

// Opened from the tray, the settings are a window of their own: nothing to go back to, so no back
// link; the title stays in the middle, and the window fits the screen it opens on.
TEST_F(SettingsFixture, TheWindowOfItsOwnOpensOnceHasNoBackLinkAndFitsItsScreen) {
    start(seeded());
    SettingsWindow* window = SettingsWindow::open(context());
    // A second open returns the window that is already there instead of making another.
    EXPECT_EQ(SettingsWindow::open(context()), window);
    EXPECT_EQ(window->windowTitle(), "Settings");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->view()->backButton()->isHidden());
    QLabel* title = nullptr;
    for (QLabel* label : window->view()->findChildren<QLabel*>())
        if (label->text() == uiText("common.settings")) title = label;
    ASSERT_NE(title, nullptr);
    // The title's centre is converted to window coordinates, as the label sits inside other
    // widgets. The tolerance of 2 pixels allows for whole-number rounding: half of a width of 481
    // is taken as 240.
    const int middle = title->mapTo(window, title->rect().center()).x();
    EXPECT_NEAR(middle, window->width() / 2, 2) << "the title stays in the middle";
    const QRect available = window->screen()->availableGeometry();
    // The frame geometry includes the window's title bar, which has to fit the available area too.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().height() << " high on " << available.height();
    QCoreApplication::processEvents();
    window->grab().save(screensFolder() + "/settings-window.png");
    window->close();
    QCoreApplication::processEvents();
    // Plain event processing does not deliver deferred deletions here, so they are sent
    // explicitly; only then can current() be expected to have forgotten the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SettingsWindow::current(), nullptr);
}

}  // namespace kestrune::test

namespace kestrune::test {

// In the popover the settings screen is made afresh each time: General again, nothing pending.
TEST_F(PopoverFixture, ReopenedSettingsStartOnGeneral) {
    view().settingsButton()->click();
    auto* settings = qobject_cast<SettingsView*>(view().screenView());
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->backButton()->isHidden()) << "the popover's settings go back to the tabs";
    settings->selectTab(SettingsTab::updates);
    settings->backButton()->click();
    EXPECT_EQ(view().screen(), MenuBarView::Screen::tabs);
    view().settingsButton()->click();
    // The pointer is fetched again because the screen from before was given up when the popover
    // went back to its tabs.
    settings = qobject_cast<SettingsView*>(view().screenView());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->state().selectedTab, SettingsTab::general);
    EXPECT_FALSE(settings->state().pendingLanguage.has_value());
    EXPECT_EQ(settings->state().claudeConnectionStatus.kind, ClaudeConnectionStatus::Kind::unknown);
}

namespace {

// Changes only the language of the run; the rest of the setup is the common one.
class GermanSettingsFixture : public SettingsFixture {
protected:
    const char* language() const override { return "de"; }
};

}  // namespace

// Taking a projects folder off the list deletes nothing: the button says so, in German too.
TEST_F(GermanSettingsFixture, AProjectFolderIsTakenOffTheListNotDeleted) {
    const QString root = m_home.path() + "/Projekte";
    // A real file below the folder, so the end of the test can tell taking it off the list from
    // deleting it.
    writeFile(root + "/Hochzeit/Hochzeit.prproj", "premiere");
    Config config = Config::defaultValue();
    config.appLanguage = "de";
    config.projectRoots = {root, m_home.path() + "/Archiv"};
    start(config);
    // The shared localization belongs to the whole process. If an earlier test has already settled
    // it on another language, the test stops here instead of comparing German texts with that one.
    ASSERT_EQ(Localization::shared().language(), "de") << "run this case in a process of its own";
    SettingsView& view = open();
    ProjectRootsSection* roots = section<ProjectRootsSection>(view);
    const QList<QPushButton*> buttons = roots->rows()->findChildren<QPushButton*>("deleteButton");
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Entfernen");
    EXPECT_EQ(buttons[0]->toolTip(), "Nimmt den Ordner von dieser Liste. Der Ordner und seine Projekte bleiben, wie sie sind.");
    saveScreen("settings-project-roots-de.png", roots);

    buttons[0]->click();
    // Only the first entry goes. The other one stays in the settings although its folder was not
    // created.
    ASSERT_TRUE(waitFor([&] { return storedConfig()->projectRoots == QStringList{m_home.path() + "/Archiv"}; }));
    EXPECT_TRUE(QFileInfo(root + "/Hochzeit/Hochzeit.prproj").isFile()) << "the folder stays as it is";
}

}  // namespace kestrune::test
