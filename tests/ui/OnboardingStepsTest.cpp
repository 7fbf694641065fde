/*
 * Opens the wizard on one step after another and operates its widgets, then compares them with the
 * wizard's state, the files on disk and the frame around the step. A test moves with goTo(),
 * fetches the typed view of that step with stepView() and clicks its buttons or changes the state.
 * Panel installs finish later, so those tests wait for isInstalling to fall before they read the
 * outcome. Several steps look at the disk when they are entered, which is why tests that change
 * files leave a step and come back.
 */
#include "OnboardingFixture.h"

#include "ui/common/SegmentedControl.h"
#include "ui/common/Text.h"
#include "ui/onboarding/FolderPreview.h"
#include "ui/onboarding/LanguageStepView.h"
#include "ui/onboarding/MusicClassifyStepView.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/onboarding/PremierePluginStepView.h"
#include "ui/onboarding/ProgressDots.h"
#include "ui/onboarding/ResolveSetupStepView.h"
#include "ui/onboarding/SelectableCard.h"
#include "ui/onboarding/SfxSubfoldersStepView.h"
#include "ui/onboarding/SoftwareSelectionStepView.h"

#include "support/TestEnvironment.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// Gives the current step's content as the view type the test expects, so the wizard has to be on
// that step already. On a mismatch the message names the class that is really shown.
template <typename View>
View& stepView(OnboardingView& wizardView) {
    auto* view = qobject_cast<View*>(wizardView.stepContent());
    EXPECT_NE(view, nullptr) << "the step shows " << wizardView.stepContent()->metaObject()->className();
    return *view;
}

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    // isVisibleTo(root) asks whether a label would show if root did, so labels hidden inside the
    // step are left out whatever the state of the window itself.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) texts.append(label->text());
    return texts;
}

}  // namespace

TEST_F(OnboardingFixture, WelcomeShowsTheLogoAndThreeFeatures) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    const QStringList texts = visibleTexts(wizardView.stepContent());
    EXPECT_TRUE(texts.contains("Welcome to Kestrune")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Spots new downloads"));
    EXPECT_TRUE(texts.contains("Imports into your editor"));
    // The logo label is found by its object name, so this check depends on the name "logo" staying
    // as it is.
    EXPECT_FALSE(wizardView.stepContent()->findChild<QLabel*>("logo")->pixmap().isNull());
    saveWizard("onboarding-welcome.png");
}

TEST_F(OnboardingFixture, ALanguageRowIsMarkedOnlyByItsExactCode) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::language);
    auto& languages = stepView<LanguageStepView>(wizardView);
    EXPECT_EQ(languages.markedLanguage(), "en");
    saveWizard("onboarding-language-en.png");
    // The codes are set on the state and not clicked, which allows values that no row stands for.
    // "DE" differs from "de" in letter case alone and still does not mark that row.
    for (const auto& [code, marked] : QList<std::pair<QString, QString>>{{"de", "de"}, {"DE", ""}, {"xx", ""}}) {
        wizard().set(&OnboardingState::selectedLanguage, code);
        EXPECT_EQ(languages.markedLanguage(), marked) << code.toStdString();
    }

    // The raw bytes are kept from before the click, so that any write of different settings shows
    // up in the comparison below, whichever field it touched.
    const QByteArray stored = readFile(m_configManager->configURL());
    languages.row("de")->click();
    EXPECT_EQ(languages.markedLanguage(), "de");
    EXPECT_EQ(wizard().selectedLanguage, "de");
    EXPECT_EQ(wizard().wizardLocale.name(), "de_DE");
    EXPECT_EQ(wizardView.locale().name(), "de_DE");
    const QStringList texts = visibleTexts(&languages);
    EXPECT_TRUE(texts.contains("Choose your language")) << "texts stay in the program's language";
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Fran\u00e7ais")));
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");
    EXPECT_EQ(readFile(m_configManager->configURL()), stored) << "nothing is saved before Next";
    languages.row("de")->click();
    EXPECT_EQ(languages.markedLanguage(), "de") << "a row never deselects";
    saveWizard("onboarding-language-de.png");
}

