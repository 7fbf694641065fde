/*
 * Runs the application's launch against a real SetupManager whose folders all lie in a temporary
 * directory. The status item, analytics and wizard are replaced by functions that record their
 * calls, so a test can check both what happened and in which order. The setup manager, the
 * delegate and the test share one defaults file, which is how a test sets up an earlier launch and
 * reads what the new one stored.
 */
#include "app/AppDelegate.h"
#include "projects/SetupManager.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::waitFor;
using kestrune::test::writeFile;

namespace {

QByteArray panelManifest(const QString& version) {
    return QString("<ExtensionManifest ExtensionBundleVersion=\"%1\"/>").arg(version).toUtf8();
}

// A start-up with every outside step recorded, over a setup manager in temporary folders.
class StartUp {
public:
    // The members, the temporary folder included, are built before this body runs, so its path can
    // be used here. The action script gets the owner's execute bit added to the permissions it
    // already has, since setPermissions replaces the whole set.
    StartUp() {
        SetupEnvironment environment;
        environment.resourcesFolder = m_dir.path() + "/resources";
        environment.homeFolder = m_dir.path() + "/home";
        environment.dataHome = m_dir.path() + "/data";
        environment.programFolder = m_dir.path() + "/bin";
        environment.defaultsFile = defaultsFile();
        setup = std::make_unique<SetupManager>(environment);
        const QString action = writeFile(environment.programFolder + "/kestrune-finder-action", "#!/bin/sh\n");
        QFile::setPermissions(action, QFile::permissions(action) | QFile::ExeOwner);
    }

    QString defaultsFile() const { return m_dir.path() + "/defaults.ini"; }
    UserDefaults defaults() const { return UserDefaults(defaultsFile()); }
    QString installedManifest() const {
        return m_dir.path() + "/home/" + SetupManager::kInstalledPanelFolder + "/CSXS/manifest.xml";
    }
    void carryPanel(const QString& version) {
        writeFile(m_dir.path() + "/resources/PremierePlugin/CSXS/manifest.xml", panelManifest(version));
    }

    // The functions capture this and the delegate gets a plain pointer to the setup manager, so
    // the StartUp must outlive each delegate made here. Several can be made in turn over the same
    // folders and defaults, each standing for another launch.
    std::unique_ptr<AppDelegate> delegate(const QString& version = "2.0.0") {
        AppDelegate::Environment environment;
        environment.createStatusItem = [this] { steps.append("status item"); };
        environment.startAnalyticsSession = [this] { steps.append("analytics session"); };
        environment.track = [this](const AnalyticsEvent& event) { tracked.append(event); };
        environment.showOnboarding = [this](std::function<void()> done) {
            steps.append("onboarding");
            // Kept instead of called, so the wizard stays open until the test itself calls
            // completeOnboarding.
            completeOnboarding = std::move(done);
        };
        environment.setup = setup.get();
        environment.defaultsFile = defaultsFile();
        environment.currentVersion = version;
        return std::make_unique<AppDelegate>(environment);
    }

    std::unique_ptr<SetupManager> setup;
    QStringList steps;
    QList<AnalyticsEvent> tracked;
    std::function<void()> completeOnboarding;

private:
    QTemporaryDir m_dir;
};

}  // namespace

TEST(AppDelegate, VersionBookkeepingSendsAnUpdateEventOnlyWhenTheVersionChanged) {
    StartUp start;
    // With the wizard already done, the launches below differ only in their version numbers.
    start.setup->completeOnboarding();
    struct Case {
        const char* stored;  // nullptr: never launched
        const char* running;
        // The event follows from a stored value that differs, not from version order: "unknown"
        // against 2.0.1 sends one. With nothing stored there is no version to update from, so no
        // event is sent, yet the running version is still saved.
        bool updated;
    } cases[] = {{nullptr, "2.0.0", false}, {"2.0.0", "2.0.0", false}, {"1.9.0", "2.0.0", true}, {"unknown", "2.0.1", true}};
    for (const Case& c : cases) {
        if (c.stored) start.defaults().set(AppDelegate::kLastAppVersionKey, QString(c.stored));
        else start.defaults().remove(AppDelegate::kLastAppVersionKey);
        // The same StartUp serves all cases, so events from the launch before would spoil the
        // count.
        start.tracked.clear();
        start.delegate(c.running)->applicationDidFinishLaunching();
        EXPECT_EQ(start.defaults().stringValue(AppDelegate::kLastAppVersionKey), c.running);
        ASSERT_EQ(start.tracked.size(), c.updated ? 1 : 0) << (c.stored ? c.stored : "none");
        if (c.updated) {
            EXPECT_EQ(start.tracked[0].eventType, "app_updated");
            EXPECT_EQ(start.tracked[0].eventData.value("from_version"), AnyCodableValue(QString(c.stored)));
            EXPECT_EQ(start.tracked[0].eventData.value("to_version"), AnyCodableValue(QString(c.running)));
        }
    }
    // The steps are not cleared between cases, so these two come from the first launch.
    EXPECT_EQ(start.steps.mid(0, 2), (QStringList{"status item", "analytics session"}));
}

// The carried panel is 2.1 and the installed one 2.0, so an update is due from the start and only
// the open wizard holds it back.
TEST(AppDelegate, FirstRunWaitsForTheWizardBeforeUpdatingThePanel) {
    StartUp start;
    start.carryPanel("2.1");
    writeFile(start.installedManifest(), panelManifest("2.0"));
    auto delegate = start.delegate();
    QSignalSpy finished(delegate.get(), &AppDelegate::postLaunchTaskFinished);

    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(start.steps, (QStringList{"status item", "analytics session", "onboarding"}));
    // Runs the event loop for a moment, so that an update wrongly queued at launch would have a
    // chance to show up before the check.
    QTest::qWait(50);
    EXPECT_EQ(finished.size(), 0) << "the panel waits for the wizard";
    EXPECT_EQ(start.setup->currentlyInstalledPremierePluginVersion(), QString("2.0"));
    EXPECT_TRUE(start.setup->isFinderExtensionEnabled()) << "the file-manager command is installed at every start";

    start.completeOnboarding();
    // Waits because the update may finish only after the wizard's callback has returned; the
    // installed version is read once the signal has come.
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(start.setup->currentlyInstalledPremierePluginVersion(), QString("2.1"));
}

TEST(AppDelegate, CompletedOnboardingWithoutSchemaVersionIsMigratedAndSkipsTheWizard) {
    StartUp start;
    // Sets only the completed flag, so the defaults hold no schema version and the launch has to
    // write "1" itself.
    start.setup->setHasCompletedOnboarding(true);
    auto delegate = start.delegate();
    QSignalSpy finished(delegate.get(), &AppDelegate::postLaunchTaskFinished);
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(start.steps.contains("onboarding"));
    EXPECT_EQ(start.defaults().stringValue(SetupManager::kLastOnboardingSchemaVersionKey), "1");
    // Checked with no event loop run in between, so the signal must come from within the launch
    // call.
    EXPECT_EQ(finished.size(), 1) << "no panel installed: nothing to update, at once";
    EXPECT_FALSE(start.setup->isPremierePluginInstalled());

    // An older wizard schema shows the wizard again.
    start.defaults().set(SetupManager::kLastOnboardingSchemaVersionKey, "0");
    // Cleared so that an "onboarding" step found below can only come from the second launch.
    start.steps.clear();
    start.delegate()->applicationDidFinishLaunching();
    EXPECT_TRUE(start.steps.contains("onboarding"));
}
