#pragma once

#include "cardkeep/CardkeepScanRecords.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QThreadPool;

namespace kestrune {

enum class CardkeepScanError { cannotAccessVolume, cancelled };
QString errorDescription(CardkeepScanError error);  // fixed English texts

// The caller cancelled the scan: distinct from every CardkeepScanError, and never a partial result.
struct CardkeepScanCancellation {};
using CardkeepScanOutcome = std::variant<CardkeepScanResult, CardkeepScanError, CardkeepScanCancellation>;

// What the scanner reads of one entry, without following a symbolic link.
struct CardkeepEntryStat {
    enum class Kind { file, directory, other };  // other: symlinks, FIFOs, sockets, devices
    Kind kind = Kind::other;
    qint64 size = 0;
    std::optional<TimeStamp> creationDate;  // only where the file system keeps a birth time
    std::optional<TimeStamp> modificationDate;
};
// Nothing when the entry cannot be read.
using CardkeepStatReader = std::function<std::optional<CardkeepEntryStat>(const QByteArray& path)>;

// A running scan; cancel() on the main thread ends it with the cancellation outcome, unless the
// outcome was already delivered.
class CardkeepScanHandle {
public:
    struct State;
    CardkeepScanHandle() = default;
    explicit CardkeepScanHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void cancel();

private:
    std::shared_ptr<State> m_state;
};

// Takes the inventory of a mounted card. The walk runs on a worker thread; progress reports and the
// outcome reach the main thread in walk order, and no report follows the outcome.
class CardkeepScanner {
public:
    struct ScanProgress {
        qint64 filesFound = 0;
        QString currentDirectory;
        qint64 videoCount = 0;
        qint64 audioCount = 0;
        qint64 photoCount = 0;
    };
    using ProgressCallback = std::function<void(const ScanProgress&)>;
    using DoneCallback = std::function<void(CardkeepScanOutcome)>;

    static constexpr int kFilesPerReport = 50;

    static CardkeepScanner& shared();
    explicit CardkeepScanner(CardkeepStatReader reader = statxReader());
    ~CardkeepScanner();
    CardkeepScanner(const CardkeepScanner&) = delete;
    CardkeepScanner& operator=(const CardkeepScanner&) = delete;

    CardkeepScanHandle scanVolume(const QString& path, const QString& volumeName, ProgressCallback onProgress,
                                  DoneCallback onDone);
    // Quitting: every walk stops at its next entry, and none starts any more.
    void stopAllScans() { *m_shuttingDown = true; }

    // statx without following links; the birth time only where the file system reports one.
    static CardkeepStatReader statxReader();

private:
    CardkeepStatReader m_reader;
    std::shared_ptr<std::atomic<bool>> m_shuttingDown;
    std::unique_ptr<QThreadPool> m_pool;
};

using ScanProgress = CardkeepScanner::ScanProgress;

}  // namespace kestrune
