#include "app/AppState.h"
#include "app/TerminationSignals.h"
#include "core/AnalyticsService.h"

#include <QApplication>

namespace {

// Without a display the program still runs its watcher, job server and timers.
void useOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    kestrune::TerminationSignals termination;
    QObject::connect(&termination, &kestrune::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);

    kestrune::AppState::shared();
    kestrune::AnalyticsService::shared().startSession();
    return app.exec();
}
