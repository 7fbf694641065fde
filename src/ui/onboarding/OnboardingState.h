#pragma once

#include "core/Config.h"
#include "core/FolderTemplate.h"
#include "core/MusicMode.h"
#include "ui/onboarding/AppLanguage.h"
#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/OnboardingStep.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

class AnalyticsService;
class AppState;
class FolderTemplateService;
class LoginItem;
class SetupManager;
struct AnalyticsEvent;

// The whole state of one wizard and its step machine, without widgets. A choice stays here until
// Next commits its step into the settings, the user defaults or the login item. A commit whose
// save fails keeps the wizard on its step with the reason shown; Next tries again. Main thread.
class OnboardingState : public QObject {
    Q_OBJECT
public:
    static constexpr char kTermsVersion[] = "1.0";
    static constexpr char kPremiereCode[] = "premiere";
    static constexpr char kResolveCode[] = "resolve";

    OnboardingState(OnboardingServices services, std::function<void()> onComplete, QObject* parent = nullptr);

    // The values the steps show and change, under their designed names. Write them through set()
    // (or the actions below), so that the views hear of it.
    OnboardingStep currentStep = OnboardingStep::welcome;
    bool isInstalling = false;
    std::optional<QString> installError;
    QString projectRoot;
    bool isScanning = false;
    bool chromeInstructionsExpanded = true;
    QString selectedBrowser = QStringLiteral("chrome");
    bool finderExtensionEnabled = false;
    bool isCheckingFinderExtension = false;
    QString selectedLanguage = QStringLiteral("en");
    QLocale wizardLocale = QLocale(QStringLiteral("en"));
    bool musicClassifyEnabled = true;
    MusicMode musicMode = MusicMode::mood;
    bool sfxSubfoldersEnabled = true;
    bool autoStartEnabled = true;
    bool termsAccepted = false;
    bool analyticsOptIn = false;
    FolderStructurePreset selectedFolderStructure = FolderStructurePreset::standard;
    QSet<QString> selectedNLEs{QString::fromLatin1(kPremiereCode), QString::fromLatin1(kResolveCode)};
    bool extensionCheckFailed = false;
    bool isCheckingExtensionConnection = false;
    QString templateFolderPath;
    std::optional<FolderNode> scannedFolderTree;
    bool isScanningTemplate = false;
    bool isAnalyzingTemplate = false;
    std::optional<FolderTypeMapping> templateMapping;
    std::optional<QString> templateError;
    // Why the last commit stopped: its save failed (the text shown on the step), or the login
    // item could not be switched (shown under the switch).
    std::optional<QString> commitError;
    std::optional<QString> loginItemError;
    // The chosen project root could not be saved (shown in place of its confirmation).
    std::optional<QString> projectRootError;
    // Told at Next on the folder step before a choice takes effect otherwise than it reads (My
    // own without an example folder gets the standard folders); the next Next goes on.
    std::optional<QString> workflowNotice;

    template <typename T>
    void set(T OnboardingState::*field, T value) {
        if (this->*field == value) return;
        this->*field = std::move(value);
        emit changed();
    }
    // Several changes, announced once.
    void change(const std::function<void(OnboardingState&)>& edit);

    // Copies the settings into the wizard each time it is shown, and records its start.
    void appear();

    // Steps 5 and 6 exist only with their editor chosen; every other step always.
    bool isApplicable(OnboardingStep step) const;
    // The steps the progress indicator shows (never `complete`).
    QList<OnboardingStep> visibleSteps() const;
    // The localisation key of Next's title; and whether Next is enabled.
    QString nextButtonTitleKey() const;
    bool canProceed() const;

    // Next: the commit of the current step, then the move (the browser step may move later).
    void goToNextStep();
    // The move to the next applicable step, with its analytics event; nothing on `complete`.
    void proceedToNextStep();
    // Back: to the previous applicable step; commits and records nothing.
    void goBack();
    // The final button: onboarding completed, then the completion.
    void finish();

    // The steps' own actions (OnboardingActions.cpp).
    // Installs the Premiere Pro panel off the main thread, one install at a time in the program;
    // the outcome comes back into isInstalling and installError.
    void installPremierePlugin();
    // A fresh copy of the browser extension, shown in the file manager; the outcome is not shown.
    void openChromeExtensionFolder();
    // Whether the file-manager command is installed, asked off the main thread; each answer is
    // stored as it arrives (the last wins).
    void checkFinderExtensionStatus();
    // Installs the file-manager command off the main thread (the counterpart of the settings pane
    // where other systems switch it on); starts no check.
    void enableFinderExtension();
    // Asks for a project root; a chosen folder is added to the settings at once and the project
    // lists are refreshed.
    void selectProjectRoot(QWidget* parentWindow);
    // The custom template's example folder: scanned off the main thread, then analysed; only the
    // newest selection or retry is shown. Nothing is stored before Next.
    void selectTemplateFolder(QWidget* parentWindow);
    void retryTemplateAnalysis();

    const OnboardingServices& services() const { return m_services; }
    AppState& appState() const;
    SetupManager& setup() const;
    LoginItem& loginItem() const;

signals:
    void changed();

private:
    // The commits of the steps (OnboardingCommits.cpp); false when the step must stay.
    bool commitCurrentStep();
    bool commitLanguage();
    bool commitSoftwareSelection();
    bool commitWorkflow();
    bool commitTerms();
    // Applies `edit` to the live settings and writes them; on failure notes why.
    bool store(const std::function<void(Config&)>& edit);
    void startBrowserCheck();
    void track(const AnalyticsEvent& event) const;
    QObject* startTemplateRun();
    const FolderTemplateService& templateService() const;
    void analyzeTemplate(const FolderNode& tree, QObject* run);

    OnboardingServices m_services;
    std::function<void()> m_onComplete;
    QPointer<QObject> m_templateRun;  // the newest template run's receiver
};

// The editor codes as the settings keep them: "premiere", "resolve", then others sorted.
QStringList orderedEditorCodes(const QSet<QString>& codes);

}  // namespace kestrune
