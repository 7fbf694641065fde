/*
 * Supervises a child process: a periodic check starts the bridge when Resolve is running and stops
 * it when Resolve is gone. m_process marks the current bridge; stop() clears it before the old
 * process has ended, so a finish signal from a process that is no longer current only frees that
 * process. A bridge that fails by itself can be started again after a short delay, ahead of the
 * next check. The process objects are children of the manager, which lets the destructor find even
 * those still shutting down.
 */
#include "projects/ResolveScriptManager.h"

#include "platform/ParentDeath.h"
#include "platform/Paths.h"
#include "projects/NLEChecker.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace kestrune {

namespace {
// Limits the destructor's wait for each bridge it has killed.
constexpr int kReapTimeoutMs = 1000;
}

ResolveScriptManager& ResolveScriptManager::shared() {
    static ResolveScriptManager instance;
    return instance;
}

ResolveScriptManager::ResolveScriptManager(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    m_monitorTimer.setInterval(m_settings.checkInterval);
    connect(&m_monitorTimer, &QTimer::timeout, this, &ResolveScriptManager::checkAndManageBridge);
}

ResolveScriptManager::~ResolveScriptManager() {
    // No handler of ours may run while the bridges are ended here.
    for (QProcess* bridge : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        bridge->disconnect(this);
        if (bridge->state() != QProcess::NotRunning) {
            // Killed outright, because the stepwise ending in stop() relies on timers and so on a
            // running event loop.
            bridge->kill();
            bridge->waitForFinished(kReapTimeoutMs);
        }
        delete bridge;
    }
}

void ResolveScriptManager::startMonitoring() {
    if (m_isMonitoring) return;
    m_isMonitoring = true;
    if (QThread::currentThread() == thread()) {
        setupTimer();
    } else {
        // A QTimer can only be started from its own thread, so the setup is queued to the
        // manager's event loop.
        QMetaObject::invokeMethod(this, &ResolveScriptManager::setupTimer, Qt::QueuedConnection);
    }
}

void ResolveScriptManager::stopMonitoring() {
    m_isMonitoring = false;
    m_monitorTimer.stop();
    stop();
    m_restartCount = 0;
}

// A process that is still starting counts as running too.
bool ResolveScriptManager::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

void ResolveScriptManager::setupTimer() {
    // If stopMonitoring() came between the queued call and now, the stop wins; without this test
    // the timer would start after it.
    if (!m_isMonitoring) return;
    m_monitorTimer.start();
    // The timer first fires after a full interval, so the first check is made by hand.
    checkAndManageBridge();
}

bool ResolveScriptManager::resolveRunning() const {
    if (m_settings.isResolveRunning) return m_settings.isResolveRunning();
    return NLEChecker::shared().isRunning(NLEType::resolve);
}

void ResolveScriptManager::checkAndManageBridge() {
    if (resolveRunning()) {
        if (!isRunning()) start();
    } else if (isRunning()) {
        stop();
        m_restartCount = 0;
    }
}

QString ResolveScriptManager::findPython3() const {
    return ExecutableSearch::find(QStringLiteral("python3"), m_settings.python3Candidates);
}

QString ResolveScriptManager::bridgeScriptPath() const {
    return m_settings.bridgeScript.isEmpty() ? Paths::resources() + "/" + QLatin1String(kBridgeScriptResource)
                                             : m_settings.bridgeScript;
}

bool ResolveScriptManager::isBridgeIncluded() const { return QFileInfo(bridgeScriptPath()).isFile(); }

QString ResolveScriptManager::findBridgeScript() {
    const QString script = bridgeScriptPath();
    if (QFileInfo(script).isFile()) {
        // Finding the script rearms the report: repeated checks on a missing script print one
        // line, but a script that vanishes again is reported again.
        m_reportedMissingScript = false;
        return script;
    }
    if (!m_reportedMissingScript) {
        std::fprintf(stderr, "kestrune: Resolve bridge script not found at %s; the bridge is not started\n",
                     qPrintable(script));
        m_reportedMissingScript = true;
    }
    return {};
}

