/*
 * Fills an OnboardingServices with the program's shared instances, the standard user defaults and
 * the folder panel, for a wizard that runs in the program itself.
 */
#include "ui/onboarding/OnboardingServices.h"

#include "app/AppState.h"
#include "core/AnalyticsService.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "projects/FolderTemplateService.h"
#include "projects/SetupManager.h"

namespace kestrune {

OnboardingServices OnboardingServices::shared() {
    // finderExtensionStatus stays empty, so checkFinderExtensionStatus() asks the setup manager,
    // and probeTimeoutMs keeps its default of 5000.
    OnboardingServices services;
    services.appState = &AppState::shared();
    services.setup = &SetupManager::shared();
    services.loginItem = &LoginItem::shared();
    services.analytics = &AnalyticsService::shared();
    services.defaults = [] { return UserDefaults::standard(); };
    services.jobServerPort = AppState::programJobServerPort();
    services.chooseFolder = &FolderPanel::choose;
    services.templates = &FolderTemplateService::shared();
    services.termsFile = Paths::resources() + "/" + kTermsFileName;
    return services;
}

}  // namespace kestrune
