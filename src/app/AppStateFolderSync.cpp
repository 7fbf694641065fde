/*
 * Keeps the configured folder syncs, the watcher that runs them and the status of each in step.
 * Changes go through editConfig and are then written by saveConfig; most methods first look the
 * sync up by id and return when it is unknown. While m_waitingForOwnership is set, adding,
 * enabling or re-targeting a sync changes the config but leaves the watcher alone, and
 * startAllFolderSyncs starts the enabled ones later.
 */
#include "app/AppState.h"

#include "core/JsonValues.h"
#include "foldersync/FolderSyncWatcher.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace kestrune {

void AppState::setupFolderSyncWatcher() {
    const QPointer<QObject> receiver(this);
    AppState* state = this;
    // Applied one turn later, in the order reported, never inside the watcher's own call.
    m_folderSyncWatcher->onStatusChange = [receiver, state](const QUuid& syncId, const FolderSyncStatus& status) {
        postToMainThread(receiver, [state, syncId, status] { state->setFolderSyncStatus(syncId, status); });
    };
}

void AppState::removeFolderSyncStatus(const QUuid& syncId) {
    // The signal goes out only if an entry was really removed, so an id without a status is
    // dropped silently.
    if (m_folderSyncStatuses.remove(syncId) > 0) emit folderSyncStatusesChanged();
}

// The index holds only until the list changes, so callers use it at once and do not store it.
std::optional<qsizetype> AppState::folderSyncIndex(const QUuid& syncId) const {
    for (qsizetype i = 0; i < m_config.folderSyncs.size(); ++i)
        if (m_config.folderSyncs[i].id == syncId) return i;
    return std::nullopt;
}

void AppState::startAllFolderSyncs() {
    // The loop runs over its own copy, so a config change set off by a call inside it cannot
    // invalidate the reference.
    const QList<FolderSync> syncs = m_config.folderSyncs;
    for (const FolderSync& sync : syncs) {
        if (!sync.isEnabled) continue;
        // Syncs already watched are not started twice, which lets this run again after another
        // wait for ownership; their status still goes back to idle.
        if (!m_folderSyncWatcher->isWatching(sync.id)) m_folderSyncWatcher->startWatching(sync);
        setFolderSyncStatus(sync.id, FolderSyncStatus::idle());
    }
}

QUuid AppState::addFolderSync(const QString& folderPath, const QString& projectPath, const QString& premiereBinRoot) {
    FolderSync sync;
    sync.id = newUuid();
    sync.folderPath = folderPath;
    sync.projectPath = projectPath;
    sync.premiereBinRoot = premiereBinRoot;
    sync.isEnabled = true;
    editConfig([&sync](Config& config) { config.folderSyncs.append(sync); });
    saveConfig();
    // While another program owns the folders, the start of the syncs once it has ended takes it up.
    if (!m_waitingForOwnership) m_folderSyncWatcher->startWatching(sync);
    setFolderSyncStatus(sync.id, FolderSyncStatus::idle());
    return sync.id;
}

void AppState::toggleFolderSync(const QUuid& syncId) {
    const auto index = folderSyncIndex(syncId);
    if (!index) return;
    editConfig([i = *index](Config& config) { config.folderSyncs[i].isEnabled = !config.folderSyncs[i].isEnabled; });
    // Read after the edit, so isEnabled is the new state: a sync that was on is read here as off
    // and takes the stopping branch below.
    const FolderSync sync = m_config.folderSyncs[*index];
    saveConfig();
    if (sync.isEnabled) {
        if (!m_waitingForOwnership) m_folderSyncWatcher->startWatching(sync);
        setFolderSyncStatus(sync.id, FolderSyncStatus::idle());
    } else {
        // Stopping, unlike starting, does not depend on the ownership.
        m_folderSyncWatcher->stopWatching(sync.id);
        removeFolderSyncStatus(sync.id);
    }
}

void AppState::updateFolderSyncBinRoot(const QUuid& syncId, const QString& binRoot) {
    const auto index = folderSyncIndex(syncId);
    if (!index) return;
    editConfig([i = *index, binRoot](Config& config) { config.folderSyncs[i].premiereBinRoot = binRoot; });
    saveConfig();
}

void AppState::updateFolderSyncProject(const QUuid& syncId, const QString& projectPath) {
    const auto index = folderSyncIndex(syncId);
    if (!index) return;
    editConfig([i = *index, projectPath](Config& config) { config.folderSyncs[i].projectPath = projectPath; });
    saveConfig();
    // Indexing again after the edit hands the watcher the entry with its new project path.
    if (!m_waitingForOwnership) m_folderSyncWatcher->restartSync(m_config.folderSyncs[*index]);
}

void AppState::forceFolderSync(const QUuid& syncId) {
    const auto index = folderSyncIndex(syncId);
    if (!index) return;
    // The queued call works on this copy, so neither the index nor the entry has to last until it
    // runs on a later turn of the event loop.
    const FolderSync sync = m_config.folderSyncs[*index];
    if (m_waitingForOwnership) return;
    QMetaObject::invokeMethod(
        this, [this, sync] { m_folderSyncWatcher->forceFullSync(sync); }, Qt::QueuedConnection);
}

void AppState::removeFolderSync(const QUuid& syncId) {
    m_folderSyncWatcher->stopWatching(syncId);
    removeFolderSyncStatus(syncId);
    editConfig([syncId](Config& config) {
        // Matching by id needs no index, and an unknown id simply removes nothing.
        config.folderSyncs.removeIf([syncId](const FolderSync& sync) { return sync.id == syncId; });
    });
    saveConfig();
}

}  // namespace kestrune
