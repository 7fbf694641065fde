#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace kestrune {

class SetupManager;

// Installs the Premiere Pro panel off the main thread, one install at a time in the whole
// program (the setup manager has no lock and two installs would share one panel folder). The
// outcome comes back on the main thread; once this object is gone it reaches no one, while the
// install itself still completes.
class PluginInstaller : public QObject {
    Q_OBJECT
public:
    explicit PluginInstaller(SetupManager& setup, QObject* parent = nullptr);

    static bool isRunning();
    // False when an install is already running.
    bool start();

signals:
    void runningChanged(bool running);
    // Empty error: installed.
    void finished(const std::optional<QString>& error);

private:
    SetupManager& m_setup;
};

}  // namespace kestrune
