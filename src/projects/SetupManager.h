#pragma once

#include "core/ResolveScripting.h"
#include "platform/ExecutableSearch.h"
#include "platform/Result.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "projects/Copier.h"
#include "projects/SetupError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// Where the setup manager finds and puts things, and how it shows them. An empty entry means the
// live value at the time of each call (so a changed HOME or XDG variable is followed).
struct SetupEnvironment {
    QString resourcesFolder;    // Paths::resources()
    QString homeFolder;         // Paths::home()
    QString documentsFolder;    // Paths::documents()
    QString dataHome;           // Paths::applicationSupportParent(), i.e. $XDG_DATA_HOME
    QString configHome;         // Paths::configHome(), i.e. $XDG_CONFIG_HOME
    QString programFolder;      // QCoreApplication::applicationDirPath(): where kestrune lies
    QString defaultsFile;       // UserDefaults::standard()
    QStringList python3Candidates = ExecutableSearch::python3Candidates();
    QString resolveScriptingFolder = ResolveScripting::kModulesFolder;
    std::shared_ptr<Copier> copier;                         // null: the real file system
    std::function<void(const QString&)> showInFileManager;  // empty: FileManager::showItems
    std::function<void(const QString&)> openFolder;         // empty: Workspace::open
};

// First-run bookkeeping, the versions of the companion components the program carries (the
// Premiere Pro panel and the browser extension), and their installation. Holds no state of its
// own: every answer reads the user defaults and the disk afresh, so any thread may ask.
class SetupManager {
public:
    static constexpr char kHasCompletedOnboardingKey[] = "hasCompletedOnboarding";
    static constexpr char kLastOnboardingVersionKey[] = "lastOnboardingVersion";
    static constexpr char kLastOnboardingSchemaVersionKey[] = "lastOnboardingSchemaVersion";
    static constexpr char kInstalledPremierePluginVersionKey[] = "installedPremierePluginVersion";
    static constexpr char kInstalledChromeExtensionVersionKey[] = "installedChromeExtensionVersion";
    static constexpr char kSelectedBrowserKey[] = "selectedBrowser";
    // The version of the wizard's content; a user who went through an older one sees it again.
    static constexpr char kCurrentOnboardingSchemaVersion[] = "1";

    static constexpr char kPanelResource[] = "PremierePlugin";
    static constexpr char kChromeExtensionResource[] = "ChromeExtension";
    static constexpr char kInstalledPanelFolder[] = "Library/Application Support/Adobe/CEP/extensions/KestruneBridge";
    static constexpr char kChromeExtensionCopy[] = "Kestrune Chrome Extension";
    static constexpr mode_t kPanelMode = 0755;

    static SetupManager& shared();
    explicit SetupManager(SetupEnvironment environment = {});

    // Onboarding.
    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool completed);
    void completeOnboarding();
    bool shouldShowOnboardingForUpdate() const;
    // Run at start before asking shouldShowOnboardingForUpdate(): a user who finished the wizard
    // before schema versions were kept is taken to be on the current one.
    void migrateOnboardingSchemaVersionIfNeeded();
    void resetOnboarding();

    std::optional<QString> installedPremierePluginVersion() const;  // what the last install wrote
    void setInstalledPremierePluginVersion(const std::optional<QString>& version);
    std::optional<QString> installedChromeExtensionVersion() const;
    void setInstalledChromeExtensionVersion(const std::optional<QString>& version);
    QString selectedBrowser() const;  // "chrome" (the Chromium family) or "firefox"; empty when never chosen
    void setSelectedBrowser(const QString& browser);

    // Versions, read from the manifests on disk at every call.
    std::optional<QString> bundledPremierePluginVersion() const;
    std::optional<QString> bundledChromeExtensionVersion() const;
    std::optional<QString> currentlyInstalledPremierePluginVersion() const;
    bool isPremierePluginInstalled() const;
    // Whether the program carries the panel and the browser extension at all: both are made
    // outside this program, and an installation may come without them.
    bool isPremierePluginBundled() const;
    bool isChromeExtensionBundled() const;
    bool isPremierePluginUpdateAvailable() const;
    bool isChromeExtensionUpdateAvailable() const;

    // The panel: replaces the installed panel folder with the one in the resources, modes 755.
    // Blocking. Never asks for other rights: a target the user cannot write is permissionDenied.
    Status<SetupError> installPremierePlugin() const;
    // True when an install ran and succeeded, false when the installed panel is up to date.
    Result<bool, SetupError> updatePremierePluginIfNeeded() const;
    // Premiere Pro's panel runtime has no Linux version whose debug switch could be set.
    Status<WorkspaceError> enableCEPDebugMode() const { return Workspace::unsupported(); }

    // The browser extension: copied into the Documents folder and shown in the file manager; when
    // that fails, the resources' own copy is shown instead. Nothing at all without a bundled one.
    enum class ChromeExtensionOutcome { notBundled, copyShown, resourceShown };
    ChromeExtensionOutcome openChromeExtensionFolder() const;
    void markChromeExtensionInstalled() const;

    // There is no Safari here: the completion gets safariExtensionNotFound at once.
    void openSafariExtensionApp(const std::function<void(Status<SetupError>)>& completion) const;

    // The file-manager command (see FileManagerActions); installed only when the action program
    // lies beside the program. Enabled means installed: the file managers need no switch.
    bool registerFinderExtension() const;
    // The browsers' native-messaging host manifests (see NativeMessagingInstaller), for the host
    // program beside the program; gives the manifests written.
    QStringList registerBrowserHost() const;
    bool isFinderExtensionEnabled() const;
    Status<WorkspaceError> openFinderExtensionSettings() const { return Workspace::unsupported(); }

    bool isPython3Available() const;
    bool isResolveScriptingAvailable() const;

    QString resourcePanelFolder() const;
    QString resourceChromeExtensionFolder() const;
    QString installedPanelFolder() const;
    QString chromeExtensionCopyFolder() const;  // empty when there is no Documents folder

private:
    UserDefaults defaults() const;
    std::optional<QString> optionalString(const char* key) const;
    void setOptionalString(const char* key, const std::optional<QString>& value) const;
    QString resourcesFolder() const;
    QString programFolder() const;
    QString dataHome() const;
    QString configHome() const;

    SetupEnvironment m_environment;
};

}  // namespace kestrune
