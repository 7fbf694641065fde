/*
 * Moves the wizard from step to step and loads the settings into it. appear() copies the
 * configuration into the fields; goToNextStep() checks canProceed(), commits the step and then
 * calls proceedToNextStep(), while goBack() walks the other way without a commit. Both walks pass
 * over steps whose editor is not selected. A move emits the changed signal, which tells the views
 * to read the fields again.
 */
#include "ui/onboarding/OnboardingState.h"

#include "app/AppState.h"
#include "core/AnalyticsEvent.h"
#include "core/AnalyticsService.h"
#include "platform/LoginItem.h"
#include "projects/SetupManager.h"

namespace kestrune {

// onComplete may be empty: startBrowserCheck() builds a state with none when the window has closed
// meanwhile, and finish() tests for it.
OnboardingState::OnboardingState(OnboardingServices services, std::function<void()> onComplete, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_onComplete(std::move(onComplete)) {}

AppState& OnboardingState::appState() const { return m_services.appState ? *m_services.appState : AppState::shared(); }
SetupManager& OnboardingState::setup() const { return m_services.setup ? *m_services.setup : SetupManager::shared(); }
LoginItem& OnboardingState::loginItem() const { return m_services.loginItem ? *m_services.loginItem : LoginItem::shared(); }

void OnboardingState::track(const AnalyticsEvent& event) const {
    (m_services.analytics ? *m_services.analytics : AnalyticsService::shared()).track(event);
}

// Emits changed once after the whole edit, even if no value differs; set() stays silent for an
// equal value.
void OnboardingState::change(const std::function<void(OnboardingState&)>& edit) {
    edit(*this);
    emit changed();
}

void OnboardingState::appear() {
    const Config& config = appState().config();
    // A first run, or one after a reset, starts in English; a wizard shown after an update keeps
    // the configured language.
    QString language = QStringLiteral("en");
    // With "de" configured, a completed onboarding gives "de"; before completion the wizard starts
    // in "en" all the same.
    if (!config.appLanguage.isEmpty() && config.appLanguage != QLatin1String("en") && setup().hasCompletedOnboarding())
        language = config.appLanguage;
    selectedLanguage = language;
    wizardLocale = QLocale(language);
    musicClassifyEnabled = config.useGenreMoodDetection;
    musicMode = config.musicClassification;
    sfxSubfoldersEnabled = config.useSfxSubfolders;
    autoStartEnabled = config.startAtLogin;
    // The set drops order and duplicates; orderedEditorCodes() gives the codes a fixed order again
    // at the commit.
    selectedNLEs = QSet<QString>(config.selectedNLEs.cbegin(), config.selectedNLEs.cend());
    selectedFolderStructure = config.folderStructurePreset;
    analyticsOptIn = config.analyticsEnabled;
    if (!config.projectRoots.isEmpty() && !config.projectRoots.first().isEmpty()) projectRoot = config.projectRoots.first();
    // The fields above are assigned directly, so this one signal announces them together.
    emit changed();
    track(AnalyticsEvent::onboardingStarted());
}

bool OnboardingState::isApplicable(OnboardingStep step) const {
    if (step == OnboardingStep::premierePlugin) return selectedNLEs.contains(QLatin1String(kPremiereCode));
    if (step == OnboardingStep::resolveSetup) return selectedNLEs.contains(QLatin1String(kResolveCode));
    return true;
}

QList<OnboardingStep> OnboardingState::visibleSteps() const {
    QList<OnboardingStep> steps;
    for (OnboardingStep step : allOnboardingSteps())
        if (step != OnboardingStep::complete && isApplicable(step)) steps.append(step);
    return steps;
}

QString OnboardingState::nextButtonTitleKey() const {
    const QString next = QStringLiteral("common.next");
    const QString skip = QStringLiteral("common.skip");
    switch (currentStep) {
    case OnboardingStep::premierePlugin: return setup().isPremierePluginInstalled() ? next : skip;
    case OnboardingStep::chromeExtension: return extensionCheckFailed ? skip : next;
    case OnboardingStep::projectSetup: return projectRoot.isEmpty() ? skip : next;
    default: return next;
    }
}

bool OnboardingState::canProceed() const {
    switch (currentStep) {
    case OnboardingStep::premierePlugin: return !isInstalling;
    case OnboardingStep::chromeExtension: return !isCheckingExtensionConnection;
    case OnboardingStep::terms: return termsAccepted;
    default: return true;
    }
}

void OnboardingState::goToNextStep() {
    if (currentStep == OnboardingStep::complete || !canProceed()) return;
    // The browser check may answer later and moves the wizard itself, so this step returns before
    // the common commit and move.
    if (currentStep == OnboardingStep::chromeExtension) {
        setup().setSelectedBrowser(selectedBrowser);
        startBrowserCheck();
        return;
    }
    if (!commitCurrentStep()) return;
    proceedToNextStep();
}

void OnboardingState::proceedToNextStep() {
    // With only Resolve selected, step 4 tries 5, finds it not applicable and lands on 6. On
    // complete the loop would start at 13, so nothing happens. raw stays within 0...12, which is
    // why the optional can be dereferenced without a test.
    for (int raw = rawValue(currentStep) + 1; raw <= rawValue(OnboardingStep::complete); ++raw) {
        const OnboardingStep step = *onboardingStepFromRaw(raw);
        if (!isApplicable(step)) continue;
        currentStep = step;
        emit changed();
        track(AnalyticsEvent::onboardingStep(onboardingStepName(step), raw));
        return;
    }
}

void OnboardingState::goBack() {
    // With neither editor selected, step 7 passes over 6 and 5 and lands on 4; on welcome the loop
    // would start at -1, so nothing happens.
    for (int raw = rawValue(currentStep) - 1; raw >= 0; --raw) {
        const OnboardingStep step = *onboardingStepFromRaw(raw);
        if (!isApplicable(step)) continue;
        currentStep = step;
        emit changed();
        return;
    }
}

void OnboardingState::finish() {
    setup().completeOnboarding();
    // The completion closes the window, which deletes this state: nothing may follow it here.
    if (m_onComplete) m_onComplete();
}

QStringList orderedEditorCodes(const QSet<QString>& codes) {
    QStringList ordered;
    for (const char* known : {OnboardingState::kPremiereCode, OnboardingState::kResolveCode})
        if (codes.contains(QLatin1String(known))) ordered.append(QLatin1String(known));
    QStringList others;
    for (const QString& code : codes)
        if (!ordered.contains(code)) others.append(code);
    // A QSet has no fixed iteration order, so the remaining codes are sorted: zeta, resolve and
    // beta come out as resolve, beta, zeta.
    others.sort();
    return ordered + others;
}

}  // namespace kestrune
