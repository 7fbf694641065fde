#include "cardkeep/CardkeepTransferRun.h"

#include "cardkeep/CardkeepCopyEngine.h"
#include "cardkeep/CardkeepTransfer.h"
#include "cardkeep/CardkeepVerifiedCopy.h"
#include "core/FolderOwnership.h"
#include "core/StagedWriteJournal.h"
#include "platform/ProgramThreads.h"

#include <QCoreApplication>
#include <QMutex>

#include <chrono>
#include <deque>
#include <map>
#include <thread>

namespace kestrune {

namespace {

// One copy pass per card at a time: parallel reads slow a card reader down.
std::mutex& cardReadLock(const QString& volumePath) {
    static QMutex mutex;
    static auto* locks = new std::map<QString, std::unique_ptr<std::mutex>>;  // never destroyed
    QMutexLocker guard(&mutex);
    auto& lock = (*locks)[volumePath];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

// Runs work on the main thread while the transfer exists.
template <typename Work>
void deliver(const QPointer<CardkeepTransfer>& transfer, Work work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [transfer, work = std::move(work)]() mutable {
            if (transfer) work(*transfer);
        },
        Qt::QueuedConnection);
}

struct Queued {
    qsizetype index = -1;  // -1 ends the queue
    CardkeepVerifiedCopy::Pending pending;
};

class HandOff {
public:
    void push(Queued item) {
        std::unique_lock lock(m_mutex);
        m_items.push_back(std::move(item));
        m_changed.notify_all();
    }
    Queued pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty(); });
        Queued item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }
    void waitUntilEmpty() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_items.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_items;
};

// The offload's log, report and settings stamp in the project: where the report went and the
// first error, when one of them could not be written.
void writeRecords(const CardkeepTransferRun::Job& job, const CardkeepCopyReport& report, QString& reportPath,
                  std::optional<CardkeepRecordError>& firstError) {
    const auto keep = [&firstError](const std::optional<CardkeepRecordError>& error) {
        if (error && !firstError) firstError = error;
    };
    const auto names = CardkeepCopyEngine::recordNames(report, job.projectPath, job.footagePath);
    if (names) {
        keep(CardkeepCopyEngine::writeLog(report, *names).error);
        const CardkeepRecordWrite text = CardkeepCopyEngine::writeTxtReport(report, *names);
        reportPath = text.path;
        keep(text.error);
    } else {
        keep(names.error());
    }
    CardkeepProjectConfig config = job.projectConfig;
    config.lastUpdated = now();
    // Settings another person saved during the copy (a shared disk) are theirs: the stamp gives way.
    if (const auto saved = config.save(job.projectPath, job.settingsSeen); !saved) {
        if (saved.error().errorCode == EEXIST)
            qInfo("Kestrune: %s changed during the offload; its last-updated stamp is left as it is",
                  qPrintable(saved.error().path));
        else
            keep(saved.error());
    }
}

}  // namespace

void CardkeepTransferRun::setPaused(bool value) {
    std::lock_guard lock(pauseMutex);
    paused = value;
    pauseWake.notify_all();
}

void CardkeepTransferRun::cancel() {
    std::lock_guard lock(pauseMutex);
    cancelled = true;
    pauseWake.notify_all();
}

bool CardkeepTransferRun::waitWhilePaused() {
    std::unique_lock lock(pauseMutex);
    pauseWake.wait(lock, [this] { return !paused || cancelled; });
    return !cancelled;
}

namespace {
std::atomic<int> g_workingRuns{0};
}  // namespace

void CardkeepTransferRun::start(std::shared_ptr<CardkeepTransferRun> run, QPointer<CardkeepTransfer> transfer, Job job) {
    ++g_workingRuns;
    ProgramThreads::startDetached([run, transfer, job = std::move(job)]() mutable {
        run->work(transfer, std::move(job));
        --g_workingRuns;
    });
}

