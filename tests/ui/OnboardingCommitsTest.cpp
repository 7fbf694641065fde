/*
 * Checks what the wizard writes when Next is pressed, and what stays unwritten when a save fails.
 * Tests put choices into the wizard state, press Next, then compare the step reached with the
 * config file, the user defaults, the autostart entry and the analytics queue. A commit has to
 * succeed before the wizard moves on, and the terms step is the one that marks onboarding as
 * complete. Write failures are switched on for the whole process, so a guard object lifts them
 * again when it goes out of scope.
 */
#include "OnboardingFixture.h"

#include "platform/AtomicFile.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// Lifts an injected write failure however the test ends.
struct FailingWrites {
    // A limit of zero bytes makes the very next atomic write fail, so create the object only after
    // the test's own setup has been written.
    FailingWrites() { AtomicFile::setFailAfterBytesForTesting(0); }
    ~FailingWrites() { lift(); }
    // A negative limit turns the failure off. Tests may call this early to retry a save; the
    // destructor then calls it a second time, which just sets the same value again.
    void lift() { AtomicFile::setFailAfterBytesForTesting(-1); }
};

}  // namespace

TEST_F(OnboardingFixture, LanguageNextWritesTheSettingsAndThePreferredLanguages) {
    start(Config::defaultValue());
    openWizard();
    goTo(Step::language);
    // Changes the language and the locale in one update, as the state keeps them as separate
    // fields. Nothing is written until Next.
    wizard().change([](OnboardingState& state) {
        state.selectedLanguage = "nl";
        state.wizardLocale = QLocale("nl");
    });
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::musicClassify);
    EXPECT_EQ(storedJson()["appLanguage"], "nl");
    EXPECT_EQ(UserDefaults::standard().stringList(AppState::kLanguagesKey), QStringList{"nl"});
    EXPECT_EQ(view().nextButton()->text(), "Next") << "the titles stay in the program's language";
}

TEST_F(OnboardingFixture, EachStepCommitsItsOwnFields) {
    Config initial = Config::defaultValue();
    // A stored template to start from. The workflow step must replace it with the newly scanned
    // folder, so "/work/example" may not be left at the end.
    CustomFolderTemplate kept;
    kept.sourcePath = "/work/example";
    kept.folderTree.name = "example";
    initial.customFolderTemplate = kept;
    start(initial);
    openWizard();
    goTo(Step::musicClassify);
    // Fields of several steps change at once on purpose. Each Next below may then write its own
    // step's fields and nothing of the later ones, though they already wait in the state.
    wizard().change([](OnboardingState& state) {
        state.musicClassifyEnabled = false;
        state.musicMode = MusicMode::genre;
        state.sfxSubfoldersEnabled = false;
        state.selectedNLEs = {"resolve", "zeta", "premiere", "avid"};
        state.selectedFolderStructure = FolderStructurePreset::custom;
        state.templateFolderPath = "/work/other";  // scanned, but never analysed
        state.scannedFolderTree = FolderNode{};
    });
    pressNext();
    EXPECT_EQ(storedJson()["useGenreMoodDetection"], false);
    EXPECT_EQ(storedJson()["musicClassification"], "genre");
    // The state already says false, but the file keeps the default until the next press commits
    // the step that owns this field.
    EXPECT_EQ(storedJson()["useSfxSubfolders"], true) << "not this step's";
    pressNext();
    EXPECT_EQ(storedJson()["useSfxSubfolders"], false);
    pressNext();
    // The stored order is neither the one given above (resolve, zeta, premiere, avid) nor
    // alphabetical, which would put avid first. The commit arranges the entries itself, with zeta
    // at the end.
    EXPECT_EQ(storedJson()["selectedNLEs"], Json::parse(R"(["premiere","resolve","avid","zeta"])"));
    EXPECT_EQ(wizard().currentStep, Step::premierePlugin);
    goTo(Step::workflow);
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms);
    EXPECT_EQ(storedConfig()->folderStructurePreset, FolderStructurePreset::custom);
    // Never analysed: the scanned folders are the user's own layout all the same.
    ASSERT_TRUE(storedConfig()->customFolderTemplate.has_value());
    // The path comes from the scan made in the wizard, not from the template in the initial
    // config. The mapping stays at its default because no analysis supplied one.
    EXPECT_EQ(storedConfig()->customFolderTemplate->sourcePath, "/work/other");
    EXPECT_EQ(storedConfig()->customFolderTemplate->folderTree, FolderNode{});
    EXPECT_EQ(storedConfig()->customFolderTemplate->mapping, FolderTypeMapping{});
    // Storing choices is not enough to finish: completion waits for the terms commit.
    EXPECT_FALSE(m_setup->hasCompletedOnboarding());
}

