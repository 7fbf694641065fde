#pragma once

#include "core/AnalyticsEvent.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kestrune {

class SetupManager;

// The program's start-up, run once on the main thread after the application object exists:
// window policy, tray item and popover, the analytics session (which brings up the shared state
// and its services), version bookkeeping, the file-manager command, the first-run wizard when it is
// due, then the update of an installed editor panel.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr char kLastAppVersionKey[] = "lastAppVersion";
    static constexpr char kUnknownVersion[] = "unknown";

    // The steps that belong to other parts of the program; the entry fills them in.
    struct Environment {
        std::function<void()> createStatusItem;
        std::function<void()> startAnalyticsSession;
        std::function<void(const AnalyticsEvent&)> track;
        // Shows the wizard; calls its argument once the wizard is completed (never when closed).
        std::function<void(std::function<void()> onComplete)> showOnboarding;
        SetupManager* setup = nullptr;  // null: SetupManager::shared()
        QString defaultsFile;           // empty: UserDefaults::standard()
        QString currentVersion;         // empty: the program's own version
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    // Closing the last window never ends the program.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

signals:
    void onboardingShown();
    // The editor panel's update has been looked at (and run when it was due).
    void postLaunchTaskFinished();

private:
    void startPostLaunchTask();
    SetupManager& setup() const;

    Environment m_environment;
};

}  // namespace kestrune
