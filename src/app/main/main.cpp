#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/Relauncher.h"
#include "app/SingleInstance.h"
#include "app/StatusItem.h"
#include "app/TerminationSignals.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "core/AnalyticsService.h"
#include "platform/Paths.h"
#include "platform/ProcessLimits.h"
#include "ui/PopoverWindow.h"
#include "ui/StatusBarController.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

namespace {

// Test hooks only: a file that receives one line per popover event, and a request to close the
// window the program opens at start (as a user would) once it is up.
constexpr char kEventLogVariable[] = "KESTRUNE_TEST_EVENT_LOG";
constexpr char kCloseAtStartVariable[] = "KESTRUNE_TEST_CLOSE_POPOVER_AT_START";
// What the quit keeps of its bound after waiting for card offloads: the teardown after main.
constexpr int kQuitMarginMs = 500;
// Test hook: a worker of the shared pool that never finishes, as a hung metadata read would.
constexpr char kHangWorkerVariable[] = "KESTRUNE_TEST_HANG_WORKER";

// Without a display the program still runs its watcher, job server and timers.
void useOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Appends a line to the test event log, when one is asked for.
void noteTestEvent(const char* line) {
    const QString log = qEnvironmentVariable(kEventLogVariable);
    if (log.isEmpty()) return;
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(QByteArray(line) + '\n');
}

void installTestHooks(kestrune::StatusBarController& statusBar) {
    QObject::connect(&statusBar, &kestrune::StatusBarController::popoverDidShow, [] { noteTestEvent("popover-shown"); });
    QObject::connect(&statusBar, &kestrune::StatusBarController::popoverDidClose, [] { noteTestEvent("popover-closed"); });
    if (!qEnvironmentVariableIsEmpty(kCloseAtStartVariable))
        QTimer::singleShot(0, &statusBar.popover(), &QWidget::close);
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::ProcessLimits::raiseOpenFileLimit();
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(kestrune::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // Started by a language change: the old program still holds the single instance until it
    // has ended, so wait for it (bounded, and only for a process of this program).
    if (const auto previous = kestrune::Relauncher::relaunchPid(app.arguments());
        previous && kestrune::Relauncher::isSameProgram(*previous))
        kestrune::Relauncher::waitForProcessEnd(*previous);

    // One program per user: a second launch shows the first one's popover and ends here, before
    // any service starts.
    kestrune::SingleInstance instance(kestrune::Paths::applicationSupport());
    if (instance.claim() == kestrune::SingleInstance::Role::secondary) return 0;

    kestrune::TerminationSignals termination;
    QObject::connect(&termination, &kestrune::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
    // A card offload still running is stopped through its normal cancel, so its records are written
    // while the rest of the quit runs; the end of main waits for them within the quit's bound.
    QElapsedTimer quitting;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&quitting] {
        quitting.start();
        kestrune::TerminationSignals::armQuitDeadline();
        kestrune::CardkeepTransferManager::shared().stopAllTransfers();
    });
    if (!qEnvironmentVariableIsEmpty(kHangWorkerVariable)) {
        QThreadPool::globalInstance()->start([] {
            for (;;) ::pause();
        });
    }

    kestrune::AppDelegate::Environment environment;
    environment.createStatusItem = [&instance] {
        kestrune::StatusBarController& statusBar = kestrune::StatusBarController::shared();
        installTestHooks(statusBar);
        QObject::connect(&instance, &kestrune::SingleInstance::showRequested, &statusBar,
                         &kestrune::StatusBarController::showPopover);
        QObject::connect(&statusBar.statusItem(), &kestrune::StatusItem::settingsRequested, [] {
            kestrune::SettingsWindow::open(kestrune::SettingsContext::shared(&kestrune::AppState::shared()));
        });
        // Without a tray there is nothing to click: the popover opens as a small window.
        if (!statusBar.statusItem().hasButton()) statusBar.showPopover();
    };
    environment.startAnalyticsSession = [] {
        kestrune::AppState::shared();
        kestrune::AnalyticsService::shared().startSession();
    };
    environment.track = [](const kestrune::AnalyticsEvent& event) { kestrune::AnalyticsService::shared().track(event); };
    environment.showOnboarding = [](std::function<void()> onComplete) {
        kestrune::OnboardingWindowController::show([onComplete = std::move(onComplete)] {
            noteTestEvent("onboarding-completed");
            if (onComplete) onComplete();
        });
        noteTestEvent("onboarding-shown");
    };
    kestrune::AppDelegate delegate(std::move(environment));
    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    const qint64 spent = quitting.isValid() ? quitting.elapsed() : 0;
    kestrune::CardkeepTransferManager::finishStoppedTransfers(
        int(kestrune::TerminationSignals::kQuitBoundMs - kQuitMarginMs - spent));
    return status;
}
