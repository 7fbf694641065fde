#pragma once

#include "app/Updater.h"
#include "platform/Notifier.h"
#include "platform/Result.h"
#include "projects/SetupError.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kestrune {

class SetupManager;

// Whether the companion pieces carried by the program are newer than the installed ones.
struct PluginUpdateInfo {
    bool premierePluginUpdateAvailable = false;
    bool chromeExtensionUpdateAvailable = false;
    std::optional<QString> bundledPremiereVersion;
    std::optional<QString> installedPremiereVersion;
    std::optional<QString> bundledChromeVersion;
    std::optional<QString> installedChromeVersion;
};

// Turns a found release into a desktop notification.
class AppUpdateDelegate {
public:
    static constexpr char kNotificationTitle[] = "Kestrune Update";
    static constexpr char kIdentifierPrefix[] = "app-update-";

    explicit AppUpdateDelegate(Notifier& notifier) : m_notifier(notifier) {}
    void didFindValidUpdate(const AppcastItem& item);

private:
    Notifier& m_notifier;
};

struct UpdateManagerOptions {
    static constexpr char kFallbackBuildNumber[] = "0";

    UpdaterOptions updater;        // feed and current version filled in by shared()
    QString buildNumber = QString::fromLatin1(kFallbackBuildNumber);
    SetupManager* setup = nullptr;  // null: SetupManager::shared()
    Notifier* notifier = nullptr;   // null: Notifier::shared()
};

// The program's update contact: its version, the update checks of the feed in services.json and
// the companion pieces' versions. Made on first use only (the settings' updates page), so a run
// that never shows that page checks nothing. Main thread.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    static UpdateManager& shared();
    explicit UpdateManager(UpdateManagerOptions options, QObject* parent = nullptr);

    QString currentVersion() const { return m_currentVersion; }
    QString buildNumber() const { return m_buildNumber; }

    void checkForUpdates();
    bool automaticUpdatesEnabled() const;
    void setAutomaticUpdatesEnabled(bool enabled);

    // Read afresh from the disk and the user defaults at every call.
    PluginUpdateInfo pluginUpdateInfo() const;
    // Blocking: callers run it off the main thread.
    Status<SetupError> updatePremierePlugin() const;

    // The newest release the last check found; offered, never installed here.
    const std::optional<AppcastItem>& availableUpdate() const { return m_availableUpdate; }
    Updater& updater() { return m_updater; }

signals:
    void updateFound(const kestrune::AppcastItem& item);

private:
    SetupManager& setup() const;

    QString m_currentVersion;
    QString m_buildNumber;
    SetupManager* m_setup;
    AppUpdateDelegate m_delegate;
    Updater m_updater;
    std::optional<AppcastItem> m_availableUpdate;
};

}  // namespace kestrune
