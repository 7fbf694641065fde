#pragma once

#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepCopyRecords.h"
#include "cardkeep/CardkeepPlanRecords.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrune {

// One card file's verified copy, in two stages so that the verify pass of one file can run beside
// the copy pass of the next:
//  - prepare: picks a free destination name (never overwriting; an identical file already there
//    counts as copied), skips a duplicate whose twin is identical, and makes the first copy pass;
//  - finish: verifies the copy from disk, retries with fresh copy passes, renames it into place.
// A copy pass reads the source once in blocks, hashes each block on another thread while it is
// written, gives the copy the source's mtime, fsyncs it and drops its cached pages. The verify
// pass reads the copy back (O_DIRECT where allowed) and the source again, its cached pages dropped
// first so that it comes from the card; comparing with a file already there drops both first.
class CardkeepVerifiedCopy {
public:
    static constexpr qint64 kBlockSize = 4 * 1024 * 1024;
    static constexpr int kAttempts = 3;
    static constexpr char kTempSuffix[] = ".cardkeep-tmp";
    // Where a copy to `destination` is written before it is renamed into place: beside it, its
    // name and kTempSuffix, shortened where that would not fit the disk.
    static QByteArray temporaryPath(const QString& destination);

    struct Events {
        std::function<void(CardkeepVerificationPhase)> phase;
        std::function<void(bool)> sizeChecked;
        std::function<void(bool)> checksumChecked;
        std::function<void(bool)> bytesChecked;
    };

    // The state of one file between the stages.
    struct Pending {
        CardkeepFileMapping mapping;
        std::optional<CardkeepCopyResult> done;  // decided in prepare (plan error, already there)
        bool skipped = false;                    // an identical twin exists: no result
        QString twin;                            // that twin
        QString destination;                     // reserved name
        QByteArray tempPath;
        int attempt = 0;
        std::optional<QString> failure;  // of the current attempt's copy pass
        bool lasting = false;            // that failure is a refusal another attempt meets again
        QString sourceChecksum;
        double seconds = 0;
    };

    // Destination folders are made only below `projectFolder`: a project folder gone mid-transfer
    // (its disk unplugged) fails the copies instead of being made again elsewhere.
    CardkeepVerifiedCopy(CardkeepCopyIO& io, QString projectFolder, const std::atomic<bool>& cancelled,
                         std::mutex& cardReadLock, Events events);

    Pending prepare(const CardkeepFileMapping& mapping, bool skipDuplicates);
    CardkeepCopyResult finish(Pending& pending);

    // SHA-256 of a whole file as lower-case hex; empty when it cannot be read or on cancel.
    QString checksumOf(const QByteArray& path);

private:
    struct Comparison {
        bool readable = false;
        bool identical = false;
        QString checksum;
    };

    void copyPass(Pending& pending);
    // Verify: empty on success, else the failure message.
    std::optional<QString> verifyPass(Pending& pending, QString& destinationChecksum);
    Comparison compareFiles(const QByteArray& source, const QByteArray& other);
    // Decides the file's fate and holds the name it is copied to; a failure's text when none is had.
    std::optional<QString> reserveDestination(Pending& pending, bool skipDuplicates);
    CardkeepCopyResult result(const Pending& pending, const QString& destination, const std::optional<QString>& error) const;
    void removeTemp(const Pending& pending);
    bool cancelled() const { return m_cancelled.load(); }

    CardkeepCopyIO& m_io;
    QString m_projectFolder;
    const std::atomic<bool>& m_cancelled;
    std::mutex& m_cardReadLock;
    Events m_events;
};

// Destinations being written anywhere in this process, compared without case (exFAT folds it).
class CardkeepDestinationReservations {
public:
    static bool reserve(const QString& path);
    static void release(const QString& path);
    // Removes the temporary copies of every name still reserved: at quit, for runs that did not
    // reach their end in time. Gives how many were there.
    static int removeTemporaryCopies();
};

}  // namespace kestrune
