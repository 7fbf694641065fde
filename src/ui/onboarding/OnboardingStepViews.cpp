/*
 * Turns an onboarding step into the screen that shows it. Each call builds a new widget under the
 * given parent, so Qt's parent ownership deletes it and nothing is cached between calls. The
 * wizard's state goes by reference to the screens that take it and has to outlive them; the
 * welcome screen takes none.
 */
#include "ui/onboarding/OnboardingStepViews.h"

#include "ui/onboarding/ChromeExtensionStepView.h"
#include "ui/onboarding/CompleteStepView.h"
#include "ui/onboarding/FinderExtensionStepView.h"
#include "ui/onboarding/LanguageStepView.h"
#include "ui/onboarding/MusicClassifyStepView.h"
#include "ui/onboarding/PremierePluginStepView.h"
#include "ui/onboarding/ProjectSetupStepView.h"
#include "ui/onboarding/ResolveSetupStepView.h"
#include "ui/onboarding/SfxSubfoldersStepView.h"
#include "ui/onboarding/SoftwareSelectionStepView.h"
#include "ui/onboarding/TermsStepView.h"
#include "ui/onboarding/WelcomeStepView.h"
#include "ui/onboarding/WorkflowStepView.h"

namespace kestrune {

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
    case OnboardingStep::workflow: return new WorkflowStepView(state, parent);
    case OnboardingStep::terms: return new TermsStepView(state, parent);
    case OnboardingStep::complete: return new CompleteStepView(state, parent);
    }
    // Reached only when the value matches no case above. OnboardingView::showStep puts the result
    // into its layout without testing for null, so a step added to the enum needs its case here
    // before the wizard can show it.
    return nullptr;
}

}  // namespace kestrune
