#include "ui/onboarding/OnboardingStepViews.h"

#include "ui/common/PlaceholderView.h"
#include "ui/onboarding/ChromeExtensionStepView.h"
#include "ui/onboarding/FinderExtensionStepView.h"
#include "ui/onboarding/LanguageStepView.h"
#include "ui/onboarding/MusicClassifyStepView.h"
#include "ui/onboarding/PremierePluginStepView.h"
#include "ui/onboarding/ProjectSetupStepView.h"
#include "ui/onboarding/ResolveSetupStepView.h"
#include "ui/onboarding/SfxSubfoldersStepView.h"
#include "ui/onboarding/SoftwareSelectionStepView.h"
#include "ui/onboarding/WelcomeStepView.h"

namespace kestrune {

namespace {

// The class each step's screen has (or will have).
QString stepViewName(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("WelcomeStepView");
    case OnboardingStep::language: return QStringLiteral("LanguageStepView");
    case OnboardingStep::musicClassify: return QStringLiteral("MusicClassifyStepView");
    case OnboardingStep::sfxSubfolders: return QStringLiteral("SfxSubfoldersStepView");
    case OnboardingStep::softwareSelection: return QStringLiteral("SoftwareSelectionStepView");
    case OnboardingStep::premierePlugin: return QStringLiteral("PremierePluginStepView");
    case OnboardingStep::resolveSetup: return QStringLiteral("ResolveSetupStepView");
    case OnboardingStep::chromeExtension: return QStringLiteral("ChromeExtensionStepView");
    case OnboardingStep::finderExtension: return QStringLiteral("FinderExtensionStepView");
    case OnboardingStep::projectSetup: return QStringLiteral("ProjectSetupStepView");
    case OnboardingStep::workflow: return QStringLiteral("WorkflowStepView");
    case OnboardingStep::terms: return QStringLiteral("TermsStepView");
    case OnboardingStep::complete: return QStringLiteral("CompleteStepView");
    }
    return {};
}

}  // namespace

QWidget* makeOnboardingStepView(OnboardingStep step, OnboardingState& state, QWidget* parent) {
    switch (step) {
    case OnboardingStep::welcome: return new WelcomeStepView(parent);
    case OnboardingStep::language: return new LanguageStepView(state, parent);
    case OnboardingStep::musicClassify: return new MusicClassifyStepView(state, parent);
    case OnboardingStep::sfxSubfolders: return new SfxSubfoldersStepView(state, parent);
    case OnboardingStep::softwareSelection: return new SoftwareSelectionStepView(state, parent);
    case OnboardingStep::premierePlugin: return new PremierePluginStepView(state, parent);
    case OnboardingStep::resolveSetup: return new ResolveSetupStepView(state, parent);
    case OnboardingStep::chromeExtension: return new ChromeExtensionStepView(state, parent);
    case OnboardingStep::finderExtension: return new FinderExtensionStepView(state, parent);
    case OnboardingStep::projectSetup: return new ProjectSetupStepView(state, parent);
    default: return new PlaceholderView(stepViewName(step), parent);
    }
}

}  // namespace kestrune
