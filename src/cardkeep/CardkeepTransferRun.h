#pragma once

#include "cardkeep/CardkeepCopyIO.h"
#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepProjectConfig.h"

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kestrune {

class CardkeepTransfer;

// The worker side of a transfer: a copy thread making copy passes in mapping order and a verify
// thread verifying the previous file meanwhile. Files finish in mapping order.
struct CardkeepTransferRun {
    struct Job {
        QList<CardkeepFileMapping> mappings;
        CardkeepProjectConfig projectConfig;
        QString projectName;
        QString volumeName;
        QString volumePath;
        QString projectPath;
        QString footagePath;
        qint64 skippedCount = 0;
        bool skipDuplicates = true;
        CardkeepCopyIO* io = nullptr;
        // What the project's settings file held when the offload started (none: read when the
        // run begins); the stamp at the end is written only over that.
        std::optional<CardkeepProjectConfig::Seen> settingsSeen;
    };

    std::atomic<bool> cancelled{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> cutOff{false};  // set as the run ends: a cancel left files not done
    std::mutex pauseMutex;
    std::condition_variable pauseWake;

    void setPaused(bool value);
    void cancel();

    // Runs the job on its own threads; reports reach `transfer` on the main thread.
    static void start(std::shared_ptr<CardkeepTransferRun> run, QPointer<CardkeepTransfer> transfer, Job job);
    // Waits until no run is working any more, at most `timeoutMs`; false when some still are. A
    // run outlives its transfer (a cancelled one still writes its records), so whoever ends the
    // process waits here first.
    static bool waitForAllRuns(int timeoutMs);

private:
    void work(QPointer<CardkeepTransfer> transfer, Job job);
    bool waitWhilePaused();  // false when cancelled
};

}  // namespace kestrune
