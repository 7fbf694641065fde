#pragma once

#include "CardkeepViewsFixture.h"
#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "ui/cardkeep/CardkeepTransferSelection.h"

#include <condition_variable>
#include <mutex>

namespace kestrune::test {

// The real file operations, except that the check pass of a chosen file waits until released.
class HeldIO : public CardkeepCopyIO {
public:
    int open(const QByteArray& path, int flags, mode_t mode = 0) override;
    void holdCheckOf(const QString& fileName);
    void release();
    bool isHolding() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_held;
    bool m_holding = false;
};

// Real transfers of small files from a card folder into a project, with their own manager.
class CardkeepTransferViewsFixture : public CardkeepViewsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A card folder with `count` small clips; gives their paths.
    QStringList makeCard(const QString& name, int count, int bytes = 4096);
    // Starts a transfer of the files into <project>/Footage; a missing source fails that file.
    CardkeepTransfer* start(const QString& project, const QStringList& sources, const QString& volumePath = "/media/CARD",
                            qint64 skipped = 0);
    bool waitForReport(CardkeepTransfer* transfer);

    std::unique_ptr<CardkeepTransferManager> manager;
    CardkeepTransferSelection selection;
    HeldIO io;
};

}  // namespace kestrune::test
