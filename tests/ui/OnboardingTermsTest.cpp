/*
 * Drives the wizard's terms step and its closing checklist through the real widgets, and compares
 * what they show with the wizard state and the stored config. A test first starts the program
 * state with a config, then opens a wizard, moves it to a step, and only then fetches that step's
 * widget. Clicks change the wizard state; the stored config is read separately to show what has
 * not been written yet. The checklist test skips the clicks and sets the wizard state directly,
 * with a setup manager of its own for each case.
 */
#include "OnboardingFixture.h"

#include "ui/onboarding/CompleteStepView.h"
#include "ui/onboarding/CompletionCheckItem.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/onboarding/TermsStepView.h"

#include "support/WaitFor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QPushButton>

namespace kestrune::test {
namespace {

using Step = OnboardingStep;

// The wizard must already stand on the terms step: for the widget of another step the cast gives
// null. The reference belongs to the wizard shown now, so it is fetched again after a new one
// opens.
TermsStepView& termsStep(OnboardingView& view) {
    auto* step = qobject_cast<TermsStepView*>(view.stepContent());
    EXPECT_NE(step, nullptr);
    return *step;
}

}  // namespace

TEST_F(OnboardingFixture, TermsTextIsShownAsItStandsOrTheBuiltInOne) {
    const QString file = m_resources.path() + "/" + OnboardingServices::kTermsFileName;
    struct Case {
        std::optional<QByteArray> bytes;
        bool fallback;
    };
    // The bytes FF and FE never occur in UTF-8, so the third case is a file that exists but cannot
    // be decoded. It must give the built-in terms just as a missing file does, while the readable
    // file comes back unchanged, Markdown signs included.
    const QList<Case> cases{
        {std::nullopt, true},
        {QByteArray("# Title\n\nSome *x* here.\n"), false},
        {QByteArray("bad \xff\xfe bytes"), true},
    };
    for (const Case& c : cases) {
        // Without this the first case would depend on what the resources folder held before: no
        // bytes has to mean no file.
        QFile::remove(file);
        if (c.bytes) writeFile(file, *c.bytes);
        const QString text = TermsStepView::loadTermsText(file);
        if (c.fallback) EXPECT_EQ(text, TermsStepView::fallbackTerms());
        else EXPECT_EQ(text, QString::fromUtf8(*c.bytes));
    }
    EXPECT_TRUE(TermsStepView::fallbackTerms().contains("1.0"));
    // The last case left the undecodable bytes in place, so a readable file has to be there before
    // the wizard opens.
    writeFile(file, "# Title\n\nSome *x* here.\n");

    // Both settings are turned on here so that the ticked boxes further down can be traced to the
    // config.
    Config config = Config::defaultValue();
    config.startAtLogin = true;
    config.analyticsEnabled = true;
    start(config);
    OnboardingView& wizardView = openWizard();
    goTo(Step::terms);
    TermsStepView& step = termsStep(wizardView);
    // Shown as Markdown: a heading, and emphasis without its stars.
    EXPECT_EQ(step.termsBox()->document()->firstBlock().text(), "Title");
    EXPECT_EQ(step.termsBox()->document()->firstBlock().blockFormat().headingLevel(), 1);
    EXPECT_TRUE(step.termsBox()->toPlainText().contains("Some x here.")) << step.termsBox()->toPlainText().toStdString();
    // The constant is an upper limit, not a fixed height: a short text may leave the box lower.
    EXPECT_LE(step.termsBox()->height(), TermsStepView::kTermsBoxHeight);
    EXPECT_TRUE(step.autoStartSwitch()->isChecked());
    EXPECT_TRUE(step.analyticsBox()->isChecked());
    // Unlike the two settings above, the acceptance does not start ticked, and Next stays off
    // until the user ticks it.
    EXPECT_FALSE(step.acceptBox()->isChecked());
    EXPECT_FALSE(wizardView.nextButton()->isEnabled());
    // The terms the program carries: lines broken in the file are one paragraph on screen.
    QFile::remove(file);
    // QFile::copy does not overwrite, so the short test file had to be removed first. The
    // environment variable must name the source tree, or there is nothing to copy.
    QFile::copy(QString::fromLocal8Bit(qgetenv("KESTRUNE_SOURCE_DIR")) + "/resources/" + OnboardingServices::kTermsFileName, file);
    openWizard();
    goTo(Step::terms);
    const QTextDocument* shown = termsStep(view()).termsBox()->document();
    // Heading signs would still be in the plain text if the document had been set as plain text
    // instead of Markdown.
    EXPECT_FALSE(shown->toPlainText().contains("##"));
    EXPECT_TRUE(shown->toPlainText().contains("files them into a folder of the editing project you choose. It moves"))
        << "a paragraph runs on where the file breaks its line";
    saveWizard("onboarding-terms.png");
    termsStep(view()).acceptBox()->click();
    EXPECT_TRUE(wizard().termsAccepted);
    EXPECT_TRUE(view().nextButton()->isEnabled());
    saveWizard("onboarding-terms-accepted.png");
    EXPECT_EQ(storedConfig()->termsAcceptedVersion, std::nullopt) << "the boxes change only the wizard";

    // A new wizard: the acceptance starts unticked again.
    openWizard();
    goTo(Step::terms);
    EXPECT_FALSE(termsStep(view()).acceptBox()->isChecked());
}

TEST_F(OnboardingFixture, ALoginItemErrorShowsUnderTheSwitch) {
    start(Config::defaultValue());
    // Only the parent folder is made. A plain file then takes the place of the autostart folder,
    // so no login item can be written inside it.
    QDir().mkpath(QFileInfo(autostartFolder()).path());
    writeFile(autostartFolder(), "not a folder");
    OnboardingView& wizardView = openWizard();
    goTo(Step::terms);
    TermsStepView& step = termsStep(wizardView);
    step.autoStartSwitch()->click();
    // The switch's starting position is not assumed: if the first click turned it off, a second
    // one turns it on.
    if (!wizard().autoStartEnabled) step.autoStartSwitch()->click();
    // Next is disabled without the acceptance, and the login item would then never be tried.
    step.acceptBox()->click();
    pressNext();
    // The failure holds the wizard on this step, and the switch drops back to off, so it shows
    // what is really set up and not what was asked for.
    EXPECT_EQ(wizard().currentStep, Step::terms);
    EXPECT_TRUE(step.loginItemErrorLine()->isVisible());
    EXPECT_FALSE(step.autoStartSwitch()->isChecked());
}

TEST_F(OnboardingFixture, TheChecklistFollowsWhatWasSetUp) {
    QTemporaryDir modules;
    const QString modulesFile = writeFile(modules.path() + "/Modules", "a file counts");
    // The first six fields are what was set up, and shown and ticked are the object names of the
    // expected lines, in order. A null screen means that no picture is saved.
    struct Case {
        QSet<QString> editors;
        bool panel;
        QString scripting;
        bool version;
        bool finder;
        QStringList roots;
        QStringList shown;
        QStringList ticked;
        const char* screen;
    };
    const QString premiere = "onboarding.complete.premiere_check";
    const QString resolve = "onboarding.complete.resolve_check";
    const QString chrome = "onboarding.complete.chrome_check";
    const QString finder = "onboarding.complete.finder_check";
    const QString project = "onboarding.complete.project_check";
    // In the second case only resolve is chosen, so the premiere line is left out. The scripting
    // path exists and there is one project root, which ticks resolve and project; with no
    // extension version and the finder option off, those two lines stay unticked.
    const QList<Case> cases{
        {{"premiere", "resolve"}, false, modules.path() + "/absent", false, false, {}, {premiere, resolve, chrome, finder, project}, {},
         "onboarding-complete-both.png"},
        {{"resolve"}, false, modulesFile, false, false, {"/work"}, {resolve, chrome, finder, project}, {resolve, project},
         "onboarding-complete-resolve-only.png"},
        {{"premiere"}, true, modules.path() + "/absent", true, true, {"/work"}, {premiere, chrome, finder, project},
         {premiere, chrome, finder, project}, nullptr},
    };
    start(Config::defaultValue());
    for (const Case& c : cases) {
        SetupEnvironment environment;
        environment.resourcesFolder = m_resources.path();
        environment.resolveScriptingFolder = c.scripting;
        SetupManager setup(environment);
        // An installed panel stays on disk between cases, so it is removed before a case that
        // expects none.
        QDir(installedPanel()).removeRecursively();
        if (c.panel) ASSERT_TRUE(setup.installPremierePlugin());
        setup.setInstalledChromeExtensionVersion(c.version ? std::optional<QString>("3.2.1") : std::nullopt);
        Config config = m_state->config();
        config.projectRoots = c.roots;
        m_state->setConfig(config);
        OnboardingServices wizardServices = services();
        // The wizard gets a pointer to a manager that lives only for this round of the loop, which
        // is why the window has to be gone before the round ends.
        wizardServices.setup = &setup;
        OnboardingWindowController::show(wizardServices, {});
        // The choices and the step are set in one change, so the checklist is reached without the
        // earlier steps and their Next actions.
        wizard().change([&](OnboardingState& state) {
            state.selectedNLEs = c.editors;
            state.finderExtensionEnabled = c.finder;
            state.currentStep = Step::complete;
        });
        auto* step = qobject_cast<CompleteStepView*>(view().stepContent());
        ASSERT_NE(step, nullptr);
        QStringList shown;
        QStringList ticked;
        for (CompletionCheckItem* line : step->lines()) {
            shown.append(line->objectName());
            if (line->isCompleted()) ticked.append(line->objectName());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ticked, c.ticked);
        if (c.screen) saveWizard(c.screen);
        // Closing alone does not free the window's objects. The wait and the delivery of the
        // deferred deletes finish that while the setup manager still exists.
        OnboardingWindowController::window()->close();
        waitFor([] { return OnboardingWindowController::window() == nullptr; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace kestrune::test