TEST_F(OnboardingFixture, TermsCommitCompletesOnboardingAndSurvivesTheCloseBox) {
    start(Config::defaultValue());
    openWizard();
    goTo(Step::terms);
    wizard().change([](OnboardingState& state) {
        state.termsAccepted = true;
        state.autoStartEnabled = true;
    });
    const double before = now();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::complete);
    EXPECT_TRUE(QFileInfo(autostartFolder() + "/kestrune.desktop").isFile());
    const Json stored = storedJson();
    EXPECT_EQ(stored["termsAcceptedVersion"], "1.0");
    EXPECT_EQ(stored["startAtLogin"], true);
    ASSERT_TRUE(storedConfig()->termsAcceptedDate.has_value());
    // The slack of 1 allows for a date that loses its fraction when stored: if before is 1000.6, a
    // stored 1000 still passes against 999.6.
    EXPECT_GE(*storedConfig()->termsAcceptedDate, before - 1);
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
    EXPECT_EQ(UserDefaults::standard().stringValue(SetupManager::kLastOnboardingSchemaVersionKey), "1");
    // Closing goes through the window's own close path. The wait ends when the controller no
    // longer holds a window, and the completed mark must outlast that.
    OnboardingWindowController::window()->close();
    EXPECT_TRUE(waitFor([] { return OnboardingWindowController::window() == nullptr; }));
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
}

TEST_F(OnboardingFixture, StepEventsOnlyWithAnalyticsOnAndTheWizardEventOnOptIn) {
    start(Config::defaultValue());
    openWizard();
    // Two steps are left while analytics is still off. The exact list of types below would show
    // their events if they had been recorded or held back for later.
    pressNext();
    pressNext();
    goTo(Step::terms);
    wizard().change([](OnboardingState& state) {
        state.termsAccepted = true;
        state.analyticsOptIn = true;
        state.selectedLanguage = "de";
        state.musicClassifyEnabled = false;
        state.autoStartEnabled = false;
    });
    pressNext();
    // The opt-in applies from the commit on: its event and the move to the last step are recorded.
    ASSERT_TRUE(waitFor([&] { return m_analytics->queuedEvents().size() >= 2; }));
    const QList<AnalyticsEvent> events = m_analytics->queuedEvents();
    QStringList types;
    for (const AnalyticsEvent& event : events) types.append(event.eventType);
    // The order matters too: the commit records the completed wizard first, and the move to the
    // last step follows.
    EXPECT_EQ(types, (QStringList{"wizard_completed", "onboarding_step"})) << "nothing from before the terms";
    ASSERT_EQ(types.count("wizard_completed"), 1) << types.join(',').toStdString();
    const AnalyticsEvent& completed = events[types.indexOf("wizard_completed")];
    EXPECT_EQ(completed.eventData.value("language_chosen"), AnyCodableValue(QString("de")));
    EXPECT_EQ(completed.eventData.value("music_classify"), AnyCodableValue(false));
    // This test never sets the sound effects choice, so the event carries the default, true,
    // beside the values changed above.
    EXPECT_EQ(completed.eventData.value("sfx_subfolders"), AnyCodableValue(true));
    EXPECT_EQ(completed.eventData.value("auto_start"), AnyCodableValue(false));
    EXPECT_EQ(completed.eventData.value("analytics_opt_in"), AnyCodableValue(true));
    // Five entries are checked by name above, so the size shows that the event carries no other
    // data.
    EXPECT_EQ(completed.eventData.size(), 5);
    // From here on the steps are recorded.
    wizard().goBack();
    pressNext();
    // Waits for two more than the events copied earlier, so with two in that copy the queue must
    // reach four. The older events stay queued and cannot satisfy the wait on their own.
    ASSERT_TRUE(waitFor([&] { return m_analytics->queuedEvents().size() >= events.size() + 2; }));
    EXPECT_EQ(m_analytics->queuedEvents().last().eventType, "onboarding_step");
    EXPECT_EQ(m_analytics->queuedEvents().last().eventData.value("step"), AnyCodableValue(QString("complete")));
    EXPECT_EQ(m_analytics->queuedEvents().last().eventData.value("step_index"), AnyCodableValue(std::int64_t(12)));
}

TEST_F(OnboardingFixture, AFailedSaveKeepsTheStepAndShowsWhy) {
    start(Config::defaultValue());
    openWizard();
    goTo(Step::language);
    // Both snapshots are taken before the failure is switched on, so the comparisons below can
    // show that neither store changed by even one byte.
    const QByteArray configBefore = readFile(m_configManager->configURL());
    const QString defaultsBefore = defaultsText();
    wizard().set(&OnboardingState::selectedLanguage, QString("nl"));
    FailingWrites failing;
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::language);
    QLabel* line = view().commitErrorLine();
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith("Your choices could not be saved: ")) << line->text().toStdString();
    // This is the system's text for a full disk; the line has to pass the cause on instead of only
    // saying that the save failed.
    EXPECT_TRUE(line->text().contains("No space left on device")) << line->text().toStdString();
    EXPECT_EQ(wizard().selectedLanguage, "nl") << "the choice stays in the wizard";
    saveWizard("onboarding-frame-save-failed.png");
    EXPECT_EQ(readFile(m_configManager->configURL()), configBefore);
    // The preferred languages may be written only after the config was saved. In the other order
    // the two stores would disagree after a failure.
    EXPECT_EQ(defaultsText(), defaultsBefore) << "no preferred languages after a failed save";

    // The retry needs no new choice: "nl" is still in the wizard state, so pressing Next again
    // commits it and clears the error line.
    failing.lift();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::musicClassify);
    EXPECT_FALSE(view().commitErrorLine()->isVisible());
    EXPECT_EQ(storedJson()["appLanguage"], "nl");
    EXPECT_EQ(UserDefaults::standard().stringList(AppState::kLanguagesKey), QStringList{"nl"});
}

