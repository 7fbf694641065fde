/*
 * Runs the start-up steps in a fixed order: window policy and tray item, the analytics session,
 * the version record, the set-up manager's registrations, and last either the wizard or the panel
 * update. Steps owned elsewhere come in as callbacks in the environment, and an empty one is
 * skipped. When the wizard is shown, the panel update waits for its completion callback, so a
 * wizard closed early leaves postLaunchTaskFinished unsent for that run.
 */
#include "app/AppDelegate.h"

#include "app/ActivationPolicyManager.h"
#include "platform/UserDefaults.h"
#include "projects/SetupManager.h"

#include "Version.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace kestrune {

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

SetupManager& AppDelegate::setup() const {
    return m_environment.setup ? *m_environment.setup : SetupManager::shared();
}

void AppDelegate::applicationDidFinishLaunching() {
    ActivationPolicyManager& policy = ActivationPolicyManager::shared();
    policy.setPolicy(ActivationPolicyManager::Policy::accessory);
    policy.setupWindowTracking();
    if (m_environment.createStatusItem) m_environment.createStatusItem();
    if (m_environment.startAnalyticsSession) m_environment.startAnalyticsSession();

    UserDefaults defaults =
        m_environment.defaultsFile.isEmpty() ? UserDefaults::standard() : UserDefaults(m_environment.defaultsFile);
    QString current = m_environment.currentVersion.isEmpty() ? QString::fromLatin1(kAppVersion) : m_environment.currentVersion;
    if (current.isEmpty()) current = QString::fromLatin1(kUnknownVersion);
    // Read before the set below overwrites it. An empty value means no version was recorded yet
    // and reports no update; any other difference counts, so going from 1.3 back to 1.2 is
    // reported as well.
    const QString last = defaults.stringValue(kLastAppVersionKey);
    if (!last.isEmpty() && last != current && m_environment.track)
        m_environment.track(AnalyticsEvent::appUpdated(last, current));
    defaults.set(kLastAppVersionKey, current);

    SetupManager& manager = setup();
    manager.registerFinderExtension();  // a failure leaves the program running without the command
    manager.registerBrowserHost();
    manager.migrateOnboardingSchemaVersionIfNeeded();

    if (!manager.hasCompletedOnboarding() || manager.shouldShowOnboardingForUpdate()) {
        if (m_environment.showOnboarding) {
            emit onboardingShown();
            // The callback may be called after the delegate is gone; the guarded pointer then
            // makes it do nothing.
            m_environment.showOnboarding([self = QPointer<AppDelegate>(this)] {
                if (self) self->startPostLaunchTask();
            });
            return;
        }
    }
    startPostLaunchTask();
}

void AppDelegate::startPostLaunchTask() {
    SetupManager& manager = setup();
    if (!manager.isPremierePluginInstalled()) {
        emit postLaunchTaskFinished();
        return;
    }
    (void)manager.enableCEPDebugMode();
    // Copying the panel is disk work: it runs beside the main thread, its outcome is not used.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit postLaunchTaskFinished();
    });
    // Set only after the connection above, so a quick finish is not missed. The worker holds the
    // manager by reference and not the delegate, so the manager must outlive the run.
    watcher->setFuture(QtConcurrent::run([&manager] { (void)manager.updatePremierePluginIfNeeded(); }));
}

}  // namespace kestrune