TEST_F(OnboardingFixture, MusicAndSoundEffectSwitchesHideTheirChoicesAndKeepThem) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::musicClassify);
    auto& music = stepView<MusicClassifyStepView>(wizardView);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(music.preview()->subfolders(), (QStringList{"Happy", "Dark", "Epic", "Peaceful"}));
    saveWizard("onboarding-music-mood.png");
    // Segment 1 is the genre mode. The preview has to change its folder names along with the mode,
    // without leaving the step.
    music.picker()->segment(1)->click();
    EXPECT_EQ(wizard().musicMode, MusicMode::genre);
    EXPECT_EQ(music.preview()->subfolders(), (QStringList{"EDM", "Hip Hop", "Rock", "Cinematic"}));
    saveWizard("onboarding-music-genre.png");
    EXPECT_EQ(music.picker()->width(), 200);

    music.toggle()->click();
    EXPECT_FALSE(wizard().musicClassifyEnabled);
    EXPECT_FALSE(music.picker()->isVisible());
    EXPECT_FALSE(music.preview()->isVisible());
    EXPECT_EQ(wizard().musicMode, MusicMode::genre) << "hiding keeps the mode";
    saveWizard("onboarding-music-off.png");
    music.toggle()->click();
    // Hiding is checked right after the click, but showing is waited for, as the preview may need
    // some passes of the event loop before it is visible.
    EXPECT_TRUE(waitFor([&] { return music.preview()->isVisible(); }));
    // The switch only hides the choice. Genre was picked before it went off, so segment 1 and the
    // genre folders must be back without another click.
    EXPECT_EQ(music.picker()->currentIndex(), 1);
    EXPECT_EQ(music.preview()->subfolders(), (QStringList{"EDM", "Hip Hop", "Rock", "Cinematic"}));

    goTo(Step::sfxSubfolders);
    auto& sfx = stepView<SfxSubfoldersStepView>(wizardView);
    EXPECT_TRUE(waitFor([&] { return sfx.preview()->isVisible(); }));
    EXPECT_EQ(sfx.preview()->subfolders(), (QStringList{"Impacts", "Swooshes", "Foley", "Ambience"}));
    saveWizard("onboarding-sfx-on.png");
    sfx.toggle()->click();
    EXPECT_FALSE(wizard().sfxSubfoldersEnabled);
    EXPECT_FALSE(sfx.preview()->isVisible());
    saveWizard("onboarding-sfx-off.png");
}

// A card click toggles its code, except that the last code left cannot be removed. The rule counts
// the codes in the set and not the selected cards, so a code without a card here, such as "avid",
// also keeps the set from being empty.
TEST_F(OnboardingFixture, EditorCardsNeverTakeAwayTheLastCode) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::softwareSelection);
    auto& software = stepView<SoftwareSelectionStepView>(wizardView);
    saveWizard("onboarding-software-both.png");
    const auto click = [&](const char* code) { software.card(code)->click(); };
    using Codes = QSet<QString>;
    click("premiere");
    EXPECT_EQ(wizard().selectedNLEs, Codes{"resolve"});
    EXPECT_EQ(wizardView.progressIndicator()->dotCount(), 11) << "the dots follow at once";
    EXPECT_FALSE(software.card("premiere")->isSelected());
    saveWizard("onboarding-software-resolve.png");
    click("resolve");
    // The set holds only "resolve" at this point, so the click changes nothing.
    EXPECT_EQ(wizard().selectedNLEs, Codes{"resolve"}) << "the last one stays";
    click("premiere");
    EXPECT_EQ(wizard().selectedNLEs, (Codes{"premiere", "resolve"}));
    EXPECT_EQ(wizardView.progressIndicator()->dotCount(), 12);

    // An empty set can still come from the state, and a click then has to add its code.
    wizard().set(&OnboardingState::selectedNLEs, Codes{});
    click("resolve");
    EXPECT_EQ(wizard().selectedNLEs, Codes{"resolve"});
    // Three codes allow two removals: "premiere" goes, then "resolve", and "avid" remains. Both
    // cards may end up unselected, because the set is still not empty.
    wizard().set(&OnboardingState::selectedNLEs, Codes{"premiere", "resolve", "avid"});
    click("premiere");
    click("resolve");
    EXPECT_EQ(wizard().selectedNLEs, Codes{"avid"});
    EXPECT_FALSE(software.card("premiere")->isSelected());
    EXPECT_FALSE(software.card("resolve")->isSelected());
}

