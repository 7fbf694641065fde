#pragma once

#include "core/ResolveScripting.h"
#include "platform/ExecutableSearch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QProcess;

namespace kestrune {

// Periods, places and the presence question of the Resolve bridge supervisor; tests shorten and
// redirect them.
struct ResolveBridgeSettings {
    std::chrono::milliseconds checkInterval{5000};
    std::chrono::milliseconds quickRestartDelay{2000};
    // A bridge asked to stop gets SIGTERM, SIGINT after this, then SIGKILL after killAfter more.
    std::chrono::milliseconds interruptAfter{3000};
    std::chrono::milliseconds killAfter{3000};
    int maxRestarts = 5;
    QStringList python3Candidates = ExecutableSearch::python3Candidates();
    QString scriptingApiFolder = ResolveScripting::kApiFolder;
    QString scriptingModulesFolder = ResolveScripting::kModulesFolder;
    QString scriptingLibrary = ResolveScripting::kLibrary;
    QString bridgeScript;                    // empty: the one in the program's resources
    std::function<bool()> isResolveRunning;  // empty: NLEChecker::shared()
};

// Keeps the Resolve bridge (a Python program that talks to Resolve's scripting interface and to
// the job server) running while DaVinci Resolve runs. Lives on the main thread.
class ResolveScriptManager : public QObject {
    Q_OBJECT
public:
    using Settings = ResolveBridgeSettings;

    static constexpr char kBridgeScriptResource[] = "ResolvePlugin/kestrune_resolve_bridge.py";

    static ResolveScriptManager& shared();

    explicit ResolveScriptManager(Settings settings = {}, QObject* parent = nullptr);
    ~ResolveScriptManager() override;

    // Starts the periodic check (and runs one at once); a second call does nothing.
    void startMonitoring();
    // Stops the check and asks a running bridge to end (the program's quit path).
    void stopMonitoring();

    bool isRunning() const;
    // Whether this installation carries the bridge script at all; without it the bridge never runs.
    bool isBridgeIncluded() const;
    int restartCount() const { return m_restartCount; }

signals:
    void runningChanged(bool running);

private:
    void setupTimer();
    void checkAndManageBridge();
    void start();
    void stop();
    void onBridgeFinished(QProcess* bridge, int exitCode, bool crashed);
    QString findPython3() const;
    QString bridgeScriptPath() const;
    QString findBridgeScript();
    bool resolveRunning() const;

    Settings m_settings;
    QPointer<QProcess> m_process;
    QTimer m_monitorTimer;
    bool m_isMonitoring = false;
    int m_restartCount = 0;
    bool m_reportedMissingScript = false;
};

}  // namespace kestrune
