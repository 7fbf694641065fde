/*
 * Joins the feed checks to the desktop notification and to the companion pieces' versions. The
 * constructor settles the current version, connects to the updater and then starts its schedule. A
 * found release is stored first, then posted as a notification, then announced by updateFound(),
 * so a slot on that signal can already read availableUpdate().
 */
#include "app/UpdateManager.h"

#include "core/ServiceSettings.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "Version.h"

namespace kestrune {

// The identifier follows the release: version 2.1 gives "app-update-2.1", the same at each check
// that finds it.
void AppUpdateDelegate::didFindValidUpdate(const AppcastItem& item) {
    // The wording is the program's own, in Dutch, whatever the interface language.
    m_notifier.post(QString::fromLatin1(kIdentifierPrefix) + item.displayVersion, QString::fromLatin1(kNotificationTitle),
                    QStringLiteral("Versie ") + item.displayVersion + QStringLiteral(" is beschikbaar. Open Kestrune om te updaten."));
}

// Built once, at the first call, and not deleted at exit. Only the feed is set here; the version
// stays empty, which makes the constructor take kAppVersion.
UpdateManager& UpdateManager::shared() {
    static UpdateManager* instance = [] {
        UpdateManagerOptions options;
        options.updater.feedUrl = ServiceSettings::shared().updateFeedURL;
        return new UpdateManager(std::move(options));
    }();
    return *instance;
}

UpdateManager::UpdateManager(UpdateManagerOptions options, QObject* parent)
    : QObject(parent),
      m_currentVersion(options.updater.currentVersion.isEmpty() ? QString::fromLatin1(kAppVersion)
                                                                : options.updater.currentVersion),
      m_buildNumber(options.buildNumber),
      m_setup(options.setup),
      m_delegate(options.notifier ? *options.notifier : Notifier::shared()),
      m_updater([&] {
          // Members are initialised in the order the class declares them, so m_currentVersion must
          // stay declared before m_updater: this copy reads it, and both then work with the same
          // version.
          UpdaterOptions updater = options.updater;
          updater.currentVersion = m_currentVersion;
          return updater;
      }()) {
    connect(&m_updater, &Updater::didFindValidUpdate, this, [this](const AppcastItem& item) {
        m_availableUpdate = item;
        m_delegate.didFindValidUpdate(item);
        emit updateFound(item);
    });
    m_updater.start();
}

// Looked up at each use, so constructing this object does not yet call SetupManager::shared().
SetupManager& UpdateManager::setup() const { return m_setup ? *m_setup : SetupManager::shared(); }

void UpdateManager::checkForUpdates() { m_updater.checkForUpdates(); }

bool UpdateManager::automaticUpdatesEnabled() const { return m_updater.automaticallyChecksForUpdates(); }

void UpdateManager::setAutomaticUpdatesEnabled(bool enabled) { m_updater.setAutomaticallyChecksForUpdates(enabled); }

PluginUpdateInfo UpdateManager::pluginUpdateInfo() const {
    const SetupManager& manager = setup();
    PluginUpdateInfo info;
    info.premierePluginUpdateAvailable = manager.isPremierePluginUpdateAvailable();
    info.chromeExtensionUpdateAvailable = manager.isChromeExtensionUpdateAvailable();
    info.bundledPremiereVersion = manager.bundledPremierePluginVersion();
    info.installedPremiereVersion = manager.currentlyInstalledPremierePluginVersion();
    info.bundledChromeVersion = manager.bundledChromeExtensionVersion();
    info.installedChromeVersion = manager.installedChromeExtensionVersion();
    return info;
}

Status<SetupError> UpdateManager::updatePremierePlugin() const { return setup().installPremierePlugin(); }

}  // namespace kestrune