TEST_F(OnboardingFixture, ResolveChecksFollowTheDisk) {
    QTemporaryDir tools;
    const QString python = writeFile(tools.path() + "/second/python3", "#!/bin/sh\n");
    // The file gets the owner's execute permission, as a real interpreter would have.
    QFile::setPermissions(python, QFile::permissions(python) | QFileDevice::ExeOwner);
    const QString modulesFolder = tools.path() + "/Modules";
    QDir().mkpath(modulesFolder);
    const QString modulesFile = writeFile(tools.path() + "/ModulesFile", "x");
    struct Case {
        QStringList candidates;
        QString modules;
        bool python;
        bool scripting;
        const char* screen;
    };
    // The first candidate of the second case is never created, so a later one in the list has to
    // be found. That case also points the modules path at a plain file, which counts as found just
    // as the folder does. In the last case neither path exists.
    const QList<Case> cases{
        {{python}, modulesFolder, true, true, "onboarding-resolve-found.png"},
        {{tools.path() + "/first/python3", python}, modulesFile, true, true, nullptr},
        {{tools.path() + "/none/python3"}, tools.path() + "/absent", false, false, "onboarding-resolve-missing.png"},
    };
    start(Config::defaultValue());
    for (const Case& c : cases) {
        SetupEnvironment environment;
        environment.resourcesFolder = m_resources.path();
        environment.python3Candidates = c.candidates;
        environment.resolveScriptingFolder = c.modules;
        SetupManager setup(environment);
        OnboardingServices wizardServices = services();
        wizardServices.setup = &setup;
        // The wizard is shown through the controller directly, because openWizard() would pass the
        // fixture's own setup manager instead of the one built for this case.
        OnboardingWindowController::show(wizardServices, {});
        goTo(Step::resolveSetup);
        auto& resolve = stepView<ResolveSetupStepView>(view());
        EXPECT_EQ(resolve.pythonFound(), c.python) << c.candidates.join(',').toStdString();
        EXPECT_EQ(resolve.scriptingFound(), c.scripting) << c.modules.toStdString();
        // Missing tools do not hold the user back: Next stays enabled and keeps its title, unlike
        // the Premiere step, which offers Skip.
        EXPECT_TRUE(view().nextButton()->isEnabled());
        EXPECT_EQ(view().nextButton()->text(), "Next");
        if (c.screen) saveWizard(c.screen);
        // The wizard points to the setup manager of this loop pass, so the window has to be closed
        // and its widgets deleted before that object goes out of scope.
        OnboardingWindowController::window()->close();
        waitFor([] { return OnboardingWindowController::window() == nullptr; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OnboardingFixture, PanelInstallRunsBesideTheWindow) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::premierePlugin);
    auto& premiere = stepView<PremierePluginStepView>(wizardView);
    EXPECT_EQ(premiere.statusText()->text(), "Panel not installed");
    EXPECT_EQ(wizardView.nextButton()->text(), "Skip");
    saveWizard("onboarding-premiere-missing.png");

    // Holding the copier keeps the install unfinished for as long as the test needs to look at the
    // state in between.
    m_copier->held = true;
    int ticks = 0;
    QTimer timer;
    // The ticks advance only while the main thread runs its event loop. Five of them at 10 ms each
    // show that the copy does not block the window.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    premiere.installButton()->click();
    // These checks follow the click with no wait, so the installing state has to be set within the
    // click. Next is locked meanwhile, but Back stays usable.
    EXPECT_TRUE(wizard().isInstalling);
    EXPECT_FALSE(premiere.installButton()->isEnabled());
    EXPECT_FALSE(wizardView.nextButton()->isEnabled());
    EXPECT_TRUE(wizardView.backButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return ticks >= 5; })) << "the main thread runs while files are copied";
    EXPECT_TRUE(wizard().isInstalling);
    saveWizard("onboarding-premiere-installing.png");
    m_copier->held = false;
    ASSERT_TRUE(waitFor([&] { return !wizard().isInstalling; }, 10000));
    EXPECT_EQ(premiere.statusText()->text(), "Panel installed");
    EXPECT_FALSE(premiere.installButton()->isVisible());
    EXPECT_FALSE(premiere.errorLine()->isVisible());
    EXPECT_EQ(wizardView.nextButton()->text(), "Next");
    EXPECT_TRUE(wizardView.nextButton()->isEnabled());
    // The stored version is that of the panel which SetUp() placed in the resources folder.
    EXPECT_EQ(UserDefaults::standard().stringValue(SetupManager::kInstalledPremierePluginVersionKey), "2.1.0");
    saveWizard("onboarding-premiere-installed.png");
}