void ResolveScriptManager::start() {
    if (isRunning()) return;
    const QString python = findPython3();
    if (python.isEmpty()) return;
    const QString script = findBridgeScript();
    if (script.isEmpty()) return;
    // Tested on each attempt, so a folder that appears later is picked up by a following check.
    if (!QFileInfo::exists(m_settings.scriptingModulesFolder)) return;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString inherited = environment.value(ResolveScripting::kPythonPathVariable);
    // The modules folder goes in front, so Python searches it before the inherited entries: an
    // inherited "/a:/b" becomes the modules folder, then /a, then /b. With nothing inherited no
    // colon is added, which would leave an empty entry.
    environment.insert(ResolveScripting::kPythonPathVariable,
                       inherited.isEmpty() ? m_settings.scriptingModulesFolder
                                           : m_settings.scriptingModulesFolder + ":" + inherited);
    environment.insert(ResolveScripting::kApiVariable, m_settings.scriptingApiFolder);
    environment.insert(ResolveScripting::kLibraryVariable, m_settings.scriptingLibrary);

    auto* bridge = new QProcess(this);
    bridge->setProgram(python);
    bridge->setArguments({script});
    bridge->setProcessEnvironment(environment);
    // Nothing of the bridge's output is shown or kept.
    bridge->setStandardOutputFile(QProcess::nullDevice());
    bridge->setStandardErrorFile(QProcess::nullDevice());
    endWithParent(*bridge);
    connect(bridge, &QProcess::finished, this, [this, bridge](int exitCode, QProcess::ExitStatus status) {
        onBridgeFinished(bridge, exitCode, status == QProcess::CrashExit);
    });
    bridge->start();
    // Blocks until the launch has succeeded or failed, so a process that failed to launch never
    // becomes m_process.
    if (!bridge->waitForStarted()) {
        delete bridge;  // the next check tries again
        return;
    }
    if (m_process) m_process->deleteLater();  // an ended bridge
    m_process = bridge;
    m_restartCount = 0;
    emit runningChanged(true);
}

void ResolveScriptManager::stop() {
    QProcess* bridge = m_process;
    // Cleared first, so isRunning() is false at once and the later finish signal is treated as
    // that of an old bridge.
    m_process = nullptr;
    if (!bridge) return;
    if (bridge->state() == QProcess::NotRunning) {
        bridge->deleteLater();
        return;
    }
    // Escalate without blocking: the timers die with the process object once it has ended.
    bridge->terminate();
    const auto interruptAfter = m_settings.interruptAfter;
    const auto killAfter = m_settings.killAfter;
    // With the default periods, a bridge that ignores both signals is killed about 6 seconds after
    // SIGTERM.
    QTimer::singleShot(interruptAfter, bridge, [bridge, killAfter] {
        if (bridge->state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(bridge->processId()), SIGINT);
        QTimer::singleShot(killAfter, bridge, [bridge] {
            if (bridge->state() != QProcess::NotRunning) bridge->kill();
        });
    });
    // Emitted here because onBridgeFinished() emits nothing for a bridge that is no longer
    // current.
    emit runningChanged(false);
}

void ResolveScriptManager::onBridgeFinished(QProcess* bridge, int exitCode, bool crashed) {
    if (bridge != m_process) {
        bridge->deleteLater();  // one we stopped, or an older one
        return;
    }
    emit runningChanged(false);
    // m_process keeps the ended bridge until the next start.
    const bool failed = crashed || exitCode != 0;
    // A clean exit gets no quick restart; the periodic check starts the bridge again if Resolve is
    // still running.
    if (failed && m_isMonitoring && m_restartCount < m_settings.maxRestarts && resolveRunning()) {
        ++m_restartCount;
        // The periodic check may have started a bridge before this fires; start() then returns
        // without doing anything.
        QTimer::singleShot(m_settings.quickRestartDelay, this, &ResolveScriptManager::start);
    }
}

}  // namespace kestrune
