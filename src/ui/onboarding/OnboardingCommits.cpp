#include "ui/onboarding/OnboardingState.h"

#include "app/AppState.h"
#include "core/AnalyticsEvent.h"
#include "core/SystemErrorText.h"
#include "platform/LoginItem.h"
#include "projects/SetupManager.h"
#include "ui/common/Text.h"
#include "ui/onboarding/ExtensionServerProbe.h"

#include <QPointer>

namespace kestrune {

bool OnboardingState::commitCurrentStep() {
    switch (currentStep) {
    case OnboardingStep::language: return commitLanguage();
    case OnboardingStep::musicClassify:
        return store([this](Config& config) {
            config.useGenreMoodDetection = musicClassifyEnabled;
            config.musicClassification = musicMode;
        });
    case OnboardingStep::sfxSubfolders:
        return store([this](Config& config) { config.useSfxSubfolders = sfxSubfoldersEnabled; });
    case OnboardingStep::softwareSelection: return commitSoftwareSelection();
    case OnboardingStep::workflow: return commitWorkflow();
    case OnboardingStep::terms: return commitTerms();
    default: return true;
    }
}

bool OnboardingState::store(const std::function<void(Config&)>& edit) {
    AppState& state = appState();
    Config next = state.config();
    edit(next);
    state.setConfig(std::move(next));
    const Status<ConfigSaveError> saved = state.saveConfigNow();
    std::optional<QString> error;
    if (!saved) error = uiText("onboarding.error.save_failed") + ": " + saved.error().message();
    if (error != commitError) set(&OnboardingState::commitError, error);
    return saved.ok();
}

bool OnboardingState::commitLanguage() {
    const QString language = selectedLanguage;
    if (!store([language](Config& config) { config.appLanguage = language; })) return false;
    UserDefaults defaults = m_services.defaults ? m_services.defaults() : UserDefaults::standard();
    defaults.set(QString::fromLatin1(AppState::kLanguagesKey), QStringList{language});
    defaults.synchronize();
    return true;
}

bool OnboardingState::commitSoftwareSelection() {
    // A stable order, so that the same choice always writes the same file.
    const QStringList codes = orderedEditorCodes(selectedNLEs);
    return store([codes](Config& config) { config.selectedNLEs = codes; });
}

bool OnboardingState::commitWorkflow() {
    const FolderStructurePreset preset = selectedFolderStructure;
    // My own without a new example keeps the template stored before, with the custom preset. With
    // none stored, the command would lay out the standard folders: said once, here.
    const bool keepsStoredTemplate = appState().config().customFolderTemplate.has_value();
    if (preset == FolderStructurePreset::custom && !scannedFolderTree && !keepsStoredTemplate && !workflowNotice) {
        set(&OnboardingState::workflowNotice, std::optional<QString>(uiText("onboarding.template.standard_notice")));
        return false;
    }
    std::optional<CustomFolderTemplate> custom;
    if (preset == FolderStructurePreset::custom && scannedFolderTree) {
        // Without an analysis (none configured, failed, or still running) the example's folders
        // are still the user's own layout; downloads then go to folders found by name.
        const TimeStamp created = now();
        custom = CustomFolderTemplate{templateFolderPath, *scannedFolderTree, templateMapping.value_or(FolderTypeMapping{}),
                                      created, created};
    }
    if (!store([preset, custom](Config& config) {
            config.folderStructurePreset = preset;
            if (custom) config.customFolderTemplate = custom;
        }))
        return false;
    if (workflowNotice) set(&OnboardingState::workflowNotice, std::optional<QString>());
    return true;
}

bool OnboardingState::commitTerms() {
    // The login item first: when it cannot be switched, the switch and the settings show what the
    // system really does, and nothing else is stored until Next tries again.
    LoginItem& item = loginItem();
    const Status<LoginItemError> switched = autoStartEnabled ? item.enableStartAtLogin() : item.disableStartAtLogin();
    if (!switched) {
        const bool real = item.isStartAtLoginEnabled();
        change([&](OnboardingState& state) {
            const LoginItemError& failure = switched.error();
            // The system's reason in the interface language; the program's own path unknown has none.
            state.loginItemError = uiFormat(QStringLiteral("onboarding.error.login_item %@ %@"),
                                            {failure.path, failure.errorCode ? systemErrorText(failure.errorCode)
                                                                             : uiText(QStringLiteral("onboarding.error.login_item.no_program"))});
            state.autoStartEnabled = real;
        });
        (void)store([real](Config& config) { config.startAtLogin = real; });
        return false;
    }
    if (loginItemError) set(&OnboardingState::loginItemError, std::optional<QString>());
    const bool autoStart = autoStartEnabled;
    const bool optIn = analyticsOptIn;
    if (!store([autoStart, optIn](Config& config) {
            config.startAtLogin = autoStart;
            config.termsAcceptedVersion = QString::fromLatin1(kTermsVersion);
            config.termsAcceptedDate = now();
            config.analyticsEnabled = optIn;
        }))
        return false;
    setup().completeOnboarding();
    track(AnalyticsEvent::wizardCompleted(selectedLanguage, musicClassifyEnabled, sfxSubfoldersEnabled,
                                          autoStartEnabled, analyticsOptIn));
    return true;
}

void OnboardingState::startBrowserCheck() {
    if (extensionCheckFailed) {
        setup().markChromeExtensionInstalled();
        proceedToNextStep();
        return;
    }
    change([](OnboardingState& state) {
        state.isCheckingExtensionConnection = true;
        state.extensionCheckFailed = false;
    });
    // A check that ends after the window closed still records what the wizard would have.
    QPointer<OnboardingState> self(this);
    SetupManager* manager = &setup();
    const OnboardingServices services = m_services;
    checkExtensionServerConnection(m_services.jobServerPort, m_services.probeTimeoutMs,
                                   [self, manager, services](bool reachable) {
        if (!self) {
            if (!reachable) return;
            manager->markChromeExtensionInstalled();
            OnboardingState detached(services, {});
            detached.currentStep = OnboardingStep::chromeExtension;
            detached.proceedToNextStep();
            return;
        }
        self->isCheckingExtensionConnection = false;
        if (reachable) {
            manager->markChromeExtensionInstalled();
            self->proceedToNextStep();
        } else {
            self->extensionCheckFailed = true;
        }
        emit self->changed();
    });
}

}  // namespace kestrune
