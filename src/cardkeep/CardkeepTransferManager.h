#pragma once

#include "cardkeep/CardkeepTransfer.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace kestrune {

// Every card transfer of this process, oldest first, until the user dismisses or cancels it.
// Transfers outlive the offload window.
class CardkeepTransferManager : public QObject {
    Q_OBJECT
public:
    static CardkeepTransferManager& shared();
    explicit CardkeepTransferManager(QObject* parent = nullptr);

    const QList<CardkeepTransfer*>& transfers() const { return m_transfers; }
    CardkeepTransfer* transfer(const QUuid& id) const;

    QUuid startTransfer(const QList<CardkeepFileMapping>& mappings, const QString& projectName, const QString& volumeName,
                        const QString& volumePath, const QString& projectPath, const std::optional<QString>& footagePath,
                        const CardkeepProjectConfig& projectConfig, qint64 skippedCount, bool skipDuplicates,
                        CardkeepCopyIO* io = nullptr,
                        std::optional<CardkeepProjectConfig::Seen> settingsSeen = std::nullopt);
    void pauseTransfer(const QUuid& id);
    void resumeTransfer(const QUuid& id);
    void cancelTransfer(const QUuid& id);
    // Removes a finished or cancelled transfer; a cancelled one finishes its records first.
    void removeTransfer(const QUuid& id);
    bool hasActiveTransfers() const;
    // Quitting: every running transfer is cancelled through its normal path, so each run still
    // writes the log and text report of what it finished. Returns at once.
    void stopAllTransfers();
    // After that, before the process ends: waits for the runs, at most timeoutMs; a file a run
    // was still writing by then has its temporary copy removed. False when a run had not ended.
    static bool finishStoppedTransfers(int timeoutMs);
    // Once those runs ended: whether the quit stopped one before all its files were done.
    bool quitCutOffWork() const;
    bool hasTransfers() const { return !m_transfers.isEmpty(); }
    // Whether a transfer of this run has left the list (done or cancelled).
    bool hasRemovedTransfers() const { return m_hasRemovedTransfers; }

signals:
    void transfersChanged();

private:
    QList<CardkeepTransfer*> m_transfers;
    QList<QPointer<CardkeepTransfer>> m_stoppedByQuit;
    bool m_hasRemovedTransfers = false;
};

}  // namespace kestrune