bool CardkeepTransferRun::waitForAllRuns(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_workingRuns.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void CardkeepTransferRun::work(QPointer<CardkeepTransfer> transfer, Job job) {
    const TimeStamp start = now();
    CardkeepCopyIO& io = job.io ? *job.io : CardkeepCopyIO::system();
    // A program that is ending may still write into this project: the offload begins once it has
    // ended. Cancelled before that, nothing is copied and nothing is written into the project.
    const bool owner = FolderOwnership::shared().waitUntilOwner([this] { return cancelled.load(); });
    // What an offload cut off earlier left in this project (a disk pulled out mid-copy) goes first.
    if (owner) StagedWriteJournal::shared().sweepBelow(job.projectPath);
    if (owner && !job.settingsSeen) CardkeepProjectConfig::load(job.projectPath, &job.settingsSeen.emplace());
    std::mutex& cardLock = cardReadLock(job.volumePath);

    // Per-file state changes, posted in the order they happen.
    const auto post = [transfer](qsizetype index, auto change) {
        deliver(transfer, [index, change](CardkeepTransfer& t) {
            CardkeepTransfer::FileState state = t.m_fileStates.value(index);
            change(state);
            t.fileStateChanged(index, state);
        });
    };
    const auto eventsFor = [&post](const std::atomic<qsizetype>& index) {
        CardkeepVerifiedCopy::Events events;
        events.phase = [&post, &index](CardkeepVerificationPhase phase) {
            post(index.load(), [phase](CardkeepTransfer::FileState& s) {
                if (phase == CardkeepVerificationPhase::copying) s = {};
                s.phase = phase;
            });
        };
        events.sizeChecked = [&post, &index](bool ok) { post(index.load(), [ok](CardkeepTransfer::FileState& s) { s.sizeOK = ok; }); };
        events.checksumChecked = [&post, &index](bool ok) {
            post(index.load(), [ok](CardkeepTransfer::FileState& s) { s.checksumOK = ok; });
        };
        events.bytesChecked = [&post, &index](bool ok) { post(index.load(), [ok](CardkeepTransfer::FileState& s) { s.bytesOK = ok; }); };
        return events;
    };

    std::atomic<qsizetype> copyIndex{0}, verifyIndex{0};
    CardkeepVerifiedCopy copier(io, job.projectPath, cancelled, cardLock, eventsFor(copyIndex));
    CardkeepVerifiedCopy verifier(io, job.projectPath, cancelled, cardLock, eventsFor(verifyIndex));
    HandOff handOff;
    QList<CardkeepCopyResult> results;
    QList<CardkeepLeftOutFile> skippedFiles;
    qint64 skipped = 0, totalBytes = 0;

    std::thread verifyThread([&] {
        for (;;) {
            Queued item = handOff.pop();
            if (item.index < 0) return;
            verifyIndex = item.index;
            if (item.pending.skipped) {
                ++skipped;
                skippedFiles.append({item.pending.mapping.source, item.pending.twin});
            } else {
                results.append(verifier.finish(item.pending));
                totalBytes += item.pending.mapping.source.fileSize;
            }
            deliver(transfer, [index = item.index, skippedFile = item.pending.skipped](CardkeepTransfer& t) {
                t.fileFinished(index, skippedFile);
            });
        }
    });

    qsizetype handedOver = 0;
    for (; handedOver < job.mappings.size(); ++handedOver) {
        if (cancelled || !waitWhilePaused()) break;
        handOff.waitUntilEmpty();  // at most one file copied ahead of the one being verified
        if (cancelled || !waitWhilePaused()) break;
        copyIndex = handedOver;
        handOff.push({handedOver, copier.prepare(job.mappings[handedOver], job.skipDuplicates)});
    }
    handOff.push({});
    verifyThread.join();

    CardkeepCopyReport report;
    report.id = newUuid();
    report.projectName = job.projectName;
    report.volumeName = job.volumeName;
    report.startTime = start;
    report.endTime = now();
    report.results = results;
    report.skippedCount = job.skippedCount + skipped;
    for (qsizetype i = handedOver; i < job.mappings.size(); ++i) {
        report.notCopied.append({job.mappings[i].source, job.mappings[i].destinationPath});
        totalBytes += job.mappings[i].source.fileSize;
    }
    // The totals count the same files: those handled and those a cancel left, not the skipped twins.
    report.totalFiles = job.mappings.size() - skipped;
    report.totalSize = totalBytes;
    report.skippedFiles = skippedFiles;

    // Records first, so the published report always has them on disk (or names the error).
    QString reportPath;
    std::optional<CardkeepRecordError> firstError;
    if (owner) writeRecords(job, report, reportPath, firstError);

    cutOff = report.outcome() == CardkeepTransferOutcome::cancelled;
    deliver(transfer, [report, reportPath, firstError](CardkeepTransfer& t) { t.runFinished(report, reportPath, firstError); });
}

}  // namespace kestrune