TEST_F(OnboardingFixture, AFailedSaveAndAFailedCheckAreShownInView) {
    // The language step is taller than the step area: a reason laid out under it would not be seen.
    start(Config::defaultValue());
    openWizard();
    goTo(Step::language);
    wizard().set(&OnboardingState::selectedLanguage, QString("nl"));
    {
        // The inner scope limits the failure to this one press. The error line must stay after
        // writes work again, as it goes with the failed commit.
        FailingWrites failing;
        pressNext();
    }
    ASSERT_EQ(wizard().currentStep, Step::language);
    EXPECT_TRUE(inVisibleStepArea(view().commitErrorLine()));

    // The browser step's check, running and failed, below its long instructions.
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::stall());
    m_probePort = server.port();
    // The wizard is opened again once the server's port is set, so the check below goes to the
    // scripted server.
    openWizard();
    goTo(Step::chromeExtension);
    pressNext();
    ASSERT_TRUE(server.waitForRequests(1));
    // Finds the widget by object name at each call instead of keeping a pointer, so the lookup
    // follows the view that is current at that moment.
    auto shown = [&](const char* name) { return view().findChild<QWidget*>(QLatin1String(name)); };
    // Being visible is not enough here, as a widget below the scrolled area also counts as visible
    // to Qt. The helper asks whether it lies in the part of the step the user sees.
    EXPECT_TRUE(inVisibleStepArea(shown("checkingRow")));
    server.releaseStalled(ScriptedResponse::withStatus(500));
    ASSERT_TRUE(waitFor([&] { return wizard().extensionCheckFailed; }));
    EXPECT_TRUE(inVisibleStepArea(shown("failedBox")));
    EXPECT_FALSE(shown("checkingRow")->isVisible());
    saveWizard("onboarding-browser-failed-in-view.png");
}

TEST_F(OnboardingFixture, AFailedTermsSaveDoesNotCompleteOnboarding) {
    start(Config::defaultValue());
    openWizard();
    goTo(Step::terms);
    wizard().change([](OnboardingState& state) {
        state.termsAccepted = true;
        state.analyticsOptIn = true;
        state.autoStartEnabled = false;
    });
    // Switched on after the wizard is at the terms step, so the commit of the terms is the write
    // that fails.
    FailingWrites failing;
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms);
    EXPECT_TRUE(view().commitErrorLine()->isVisible());
    EXPECT_FALSE(m_setup->hasCompletedOnboarding());
    // Neither the completed mark nor the accepted version may remain from a failed commit, or the
    // next start could take the terms as accepted.
    EXPECT_FALSE(storedConfig()->termsAcceptedVersion.has_value());
    failing.lift();
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::complete);
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
    // Next was pressed twice, but the failed press must leave no event behind; recording before
    // the save would give a count of 2.
    EXPECT_EQ(queuedTypesAfterMarker().count("wizard_completed"), 1) << "one event, from the commit that was kept";
}

TEST_F(OnboardingFixture, ALoginItemThatCannotBeWrittenShowsTheRealState) {
    start(Config::defaultValue());
    QDir().mkpath(QFileInfo(autostartFolder()).path());
    // Puts an ordinary file where the autostart folder belongs. Its parent is created first so
    // this write succeeds, and creating kestrune.desktop below it then fails with "Not a
    // directory".
    writeFile(autostartFolder(), "not a folder");
    openWizard();
    goTo(Step::terms);
    wizard().change([](OnboardingState& state) {
        state.termsAccepted = true;
        state.autoStartEnabled = true;
    });
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::terms);
    // The failed change turns the choice back to false in the state. That is also why the second
    // press succeeds: there is no login item left to write.
    EXPECT_FALSE(wizard().autoStartEnabled) << "the switch shows that nothing starts at login";
    ASSERT_TRUE(wizard().loginItemError.has_value());
    EXPECT_EQ(*wizard().loginItemError,
              "Starting at login could not be changed (" + autostartFolder() + "/kestrune.desktop): Not a directory")
        << "the system's reason from the string tables";
    EXPECT_FALSE(m_state->config().startAtLogin);
    EXPECT_FALSE(m_setup->hasCompletedOnboarding());
    // The login item is part of the terms commit, so its failure holds back the acceptance as well
    // and the whole step can be repeated.
    EXPECT_FALSE(storedConfig()->termsAcceptedVersion.has_value());
    // With the switch off, Next goes on.
    pressNext();
    EXPECT_EQ(wizard().currentStep, Step::complete);
    // A successful commit clears the earlier error, so the message does not follow the user to the
    // last step.
    EXPECT_FALSE(wizard().loginItemError.has_value());
    EXPECT_TRUE(m_setup->hasCompletedOnboarding());
}

}  // namespace kestrune::test
