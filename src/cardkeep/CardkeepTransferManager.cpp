/*
 * Keeps the list of card transfers and routes pause, resume, cancel and removal to them by id.
 * Each transfer is a child object of the manager, and one removed while its cancelled run is still
 * ending lives on until it emits finished. Quitting takes three calls in order: stopAllTransfers
 * flags the runs, finishStoppedTransfers waits for them, and quitCutOffWork then tells whether
 * work was lost.
 */
#include "cardkeep/CardkeepTransferManager.h"

#include "cardkeep/CardkeepTransferRun.h"
#include "cardkeep/CardkeepVerifiedCopy.h"

namespace kestrune {

CardkeepTransferManager& CardkeepTransferManager::shared() {
    static CardkeepTransferManager* instance = new CardkeepTransferManager;  // lives as long as the process
    return *instance;
}

CardkeepTransferManager::CardkeepTransferManager(QObject* parent) : QObject(parent) {}

// An unknown id gives nullptr, which makes pausing, resuming or cancelling a transfer that has
// left the list a no-op.
CardkeepTransfer* CardkeepTransferManager::transfer(const QUuid& id) const {
    for (CardkeepTransfer* t : m_transfers)
        if (t->id() == id) return t;
    return nullptr;
}

QUuid CardkeepTransferManager::startTransfer(const QList<CardkeepFileMapping>& mappings, const QString& projectName,
                                             const QString& volumeName, const QString& volumePath, const QString& projectPath,
                                             const std::optional<QString>& footagePath,
                                             const CardkeepProjectConfig& projectConfig, qint64 skippedCount,
                                             bool skipDuplicates, CardkeepCopyIO* io,
                                             std::optional<CardkeepProjectConfig::Seen> settingsSeen) {
    auto* t = new CardkeepTransfer(projectName, volumeName, volumePath, projectPath, footagePath, mappings.size(),
                                   skippedCount, this);
    m_transfers.append(t);
    // Sent before startCopy, so a view can connect to the new transfer ahead of its first signals.
    emit transfersChanged();
    t->startCopy(mappings, projectConfig, skipDuplicates, io, std::move(settingsSeen));
    return t->id();
}

void CardkeepTransferManager::pauseTransfer(const QUuid& id) {
    if (CardkeepTransfer* t = transfer(id)) t->pause();
}

void CardkeepTransferManager::resumeTransfer(const QUuid& id) {
    if (CardkeepTransfer* t = transfer(id)) t->resume();
}

void CardkeepTransferManager::cancelTransfer(const QUuid& id) {
    if (CardkeepTransfer* t = transfer(id)) t->cancel();
}

void CardkeepTransferManager::removeTransfer(const QUuid& id) {
    bool changed = false;
    // Goes backwards, so removeAt does not shift the entries still to be visited.
    for (qsizetype i = m_transfers.size() - 1; i >= 0; --i) {
        CardkeepTransfer* t = m_transfers[i];
        if (t->id() != id) continue;
        if (!t->isRunning()) {
            t->deleteLater();
        } else if (t->isCancelled()) {
            connect(t, &CardkeepTransfer::finished, t, &QObject::deleteLater);  // ends in the background
        } else {
            // A running transfer that was not cancelled stays on the list.
            continue;
        }
        m_transfers.removeAt(i);
        m_hasRemovedTransfers = true;
        changed = true;
    }
    if (changed) emit transfersChanged();
}

bool CardkeepTransferManager::hasActiveTransfers() const {
    return std::any_of(m_transfers.begin(), m_transfers.end(), [](const CardkeepTransfer* t) { return t->isRunning(); });
}

void CardkeepTransferManager::stopAllTransfers() {
    for (CardkeepTransfer* t : m_transfers) {
        if (!t->isRunning()) continue;
        cancelTransfer(t->id());
        // Held as a QPointer because the transfer may be deleted before quitCutOffWork asks about
        // it.
        m_stoppedByQuit.append(t);
    }
}

// Reads the flag in the run itself, so the answer does not depend on runFinished having been
// delivered to the main thread.
bool CardkeepTransferManager::quitCutOffWork() const {
    return std::any_of(m_stoppedByQuit.cbegin(), m_stoppedByQuit.cend(),
                       [](const QPointer<CardkeepTransfer>& t) { return t && t->wasCutOff(); });
}

bool CardkeepTransferManager::finishStoppedTransfers(int timeoutMs) {
    // A negative timeout becomes 0, which checks once without waiting.
    if (CardkeepTransferRun::waitForAllRuns(std::max(0, timeoutMs))) return true;
    CardkeepDestinationReservations::removeTemporaryCopies();
    return false;
}

}  // namespace kestrune
