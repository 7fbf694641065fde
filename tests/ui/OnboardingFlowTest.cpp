/*
 * Checks how the wizard moves between steps and what its frame shows around them: the Next and
 * Back buttons, the progress dots and the values copied from the settings. The tests of pure step
 * order build an OnboardingState directly, without a window, while the others open the wizard and
 * read its widgets after changing the state. In each test the application state is started first,
 * because services() hands out pointers to it.
 */
#include "OnboardingFixture.h"

#include "ui/onboarding/ProgressDots.h"

#include "support/WaitFor.h"

#include <QLabel>
#include <QPushButton>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

Config withEditors(QStringList codes) {
    Config config = Config::defaultValue();
    config.selectedNLEs = std::move(codes);
    return config;
}

}  // namespace

// An editor's setup step is passed over in both directions unless that editor is chosen. With only
// "premiere", Next from premierePlugin skips resolveSetup and lands on chromeExtension, and Back
// from there returns to premierePlugin. A code without a setup step, such as "avid", adds nothing,
// so Back from resolveSetup goes straight to softwareSelection.
TEST_F(OnboardingFixture, StepsFiveAndSixFollowTheChosenEditors) {
    start(Config::defaultValue());
    struct Case {
        QSet<QString> editors;
        Step from;
        bool forward;
        Step expected;
    };
    const QList<Case> cases{
        {{"resolve"}, Step::softwareSelection, true, Step::resolveSetup},
        {{"resolve"}, Step::chromeExtension, false, Step::resolveSetup},
        {{"premiere"}, Step::premierePlugin, true, Step::chromeExtension},
        {{"premiere"}, Step::chromeExtension, false, Step::premierePlugin},
        {{"premiere"}, Step::softwareSelection, true, Step::premierePlugin},
        {{}, Step::softwareSelection, true, Step::chromeExtension},
        {{}, Step::chromeExtension, false, Step::softwareSelection},
        {{"premiere", "resolve"}, Step::premierePlugin, true, Step::resolveSetup},
        {{"avid"}, Step::resolveSetup, false, Step::softwareSelection},
    };
    for (const Case& c : cases) {
        // Each case gets a state of its own, and its fields are assigned directly, so the editors
        // and step of the case before cannot leak in.
        OnboardingState state(services(), {});
        state.selectedNLEs = c.editors;
        state.currentStep = c.from;
        if (c.forward) state.proceedToNextStep();
        else state.goBack();
        EXPECT_EQ(state.currentStep, c.expected) << onboardingStepName(c.from).toStdString() << " with "
                                                 << QStringList(c.editors.values()).join(',').toStdString();
    }
}

TEST_F(OnboardingFixture, TheLastStepHasNoNextAndBackCommitsNothing) {
    Config config = Config::defaultValue();
    // Analytics is on from the start, so that a step event would reach the queue if one of the
    // moves tracked it.
    config.analyticsEnabled = true;
    start(config);
    OnboardingState state(services(), {});
    state.currentStep = Step::complete;
    int changes = 0;
    QObject::connect(&state, &OnboardingState::changed, [&] { ++changes; });
    state.proceedToNextStep();
    EXPECT_EQ(state.currentStep, Step::complete);
    EXPECT_EQ(changes, 0);
    state.goBack();
    EXPECT_EQ(state.currentStep, Step::terms);
    // The marker is tracked after both moves. Waiting for it makes the missing "onboarding_step"
    // mean that none was tracked, not that it had yet to be written.
    const QStringList types = queuedTypesAfterMarker();
    EXPECT_FALSE(types.contains("onboarding_step")) << types.join(',').toStdString();
    EXPECT_FALSE(storedConfig()->termsAcceptedVersion.has_value());
}

TEST_F(OnboardingFixture, NextTitlesAndTheTermsGate) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    OnboardingState& state = wizardView.state();
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");
    EXPECT_FALSE(wizardView.backButton()->isVisible()) << "no Back on the first step";

    goTo(Step::premierePlugin);
    EXPECT_EQ(state.nextButtonTitleKey(), "common.skip") << "no panel installed";
    EXPECT_EQ(wizardView.nextButton()->text(), "Skip");
    ASSERT_TRUE(m_setup->installPremierePlugin());
    // The panel was installed through m_setup and not through the wizard, so the step is left and
    // entered again before the title is read.
    state.set(&OnboardingState::currentStep, Step::projectSetup);
    state.set(&OnboardingState::currentStep, Step::premierePlugin);
    EXPECT_EQ(wizardView.nextButton()->text(), "Next") << "the panel is there now";

    goTo(Step::projectSetup);
    state.set(&OnboardingState::projectRoot, QString());
    EXPECT_EQ(wizardView.nextButton()->text(), "Skip");
    // Only the field is set, no such folder is made: a root that is not empty is enough to turn
    // Skip into Next.
    state.set(&OnboardingState::projectRoot, QString("/work"));
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");

    goTo(Step::terms);
    EXPECT_FALSE(wizardView.nextButton()->isEnabled());
    saveWizard("onboarding-frame-terms-disabled.png");
    // Acceptance has to enable Next while the step stays open, without a change of step in
    // between.
    state.set(&OnboardingState::termsAccepted, true);
    EXPECT_TRUE(wizardView.nextButton()->isEnabled());
    EXPECT_TRUE(wizardView.backButton()->isEnabled());
}