TEST_F(OnboardingFixture, PanelInstallErrorsShowUnderTheStatus) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    goTo(Step::premierePlugin);
    // A pointer and not a reference, because the view is fetched again after the step has been
    // left and entered, and a reference could not be moved to the new one.
    auto* premiere = &stepView<PremierePluginStepView>(wizardView);
    EXPECT_FALSE(premiere->notIncludedLine()->isVisible());
    // The panel goes missing after the step was drawn: the install says so.
    QDir(m_resources.path() + "/" + SetupManager::kPanelResource).removeRecursively();
    // The button was enabled when the step was drawn, with the panel still there, so the click
    // gets through and the install itself finds the panel gone.
    premiere->installButton()->click();
    ASSERT_TRUE(waitFor([&] { return !wizard().isInstalling; }));
    EXPECT_TRUE(premiere->errorLine()->isVisible());
    EXPECT_EQ(premiere->errorLine()->text(), uiText("setup.error.panel_not_bundled"));
    EXPECT_FALSE(premiere->installButton()->isEnabled()) << "nothing left to install";
    EXPECT_TRUE(premiere->notIncludedLine()->isVisible());
    saveWizard("onboarding-premiere-error.png");

    makePanel(m_resources.path() + "/" + SetupManager::kPanelResource, "2.1.0");
    // The step is left and entered again so that it looks at the resources folder anew and enables
    // the button.
    goTo(Step::resolveSetup);
    goTo(Step::premierePlugin);
    premiere = &stepView<PremierePluginStepView>(wizardView);
    EXPECT_TRUE(premiere->installButton()->isEnabled());
    premiere->installButton()->click();
    // No event loop pass lies between the click and this check, so the old error has to go when
    // the attempt starts, not when it ends.
    EXPECT_FALSE(premiere->errorLine()->isVisible()) << "a new attempt clears the old error at once";
    ASSERT_TRUE(waitFor([&] { return !wizard().isInstalling; }, 10000));
    EXPECT_FALSE(premiere->errorLine()->isVisible());
    EXPECT_EQ(premiere->statusText()->text(), "Panel installed");
}

// What to do in the editor after an install stands under a button that can install, and after an
// install; under a button that is off because no panel came with the program, the reason alone.
TEST_F(OnboardingFixture, TheRestartNoteStandsOnlyWhereAPanelCanBeInstalled) {
    start(Config::defaultValue());
    OnboardingView& wizardView = openWizard();
    const QString panel = m_resources.path() + "/" + SetupManager::kPanelResource;
    // The cases run in this order on the same folders, each starting from what the one before
    // left: the panel is there, then removed, then put back and installed.
    const struct {
        const char* state;
        std::function<void()> make;
        bool note;
        const char* screen;
    } cases[] = {
        {"carried", [] {}, true, nullptr},
        {"not carried", [&] { QDir(panel).removeRecursively(); }, false, "onboarding-premiere-not-included.png"},
        {"installed", [&] {
             makePanel(panel, "2.1.0");
             // A failed ASSERT_TRUE returns from the lambda only, and it compiles here because the
             // lambda returns nothing.
             ASSERT_TRUE(m_setup->installPremierePlugin());
         }, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.make();
        // Going to another step and back makes the Premiere step look at the disk again after the
        // case has changed it.
        goTo(Step::resolveSetup);
        goTo(Step::premierePlugin);
        auto& premiere = stepView<PremierePluginStepView>(wizardView);
        EXPECT_EQ(premiere.restartNote()->isVisible(), c.note);
        // The two lines exclude each other: the reason why nothing can be installed takes the
        // place of the restart note.
        EXPECT_EQ(premiere.notIncludedLine()->isVisible(), !c.note);
        if (c.screen) saveWizard(c.screen);
    }
}

TEST_F(OnboardingFixture, AFailedReinstallKeepsTheWorkingPanel) {
    start(Config::defaultValue());
    ASSERT_TRUE(m_setup->installPremierePlugin());
    // The snapshot is taken after the first, successful install and before the copier is told to
    // fail, so it holds the working panel.
    const auto before = snapshot(installedPanel());
    OnboardingView& wizardView = openWizard();
    goTo(Step::premierePlugin);
    auto& premiere = stepView<PremierePluginStepView>(wizardView);
    EXPECT_FALSE(premiere.installButton()->isVisible()) << "no reinstall is offered";
    m_copier->failWith = EIO;
    // The install is started on the state, since the button is hidden once a panel is installed.
    wizard().installPremierePlugin();
    ASSERT_TRUE(waitFor([&] { return !wizard().isInstalling; }));
    EXPECT_EQ(premiere.statusText()->text(), "Panel installed");
    ASSERT_TRUE(premiere.errorLine()->isVisible());
    // EIO is the error given to the copier, and "Input/output error" is the system's text for it,
    // which has to reach the user inside the translated message.
    EXPECT_EQ(premiere.errorLine()->text(), uiFormat("setup.error.copy_failed %@", {"Input/output error"}))
        << premiere.errorLine()->text().toStdString();
    // The status text alone would not show a half-replaced panel, so the installed files are
    // compared with the earlier snapshot as well.
    EXPECT_EQ(snapshot(installedPanel()), before);
}

}  // namespace kestrune::test
