/*
 * Runs the wizard's own actions: the plugin install, the browser extension folder, the
 * file-manager command and the choice of a project root. The install, the status check and the
 * root choice mark themselves busy in the state, and a later callback writes the outcome through
 * change() or set(), so the views follow the changed signal. The status check and the project
 * refresh can outlast the wizard, so their callbacks hold a QPointer and do nothing once the state
 * is gone.
 */
#include "ui/onboarding/OnboardingState.h"

#include "app/AppState.h"
#include "projects/SetupManager.h"
#include "ui/common/Text.h"
#include "ui/settings/PluginInstaller.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace kestrune {

namespace {
// How often a wizard asks again while another install (from the settings, or a wizard closed
// meanwhile) still runs.
constexpr int kInstallRetryMs = 100;

// When start() returns false, the timer calls this function again after 100 ms from the event
// loop, so the wait blocks nothing. The installer is the timer's context, so destroying it ends
// the retries.
void startWhenFree(PluginInstaller* installer) {
    if (!installer->start()) QTimer::singleShot(kInstallRetryMs, installer, [installer] { startWhenFree(installer); });
}
}  // namespace

void OnboardingState::installPremierePlugin() {
    if (isInstalling) return;
    change([](OnboardingState& state) {
        state.isInstalling = true;
        state.installError.reset();
    });
    auto* installer = new PluginInstaller(setup(), this);
    connect(installer, &PluginInstaller::finished, this, [this, installer](const std::optional<QString>& error) {
        // deleteLater and not delete, since the installer is the sender of the signal being
        // handled.
        installer->deleteLater();
        change([&error](OnboardingState& state) {
            state.isInstalling = false;
            state.installError = error;
        });
    });
    // Started only after the connect, so that finished cannot be missed.
    startWhenFree(installer);
}

void OnboardingState::openChromeExtensionFolder() { (void)setup().openChromeExtensionFolder(); }

void OnboardingState::checkFinderExtensionStatus() {
    set(&OnboardingState::isCheckingFinderExtension, true);
    std::function<bool()> status = m_services.finderExtensionStatus;
    // Captures the manager and not this, because the pool thread may still run it after the wizard
    // has closed.
    if (!status) status = [manager = &setup()] { return manager->isFinderExtensionEnabled(); };
    QPointer<OnboardingState> self(this);
    QThreadPool::globalInstance()->start([self, status] {
        const bool enabled = status();
        // self is tested only in the queued call, on the application object's thread; a test on
        // the pool thread could be overtaken by the deletion of the state.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, enabled] {
                if (!self) return;
                self->change([enabled](OnboardingState& state) {
                    state.finderExtensionEnabled = enabled;
                    state.isCheckingFinderExtension = false;
                });
            },
            Qt::QueuedConnection);
    });
}

void OnboardingState::enableFinderExtension() {
    QThreadPool::globalInstance()->start([manager = &setup()] { (void)manager->registerFinderExtension(); });
}

void OnboardingState::selectProjectRoot(QWidget* parentWindow) {
    FolderPanel::Request request;
    request.message = uiText("onboarding.project.subtitle");
    request.parentWindow = parentWindow;
    request.canCreateFolders = true;
    request.startFolder = projectRoot;
    auto choose = m_services.chooseFolder;
    if (!choose) choose = &FolderPanel::choose;
    choose(request, this, [this](const std::optional<QString>& folder) {
        // No folder or an empty path leaves the state and the settings as they were.
        if (!folder || folder->isEmpty()) return;
        const QString path = *folder;
        change([&path](OnboardingState& state) {
            state.projectRoot = path;
            state.isScanning = true;
            state.projectRootError.reset();
        });
        AppState& state = appState();
        // Exact comparison: another spelling of a listed folder is another root.
        if (!state.config().projectRoots.contains(path)) {
            Config next = state.config();
            next.projectRoots.append(path);
            state.setConfig(std::move(next));
            // A failed save only sets projectRootError; the refresh below runs either way, and its
            // callback is what clears isScanning.
            const Status<ConfigSaveError> saved = state.saveConfigNow();
            if (!saved)
                set(&OnboardingState::projectRootError,
                    std::optional<QString>(uiText("onboarding.error.save_failed") + ": " + saved.error().message()));
        }
        QPointer<OnboardingState> self(this);
        state.refreshRecentProjects([self] {
            if (self) self->set(&OnboardingState::isScanning, false);
        });
    });
}

}  // namespace kestrune
