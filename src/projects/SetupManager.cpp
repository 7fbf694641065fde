/*
 * Records onboarding progress and component versions in a defaults store, and copies the bundled
 * panel and browser extension from the program's resources to the user's folders. Paths come from
 * the injected environment where it sets them and are otherwise asked of the live system at each
 * call. To decide on updates, the bundled manifest is compared with the installed manifest for the
 * panel, but with the recorded version for the extension. The install methods therefore also keep
 * the records and the browser host registration in step with the files they copy.
 */
#include "projects/SetupManager.h"

#include "Version.h"
#include "platform/FileManager.h"
#include "platform/Paths.h"
#include "projects/CompanionInstaller.h"
#include "projects/ComponentVersions.h"
#include "projects/FileManagerActions.h"
#include "projects/NativeMessagingInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kestrune {

namespace {

// lstat does not follow links, so a symbolic link counts as present even when its target is gone.
bool entryExists(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// An empty setting means "not configured"; the live function is called only then.
QString orLive(const QString& configured, const std::function<QString()>& live) {
    return configured.isEmpty() ? live() : configured;
}

}  // namespace

SetupManager& SetupManager::shared() {
    static SetupManager manager;
    return manager;
}

SetupManager::SetupManager(SetupEnvironment environment) : m_environment(std::move(environment)) {}

UserDefaults SetupManager::defaults() const {
    return m_environment.defaultsFile.isEmpty() ? UserDefaults::standard() : UserDefaults(m_environment.defaultsFile);
}

// A missing key gives nullopt, which callers can tell apart from a value that is stored but empty.
std::optional<QString> SetupManager::optionalString(const char* key) const {
    const UserDefaults store = defaults();
    if (!store.contains(QLatin1String(key))) return std::nullopt;
    return store.stringValue(QLatin1String(key));
}

// nullopt removes the key, so that optionalString() gives nullopt again instead of an empty
// string.
void SetupManager::setOptionalString(const char* key, const std::optional<QString>& value) const {
    UserDefaults store = defaults();
    if (value) store.set(QLatin1String(key), *value);
    else store.remove(QLatin1String(key));
}

QString SetupManager::resourcesFolder() const { return orLive(m_environment.resourcesFolder, &Paths::resources); }

QString SetupManager::programFolder() const {
    return orLive(m_environment.programFolder, &QCoreApplication::applicationDirPath);
}

QString SetupManager::dataHome() const { return orLive(m_environment.dataHome, &Paths::applicationSupportParent); }

QString SetupManager::configHome() const { return orLive(m_environment.configHome, &Paths::configHome); }

QString SetupManager::resourcePanelFolder() const { return resourcesFolder() + u'/' + QLatin1String(kPanelResource); }

QString SetupManager::resourceChromeExtensionFolder() const {
    return resourcesFolder() + u'/' + QLatin1String(kChromeExtensionResource);
}

QString SetupManager::installedPanelFolder() const {
    return orLive(m_environment.homeFolder, &Paths::home) + u'/' + QLatin1String(kInstalledPanelFolder);
}

QString SetupManager::chromeExtensionCopyFolder() const {
    const QString documents = orLive(m_environment.documentsFolder, &Paths::documents);
    // Without a documents folder the result stays empty, and openChromeExtensionFolder() then
    // skips the copy. Appending the name anyway would give a path directly under the file-system
    // root.
    return documents.isEmpty() ? QString() : documents + u'/' + QLatin1String(kChromeExtensionCopy);
}

// Onboarding.

bool SetupManager::hasCompletedOnboarding() const {
    return defaults().boolValue(QLatin1String(kHasCompletedOnboardingKey), false);
}

void SetupManager::setHasCompletedOnboarding(bool completed) {
    defaults().set(QLatin1String(kHasCompletedOnboardingKey), completed);
}

// Storing the schema version along with the flag keeps shouldShowOnboardingForUpdate() false until
// the current schema version changes.
void SetupManager::completeOnboarding() {
    UserDefaults store = defaults();
    store.set(QLatin1String(kHasCompletedOnboardingKey), true);
    store.set(QLatin1String(kLastOnboardingVersionKey), QString::fromLatin1(kAppVersion));
    store.set(QLatin1String(kLastOnboardingSchemaVersionKey), QLatin1String(kCurrentOnboardingSchemaVersion));
}

bool SetupManager::shouldShowOnboardingForUpdate() const {
    if (!hasCompletedOnboarding()) return false;
    // Any difference counts, whether the stored version is older or newer, and a missing one is
    // compared as "0".
    return optionalString(kLastOnboardingSchemaVersionKey).value_or(QStringLiteral("0")) !=
           QLatin1String(kCurrentOnboardingSchemaVersion);
}

// Gives users who completed onboarding without a stored schema version the current one, so they
// are not shown it again. It has to run before shouldShowOnboardingForUpdate() is asked, which
// would otherwise compare "0". A version already stored is left alone, so a real schema change
// still shows.
void SetupManager::migrateOnboardingSchemaVersionIfNeeded() {
    if (hasCompletedOnboarding() && !optionalString(kLastOnboardingSchemaVersionKey))
        setOptionalString(kLastOnboardingSchemaVersionKey, QLatin1String(kCurrentOnboardingSchemaVersion));
}

// Forgets the recorded component versions too, but leaves the installed files, the selected
// browser and the last onboarding versions in place.
void SetupManager::resetOnboarding() {
    UserDefaults store = defaults();
    store.set(QLatin1String(kHasCompletedOnboardingKey), false);
    store.remove(QLatin1String(kInstalledPremierePluginVersionKey));
    store.remove(QLatin1String(kInstalledChromeExtensionVersionKey));
}

std::optional<QString> SetupManager::installedPremierePluginVersion() const {
    return optionalString(kInstalledPremierePluginVersionKey);
}

void SetupManager::setInstalledPremierePluginVersion(const std::optional<QString>& version) {
    setOptionalString(kInstalledPremierePluginVersionKey, version);
}

std::optional<QString> SetupManager::installedChromeExtensionVersion() const {
    return optionalString(kInstalledChromeExtensionVersionKey);
}

void SetupManager::setInstalledChromeExtensionVersion(const std::optional<QString>& version) {
    setOptionalString(kInstalledChromeExtensionVersionKey, version);
}

QString SetupManager::selectedBrowser() const { return defaults().stringValue(QLatin1String(kSelectedBrowserKey)); }

void SetupManager::setSelectedBrowser(const QString& browser) {
    defaults().set(QLatin1String(kSelectedBrowserKey), browser);
}

// Versions.

std::optional<QString> SetupManager::bundledPremierePluginVersion() const {
    return ComponentVersions::panelManifestVersion(resourcePanelFolder() + u'/' +
                                                   QLatin1String(ComponentVersions::kPanelManifest));
}

std::optional<QString> SetupManager::bundledChromeExtensionVersion() const {
    return ComponentVersions::browserExtensionManifestVersion(
        resourceChromeExtensionFolder() + u'/' + QLatin1String(ComponentVersions::kBrowserExtensionManifest));
}

// Read from the installed folder, not from the recorded version, so a panel removed or replaced by
// hand is noticed.
std::optional<QString> SetupManager::currentlyInstalledPremierePluginVersion() const {
    return ComponentVersions::panelManifestVersion(installedPanelFolder() + u'/' +
                                                   QLatin1String(ComponentVersions::kPanelManifest));
}

bool SetupManager::isPremierePluginInstalled() const { return entryExists(installedPanelFolder()); }

bool SetupManager::isPremierePluginBundled() const { return QFileInfo(resourcePanelFolder()).isDir(); }

bool SetupManager::isChromeExtensionBundled() const { return QFileInfo(resourceChromeExtensionFolder()).isDir(); }

// With no panel folder at all the answer is true, so updatePremierePluginIfNeeded() also makes the
// first installation. An unreadable bundled version gives false, as there is nothing to compare.
bool SetupManager::isPremierePluginUpdateAvailable() const {
    const auto bundled = bundledPremierePluginVersion();
    if (!bundled) return false;
    if (const auto installed = currentlyInstalledPremierePluginVersion())
        return ComponentVersions::isNewer(*bundled, *installed);
    // A panel folder without a readable version counts as up to date.
    return !isPremierePluginInstalled();
}

// Relies on the recorded version and never looks at the copied folder. After
// openChromeExtensionFolder() the answer therefore stays as it was until a new version is
// recorded.
bool SetupManager::isChromeExtensionUpdateAvailable() const {
    const auto bundled = bundledChromeExtensionVersion();
    if (!bundled) return false;
    const auto recorded = installedChromeExtensionVersion();
    return !recorded || ComponentVersions::isNewer(*bundled, *recorded);
}

// Installation.

Status<SetupError> SetupManager::installPremierePlugin() const {
    const QString source = resourcePanelFolder();
    if (!QFileInfo(source).isDir()) return Status<SetupError>::failure({SetupError::Kind::pluginNotBundled, {}});

    const auto installed = CompanionInstaller(m_environment.copier).install(source, installedPanelFolder(), kPanelMode);
    if (!installed) {
        const InstallFailure& failure = installed.error();
        // copyFailed covers the steps not named below. fromErrno() can still replace the kind:
        // moving the old panel aside and failing with EACCES ends as permissionDenied, not
        // cannotRemoveExisting.
        SetupError::Kind kind = SetupError::Kind::copyFailed;
        if (failure.step == InstallFailure::Step::createParent) kind = SetupError::Kind::cannotCreateDirectory;
        if (failure.step == InstallFailure::Step::moveAside) kind = SetupError::Kind::cannotRemoveExisting;
        return Status<SetupError>::failure(SetupError::fromErrno(kind, failure.code));
    }
    // Recorded only after a successful install. If the bundled manifest has no readable version,
    // the earlier record stays.
    if (const auto version = bundledPremierePluginVersion())
        setOptionalString(kInstalledPremierePluginVersionKey, *version);
    return Done{};
}

// The value tells whether an installation took place: false means none was due, while a failed
// attempt comes back as the error.
Result<bool, SetupError> SetupManager::updatePremierePluginIfNeeded() const {
    if (!isPremierePluginUpdateAvailable()) return false;
    const auto installed = installPremierePlugin();
    if (!installed) return Result<bool, SetupError>::failure(installed.error());
    return true;
}

SetupManager::ChromeExtensionOutcome SetupManager::openChromeExtensionFolder() const {
    const QString source = resourceChromeExtensionFolder();
    if (!QFileInfo(source).isDir()) return ChromeExtensionOutcome::notBundled;

    const QString target = chromeExtensionCopyFolder();
    // An empty target or a failed copy falls through to showing the bundled folder itself; the
    // copy's error is not passed on, and the outcome value tells the caller which folder was
    // shown.
    if (!target.isEmpty() && CompanionInstaller(m_environment.copier).install(source, target)) {
        // The copy is what the user loads, so its ID may now be the one to allow.
        registerBrowserHost();
        if (m_environment.showInFileManager) m_environment.showInFileManager(target);
        else FileManager::showItems({target});
        return ChromeExtensionOutcome::copyShown;
    }
    if (m_environment.openFolder) m_environment.openFolder(source);
    else (void)Workspace::open(source);
    return ChromeExtensionOutcome::resourceShown;
}

// Showing the folder does not prove that the browser loaded the extension, so
// openChromeExtensionFolder() leaves the record alone and it is written here. An unreadable
// bundled version leaves the old record in place.
void SetupManager::markChromeExtensionInstalled() const {
    if (const auto version = bundledChromeExtensionVersion())
        setOptionalString(kInstalledChromeExtensionVersionKey, *version);
}

// The callback runs before this returns and gets safariExtensionNotFound each time; an empty
// callback is skipped.
void SetupManager::openSafariExtensionApp(const std::function<void(Status<SetupError>)>& completion) const {
    if (completion) completion(Status<SetupError>::failure({SetupError::Kind::safariExtensionNotFound, {}}));
}

// Takes the same two folders as isFinderExtensionEnabled(), so both look at the same installation;
// change them together.
bool SetupManager::registerFinderExtension() const { return FileManagerActions(dataHome(), programFolder()).install(); }

QStringList SetupManager::registerBrowserHost() const {
    NativeMessagingInstaller::Locations locations;
    locations.configHome = configHome();
    locations.homeFolder = orLive(m_environment.homeFolder, &Paths::home);
    locations.hostProgram = programFolder() + u'/' + QLatin1String(NativeMessagingInstaller::kProgramName);
    locations.bundledExtension = resourceChromeExtensionFolder();
    // Both extension folders are handed over because openChromeExtensionFolder() may show the user
    // either one. This one is empty when there is no documents folder.
    locations.extensionCopy = chromeExtensionCopyFolder();
    return NativeMessagingInstaller(locations).install();
}

bool SetupManager::isFinderExtensionEnabled() const {
    return FileManagerActions(dataHome(), programFolder()).isInstalled();
}

bool SetupManager::isPython3Available() const {
    return ExecutableSearch::firstExecutable(m_environment.python3Candidates).has_value();
}

// Tests only that something exists at this path; Resolve need not be running, and no scripting
// call is tried.
bool SetupManager::isResolveScriptingAvailable() const { return entryExists(m_environment.resolveScriptingFolder); }

}  // namespace kestrune