TEST_F(OnboardingFixture, ShowingCopiesTheSettings) {
    struct Case {
        QString language;
        bool completed;
        QStringList roots;
        QString expectedLanguage;
        QString expectedRoot;
    };
    // The stored language counts only once onboarding has been completed: "de" gives "de" after
    // completion but "en" before it. Of several roots the wizard takes the first, so "/a" and "/b"
    // give "/a".
    const QList<Case> cases{
        {"de", true, {"", "/a"}, "de", ""},
        {"de", false, {"/a"}, "en", "/a"},
        {"", true, {}, "en", ""},
        {"nl", true, {"/a", "/b"}, "nl", "/a"},
    };
    Config config = Config::defaultValue();
    config.useGenreMoodDetection = false;
    config.musicClassification = MusicMode::genre;
    config.useSfxSubfolders = false;
    config.startAtLogin = true;
    config.folderStructurePreset = FolderStructurePreset::flat;
    config.selectedNLEs = {"resolve"};
    start(config);
    for (const Case& c : cases) {
        Config next = m_state->config();
        next.appLanguage = c.language;
        next.projectRoots = c.roots;
        m_state->setConfig(next);
        m_setup->setHasCompletedOnboarding(c.completed);
        // The window of the case before is still open here. Showing the wizard again must
        // therefore start over at the welcome step with the current settings, not keep the earlier
        // values.
        OnboardingState& state = openWizard().state();
        EXPECT_EQ(state.selectedLanguage, c.expectedLanguage);
        EXPECT_EQ(state.wizardLocale.name().left(2), c.expectedLanguage);
        EXPECT_EQ(view().locale().name().left(2), c.expectedLanguage) << "the view runs under the wizard's locale";
        EXPECT_EQ(state.projectRoot, c.expectedRoot);
        EXPECT_FALSE(state.musicClassifyEnabled);
        // The mode is copied even though classification is switched off, so it is still there if
        // the user turns the switch on again.
        EXPECT_EQ(state.musicMode, MusicMode::genre);
        EXPECT_FALSE(state.sfxSubfoldersEnabled);
        EXPECT_TRUE(state.autoStartEnabled);
        EXPECT_EQ(state.selectedFolderStructure, FolderStructurePreset::flat);
        EXPECT_EQ(state.selectedNLEs, QSet<QString>{"resolve"});
        EXPECT_FALSE(state.termsAccepted);
        EXPECT_EQ(state.currentStep, Step::welcome);
    }
}

TEST_F(OnboardingFixture, ProgressDotsCountTheVisibleSteps) {
    struct Case {
        QStringList editors;
        int dots;
    };
    // Each editor brings one setup step: both give 12 dots, one gives 11 and none gives 10.
    for (const Case& c : QList<Case>{{{"premiere", "resolve"}, 12}, {{"resolve"}, 11}, {{}, 10}}) {
        // The first case starts the application state, and the later ones only change the editors
        // in the running one.
        if (!m_state) start(withEditors(c.editors));
        else {
            Config next = m_state->config();
            next.selectedNLEs = c.editors;
            m_state->setConfig(next);
        }
        OnboardingView& wizardView = openWizard();
        ProgressDots* dots = wizardView.progressIndicator();
        EXPECT_EQ(dots->dotCount(), c.dots);
        EXPECT_TRUE(dots->isDotFilled(0));
        for (int i = 1; i < dots->dotCount(); ++i) EXPECT_FALSE(dots->isDotFilled(i)) << i;
        if (c.editors == QStringList{"resolve"}) saveWizard("onboarding-frame-resolve-only.png");
        goTo(Step::complete);
        for (int i = 0; i < dots->dotCount(); ++i) {
            EXPECT_TRUE(dots->isDotFilled(i)) << i;
            // A bar joins two neighbouring dots, so there is one bar fewer than dots and the last
            // dot has none after it.
            if (i + 1 < dots->dotCount()) EXPECT_TRUE(dots->isBarFilled(i)) << i;
        }
    }
}

TEST_F(OnboardingFixture, ChoosingAnEditorChangesTheDotsAtOnce) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::softwareSelection);
    // The default settings hold both editors, so the count drops from 12 to 11. No event loop pass
    // and no change of step comes before the check, hence the dots must follow within change()
    // itself.
    wizardView.state().change([](OnboardingState& state) { state.selectedNLEs.remove("resolve"); });
    EXPECT_EQ(wizardView.progressIndicator()->dotCount(), 11);
    // The dots of the steps reached so far: welcome to softwareSelection.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(wizardView.progressIndicator()->isDotFilled(i), i <= 4) << i;
}

}  // namespace kestrune::test
