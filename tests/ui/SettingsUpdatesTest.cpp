/*
 * Runs the Updates tab of the settings screen against a loopback update feed and panel folders
 * laid out per case, and compares what the tab shows with what was prepared. Each test calls
 * start, then makeUpdates, and opens the screen last. Installs go through the fixture's held
 * copier: while its flag is set a copy waits, so a test can look at the screen in the middle of an
 * install, and its counter tells how many files were copied. Both the plugin card and the setup
 * section can start an install, so their buttons are checked together.
 */
#include "SettingsFixture.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/Symbols.h"
#include "ui/settings/AppUpdateSection.h"
#include "ui/settings/PluginUpdateSection.h"
#include "ui/settings/SetupSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cerrno>

namespace kestrune::test {
namespace {

// Builds a feed with a single item. The two-argument arg call fills both markers in one pass, so a
// percent sequence inside the address is not taken for a marker. For version "2.0" the item
// carries "2.0.100" as sparkle:version and "2.0" as the short version, and the short one is what
// the tests expect on screen.
QByteArray appcast(const QString& version, const QString& url) {
    return QString(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Kestrune</title>
<item><title>Kestrune %1</title><sparkle:version>%1.100</sparkle:version>
<sparkle:shortVersionString>%1</sparkle:shortVersionString>
<enclosure url="%2" length="1234" type="application/octet-stream" sparkle:edSignature="c2ln"/></item>
</channel></rss>)")
        .arg(version, url)
        .toUtf8();
}

}  // namespace

TEST_F(SettingsFixture, TheUpdateCheckSaysWhatItFound) {
    LoopbackHttpServer feed;
    start(Config::defaultValue());
    makeUpdates(feed.url("/appcast.xml").toString());
    SettingsView& view = open();
    view.selectTab(SettingsTab::updates);
    auto* section = view.findChild<AppUpdateSection*>();
    EXPECT_EQ(section->versionText()->text(), "v1.0.0 (42)");

    struct Case {
        const char* name;
        QByteArray feed;
        QString outcome;
        std::optional<QString> opens;  // the download button's address; nothing: no button
    };
    const QString page = feed.url("/kestrune-2.0.tar.gz").toString();
    // The middle case separates the two answers: a newer version is still announced when its
    // address is not a web address, but no download button is offered for it.
    const Case cases[] = {
        {"newer", appcast("2.0", page), "Version 2.0 is available.", page},
        {"not a web address", appcast("2.0", "file:///etc/passwd"), "Version 2.0 is available.", std::nullopt},
        {"same version", appcast("1.0.0", page), "Kestrune is up to date.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // The answer is queued before the click, so the request finds it waiting.
        feed.enqueue(ScriptedResponse::withStatus(200, c.feed));
        section->checkButton()->click();
        // The first two cases end in the same text, so without this check the second could pass on
        // what the first left behind.
        EXPECT_EQ(section->outcome()->text(), "Checking…");
        ASSERT_TRUE(waitFor([&] { return section->outcome()->text() == c.outcome; }));
        // isVisibleTo asks whether the button would show if the section did, so the result does
        // not depend on the window being on screen.
        EXPECT_EQ(section->downloadButton()->isVisibleTo(section), c.opens.has_value());
        if (c.opens) {
            m_view->grab().save(screensFolder() + "/settings-updates-available.png");
            section->downloadButton()->click();
            EXPECT_EQ(m_opened, QStringList{*c.opens});
        }
    }

    // The switch's starting position is not assumed: whichever way the click moves it, the stored
    // value has to agree with the box.
    section->automaticToggle()->click();
    EXPECT_EQ(UserDefaults::standard().value(Updater::kAutomaticChecksKey).toBool(), section->automaticToggle()->isChecked());
}

TEST_F(SettingsFixture, WithoutAFeedUpdatesAreOffAndSaySo) {
    start(Config::defaultValue());
    makeUpdates(std::nullopt);
    SettingsView& view = open();
    view.selectTab(SettingsTab::updates);
    auto* section = view.findChild<AppUpdateSection*>();
    EXPECT_TRUE(section->outcome()->text().startsWith("Updates are off")) << section->outcome()->text().toStdString();
    EXPECT_FALSE(section->checkButton()->isEnabled());
    EXPECT_FALSE(section->automaticToggle()->isEnabled()) << "nothing is checked automatically either";
}

// The update button belongs to a carried version that is not installed yet: carried 1.2 over
// installed 1.1, or over nothing. The check mark belongs to an installed panel with nothing newer
// carried: 1.2 over 1.2, or 1.0 with none carried. With neither version there is no button and no
// check, only the status text.
TEST_F(SettingsFixture, PluginCardsFollowTheCarriedAndInstalledVersions) {
    start(Config::defaultValue());
    makeUpdates(std::nullopt);
    struct Case {
        const char* bundled;    // nullptr: none carried
        const char* installed;  // nullptr: none installed
        bool button;
        bool check;
        QString status;
    };
    const Case cases[] = {
        {"1.2", "1.1", true, false, "Installed: 1.1"},
        {"1.2", "1.2", false, true, "Installed: 1.2"},
        {"1.2", nullptr, true, false, "Not installed"},
        {nullptr, "1.0", false, true, "Installed: 1.0"},
        {nullptr, nullptr, false, false, "Not part of this installation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundled ? c.bundled : "none");
        // Both folders are wiped so that a nullptr in the table means absent, not left over from
        // the case before. removeRecursively takes the resources folder itself away too, hence the
        // mkpath.
        QDir(m_resources.path()).removeRecursively();
        QDir().mkpath(m_resources.path());
        QDir(installedPanel()).removeRecursively();
        if (c.bundled) makePanel(m_resources.filePath(SetupManager::kPanelResource), c.bundled);
        if (c.installed) makePanel(installedPanel(), c.installed);
        // Opened anew once the folders are laid out, so the card starts from this case's versions.
        SettingsView& view = open();
        view.selectTab(SettingsTab::updates);
        auto* section = view.findChild<PluginUpdateSection*>();
        EXPECT_FALSE(section->isUpdating() || section->updateError() || section->updateSuccess());
        EXPECT_EQ(section->updateButton()->isVisibleTo(section), c.button);
        if (c.button) {
            EXPECT_EQ(section->updateButton()->text(), "Update to 1.2");
            // The one thing to do here: filled with the accent colour.
            EXPECT_EQ(fillOf(section->updateButton()), palette::accent());
        }
        EXPECT_EQ(section->premiereCheck()->isVisibleTo(section), c.check);
        EXPECT_EQ(section->premiereStatus()->text(), c.status);
    }
}

TEST_F(SettingsFixture, OneInstallAtATimeWhoeverStartsIt) {
    start(Config::defaultValue());
    makeUpdates(std::nullopt);
    makePanel(m_resources.filePath(SetupManager::kPanelResource), "1.2");
    makePanel(installedPanel(), "1.1");
    SettingsView& view = open();
    view.selectTab(SettingsTab::updates);
    auto* plugin = view.findChild<PluginUpdateSection*>();
    auto* setup = view.findChild<SetupSection*>();

    for (int starter = 0; starter < 2; ++starter) {
        SCOPED_TRACE(starter == 0 ? "update" : "reinstall");
        // The first round leaves 1.2 installed; putting 1.1 back gives the second round the same
        // start.
        makePanel(installedPanel(), "1.1");
        m_copier->copies = 0;
        // Held before the click, so the install cannot finish before the checks made in the middle
        // of it.
        m_copier->held = true;
        (starter == 0 ? plugin->updateButton() : setup->reinstallButton())->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(plugin->isUpdating());
        EXPECT_FALSE(plugin->updateButton()->isVisibleTo(plugin)) << "a spinner in its place";
        EXPECT_FALSE(setup->reinstallButton()->isEnabled());
        // Both buttons are pressed again while the copy waits. A disabled button ignores click(),
        // but a hidden one does not, so hiding the update button is not enough by itself to keep a
        // second install from starting.
        setup->reinstallButton()->click();
        plugin->updateButton()->click();
        m_copier->held = false;
        ASSERT_TRUE(waitFor([&] { return !plugin->isUpdating(); }, 10000));
        EXPECT_TRUE(plugin->updateSuccess());
        EXPECT_TRUE(plugin->successRow()->isVisibleTo(plugin));
        EXPECT_TRUE(plugin->premiereCheck()->isVisibleTo(plugin));
        EXPECT_TRUE(setup->reinstallButton()->isEnabled());
        // The counter was set to zero at the top of the round, so a second install let through by
        // the extra clicks would push it past 4.
        const int copied = m_copier->copies;
        // One install: its files copied once each (a panel of four files).
        EXPECT_EQ(copied, 4);
    }
    m_view->grab().save(screensFolder() + "/settings-updates-installed.png");

    // A failing copy: the red text, and the button back.
    makePanel(installedPanel(), "1.1");
    // The older panel was put back on disk directly, without the section taking part, so the
    // section is redrawn before its button is used.
    plugin->redraw();
    // The errno stays in force for each copy until it is set back to 0 below.
    m_copier->failWith = ENOSPC;
    plugin->updateButton()->click();
    ASSERT_TRUE(waitFor([&] { return plugin->updateError().has_value(); }, 10000));
    EXPECT_TRUE(plugin->errorLine()->isVisibleTo(plugin));
    EXPECT_FALSE(plugin->errorLine()->text().isEmpty());
    EXPECT_TRUE(plugin->updateButton()->isVisibleTo(plugin));
    EXPECT_FALSE(plugin->successRow()->isVisibleTo(plugin));
    m_view->grab().save(screensFolder() + "/settings-updates-error.png");
    m_copier->failWith = 0;

    // The section goes while an install runs: the install still completes, nothing is reached.
    m_copier->held = true;
    plugin->updateButton()->click();
    view.selectTab(SettingsTab::general);
    // The screen is destroyed while the copy still waits, so the install ends with no section left
    // to tell.
    m_view.reset();
    m_copier->held = false;
    // First the pool's threads finish, then the event loop delivers what they queued for this
    // thread. A result still aimed at the destroyed section would surface in that second step.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    // A new manager reads the version, so the answer does not come from anything m_setup holds in
    // memory.
    EXPECT_EQ(SetupManager(SetupEnvironment{.resourcesFolder = m_resources.path()}).currentlyInstalledPremierePluginVersion(),
              QString("1.2"));
}

TEST_F(SettingsFixture, ResettingTheSetupAsksFirst) {
    start(Config::defaultValue());
    makeUpdates(std::nullopt);
    // Onboarding and both versions are set first, so that the reset has something to clear and a
    // cancelled one has something to lose.
    m_setup->completeOnboarding();
    m_setup->setInstalledPremierePluginVersion(QString("1.1"));
    m_setup->setInstalledChromeExtensionVersion(QString("1.0"));
    SettingsView& view = open();
    view.selectTab(SettingsTab::updates);
    auto* setup = view.findChild<SetupSection*>();

    setup->resetButton()->click();
    ASSERT_NE(setup->resetConfirmation(), nullptr);
    setup->resetConfirmation()->cancelButton()->click();
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
    EXPECT_EQ(m_onboardingShown, 0);

    // The cancelled question must not block a later one: the button asks again, and only this
    // second answer resets.
    setup->resetButton()->click();
    QCoreApplication::processEvents();
    m_view->grab().save(screensFolder() + "/settings-reset-confirm.png");
    setup->resetConfirmation()->confirmButton()->click();
    EXPECT_FALSE(m_setup->hasCompletedOnboarding());
    EXPECT_FALSE(m_setup->installedPremierePluginVersion().has_value());
    EXPECT_FALSE(m_setup->installedChromeExtensionVersion().has_value());
    // Exactly one: neither the cancelled question nor opening the confirmation may show the
    // onboarding.
    EXPECT_EQ(m_onboardingShown, 1);
}

}  // namespace kestrune::test
