/*
 * Wires the settings screen to the program's shared services. Objects are passed as plain pointers
 * that the context does not own, and actions as small functions, so a caller can replace any of
 * them before use.
 */
#include "ui/settings/SettingsContext.h"

#include "classify/ClaudeClassificationStrategy.h"
#include "core/AnalyticsService.h"
#include "core/KeychainHelper.h"
#include "platform/LoginItem.h"
#include "app/FolderTemplateSetup.h"
#include "app/UpdateManager.h"
#include "platform/Workspace.h"
#include "projects/ResolveScriptManager.h"
#include "projects/SetupManager.h"
#include "ui/onboarding/OnboardingWindowController.h"

namespace kestrune {

// Leaves relaunch, transferManager, holdPopover and feedback at their defaults; a caller that
// needs something else sets them on the returned copy. The application state is stored unchecked,
// and ProjectRootsSection uses it without a null test.
SettingsContext SettingsContext::shared(AppState* appState) {
    SettingsContext context;
    context.appState = appState;
    context.keychain = &KeychainHelper::shared();
    context.loginItem = &LoginItem::shared();
    context.analytics = &AnalyticsService::shared();
    context.defaults = [] { return UserDefaults::standard(); };
    context.testApiKey = [](const QString& key, QObject* receiver, std::function<void(bool)> done) {
        ClaudeClassificationStrategy::testConnection(key, receiver, std::move(done));
    };
    // The script manager is fetched when the question is asked, not when the context is built, so
    // each call gives the current answer.
    context.isBridgeRunning = [] { return ResolveScriptManager::shared().isRunning(); };
    context.isBridgeIncluded = [] { return ResolveScriptManager::shared().isBridgeIncluded(); };
    context.updates = &UpdateManager::shared();
    context.setup = &SetupManager::shared();
    context.showOnboarding = [] { OnboardingWindowController::show([] {}); };
    context.templates = &FolderTemplateSetup::shared();
    context.openUrl = [](const QString& url) { (void)Workspace::open(url); };
    return context;
}

}  // namespace kestrune
