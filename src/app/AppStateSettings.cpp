/*
 * Keeps the settings in two forms: m_config, which is edited on this object's thread, and an
 * immutable snapshot behind a lock for other threads. A change runs through update, editConfig and
 * setConfig, which replaces both and emits configChanged, and then through saveConfig, which
 * spaces out the file writes. Each write that is due ends in writePendingConfig, which also passes
 * on the deploy settings when they differ from those last passed on.
 */
#include "app/AppState.h"

#include "core/ConfigManager.h"
#include "core/SharedConfigReader.h"

#include <QThread>
#include <QTimer>

namespace kestrune {

std::shared_ptr<const Config> AppState::snapshot() const {
    // The lock covers only the copy of the pointer: a caller keeps the settings it got, unchanged,
    // while setConfig puts others in place.
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot;
}

void AppState::update(Change change) {
    if (!change) return;
    if (QThread::currentThread() == thread()) {
        editConfig(change);
        saveConfig();
        return;
    }
    // From another thread the change is only queued, so update returns before it is applied.
    QMetaObject::invokeMethod(
        this,
        [this, change = std::move(change)] {
            editConfig(change);
            saveConfig();
        },
        Qt::QueuedConnection);
}

void AppState::setConfig(Config config) {
    m_config = std::move(config);
    // Copied before the lock is taken, so that readers wait for a pointer swap and not for the
    // copy.
    auto replacement = std::make_shared<const Config>(m_config);
    {
        QMutexLocker lock(&m_snapshotLock);
        m_snapshot = std::move(replacement);
    }
    emit configChanged();
}

void AppState::editConfig(const std::function<void(Config&)>& change) {
    Config next = m_config;
    change(next);
    setConfig(std::move(next));
}

void AppState::loadConfig() {
    if (auto loaded = m_configManager->load()) setConfig(std::move(*loaded));
}

Status<ConfigSaveError> AppState::writeConfigFile() {
    if (!m_configManager) return Done{};
    return m_configManager->save(m_config);
}

// The file is written at once when the last write is long enough ago, else once when the interval
// is over, with the settings of that moment: a burst of changes costs one write per interval.
std::optional<Status<ConfigSaveError>> AppState::saveConfig() {
    if (!m_initialised) return std::nullopt;
    m_cachedSpotlightProjects.reset();
    m_spotlightProjectsCacheTime.reset();
    std::optional<Status<ConfigSaveError>> outcome;
    if (!m_configSaveTimer->isActive()) {
        // Before the first write the full interval counts as over, so that save is written at
        // once. With an interval of 1000 ms and a write 300 ms ago, the timer would start with
        // 700.
        const qint64 sinceLast = m_lastConfigWrite.isValid() ? m_lastConfigWrite.elapsed() : kConfigSaveIntervalMs;
        if (sinceLast >= kConfigSaveIntervalMs)
            outcome = writePendingConfig();
        else
            m_configSaveTimer->start(static_cast<int>(kConfigSaveIntervalMs - sinceLast));
    }
    emit configSaved();
    return outcome;
}

std::optional<Status<ConfigSaveError>> AppState::flushConfigSave() {
    if (m_configSaveTimer && m_configSaveTimer->isActive()) return writePendingConfig();
    return std::nullopt;
}

Status<ConfigSaveError> AppState::saveConfigNow() {
    // An empty outcome means that nothing was written: a write put off to the timer is made now,
    // and with none pending the result is Done.
    if (auto outcome = saveConfig()) return *outcome;
    return flushConfigSave().value_or(Done{});
}

Status<ConfigSaveError> AppState::writePendingConfig() {
    // The timer stops first, so that a write made early by a flush is not repeated when it runs
    // out.
    m_configSaveTimer->stop();
    m_lastConfigWrite.start();
    Status<ConfigSaveError> outcome = writeConfigFile();
    syncDeployConfigToSharedContainer();
    return outcome;
}

DeployConfig AppState::deployConfig() const {
    return {m_config.folderStructurePreset, m_config.customFolderTemplate};
}

void AppState::syncDeployConfigToSharedContainer() {
    if (!m_configManager) return;
    const DeployConfig deploy = deployConfig();
    if (m_syncedDeployConfig == deploy) return;
    m_syncedDeployConfig = deploy;
    SharedConfigReader::saveDeployConfig(deploy, m_configManager->folder());
}

}  // namespace kestrune
