/*
 * Keeps the main-thread picture of one card copy and turns the worker's reports into change
 * signals. startCopy resets the counters and hands a Job to a new CardkeepTransferRun; that run
 * posts fileStateChanged and fileFinished back, with files finishing in mapping order, and ends
 * with runFinished. m_copiedCount doubles as the index of the file on show, so the display relies
 * on that order. Pausing and cancelling set flags in the run, and m_isRunning stays true until
 * runFinished.
 */
#include "cardkeep/CardkeepTransfer.h"

#include "cardkeep/CardkeepTransferRun.h"

#include <cmath>

namespace kestrune {

namespace {

// Stores before it emits, so a slot that reads the getter sees the new value; an equal value sends
// no signal.
template <typename T, typename Signal>
void update(CardkeepTransfer* transfer, T& member, const T& value, Signal signal) {
    if (member == value) return;
    member = value;
    emit(transfer->*signal)();
}

}  // namespace

CardkeepTransfer::CardkeepTransfer(const QString& projectName, const QString& volumeName, const QString& volumePath,
                                   const QString& projectPath, const std::optional<QString>& footagePath, qint64 totalCount,
                                   qint64 skippedCount, QObject* parent)
    : QObject(parent), m_id(newUuid()), m_projectName(projectName), m_volumeName(volumeName), m_volumePath(volumePath),
      m_projectPath(projectPath), m_footagePath(footagePath), m_startTime(now()), m_skippedCount(skippedCount),
      m_totalCount(totalCount) {}

CardkeepTransfer::~CardkeepTransfer() {
    if (m_run && m_isRunning) m_run->cancel();  // the run still writes its records
}

void CardkeepTransfer::startCopy(const QList<CardkeepFileMapping>& mappings, const CardkeepProjectConfig& projectConfig,
                                 bool skipDuplicates, CardkeepCopyIO* io,
                                 std::optional<CardkeepProjectConfig::Seen> settingsSeen) {
    if (m_isRunning) return;
    update(this, m_isRunning, true, &CardkeepTransfer::isRunningChanged);
    update(this, m_copiedCount, qint64(0), &CardkeepTransfer::copiedCountChanged);
    update(this, m_progress, 0.0, &CardkeepTransfer::progressChanged);
    m_mappings = mappings;
    m_fileStates.clear();
    m_loopStart = now();
    m_processedBytes = 0;
    m_report.reset();
    // The count must be back at 0 by now: fileStateChanged shows a file only while its index
    // equals m_copiedCount.
    showFile(0);
    // A new run starts with its flags clear; the worker shares ownership, so the run can outlast
    // this object.
    m_run = std::make_shared<CardkeepTransferRun>();
    CardkeepTransferRun::Job job{mappings,  projectConfig, m_projectName, m_volumeName, m_volumePath, m_projectPath,
                                 m_footagePath.value_or(QString()), m_skippedCount, skipDuplicates, io,
                                 std::move(settingsSeen)};
    CardkeepTransferRun::start(m_run, this, std::move(job));
}

// Takes hold between files: the copy thread checks the flag before it begins the next one, and a
// file already begun is still copied and verified.
void CardkeepTransfer::pause() {
    if (m_run) m_run->setPaused(true);
    update(this, m_isPaused, true, &CardkeepTransfer::isPausedChanged);
}

void CardkeepTransfer::resume() {
    if (m_run) m_run->setPaused(false);
    update(this, m_isPaused, false, &CardkeepTransfer::isPausedChanged);
}

void CardkeepTransfer::cancel() {
    if (m_run) m_run->cancel();
    // Lets removeTransfer take a transfer off the list while its run is still ending.
    if (m_isRunning) m_isCancelled = true;
    update(this, m_isPaused, false, &CardkeepTransfer::isPausedChanged);
}

bool CardkeepTransfer::wasCutOff() const { return m_run && m_run->cutOff; }

void CardkeepTransfer::showFile(qsizetype index) {
    if (index >= m_mappings.size()) return;
    const CardkeepFileMapping& mapping = m_mappings[index];
    update(this, m_currentFile, mapping.source.fileName, &CardkeepTransfer::currentFileChanged);
    update(this, m_currentDestinationPath, mapping.destinationPath, &CardkeepTransfer::currentDestinationPathChanged);
    // The copy thread may have reported on this file while the one before was being verified;
    // without a report the default state, copying, is shown.
    fileStateChanged(index, m_fileStates.value(index));
}

void CardkeepTransfer::fileStateChanged(qsizetype index, FileState state) {
    m_fileStates.insert(index, state);
    if (index != m_copiedCount) return;  // only the first unfinished file is shown
    update(this, m_currentPhase, state.phase, &CardkeepTransfer::currentPhaseChanged);
    update(this, m_currentFileSizeOK, state.sizeOK, &CardkeepTransfer::currentFileSizeOKChanged);
    update(this, m_currentFileChecksumOK, state.checksumOK, &CardkeepTransfer::currentFileChecksumOKChanged);
    update(this, m_currentFileBytesOK, state.bytesOK, &CardkeepTransfer::currentFileBytesOKChanged);
}

void CardkeepTransfer::fileFinished(qsizetype index, bool skipped) {
    m_fileStates.remove(index);
    // Skipped twins were not copied, so their bytes would inflate the speed.
    if (!skipped) m_processedBytes += m_mappings.value(index).source.fileSize;
    update(this, m_copiedCount, qint64(index + 1), &CardkeepTransfer::copiedCountChanged);
    if (m_totalCount > 0) update(this, m_progress, double(index + 1) / double(m_totalCount), &CardkeepTransfer::progressChanged);
    const double elapsed = now() - m_loopStart;
    if (elapsed > 0) {
        const double speed = double(m_processedBytes) / elapsed;
        update(this, m_copySpeed, formatSpeed(speed), &CardkeepTransfer::copySpeedChanged);
        // With 500 MB done in 10 s and 6000 MB left, 50 MB/s gives 120 s, shown as 2m 0s.
        if (m_totalCount - (index + 1) >= 1 && speed > 0) {
            qint64 remaining = 0;
            for (qsizetype i = index + 1; i < m_mappings.size(); ++i) remaining += m_mappings[i].source.fileSize;
            update(this, m_estimatedTimeRemaining, formatTime(double(remaining) / speed),
                   &CardkeepTransfer::estimatedTimeRemainingChanged);
        }
    }
    // Comes after the count has moved on, or fileStateChanged would not show the next file's
    // state.
    showFile(index + 1);
}

void CardkeepTransfer::runFinished(CardkeepCopyReport report, QString reportPath, std::optional<CardkeepRecordError> error) {
    // One update: views never see a stopped transfer without its report.
    m_isRunning = false;
    m_currentPhase = CardkeepVerificationPhase::complete;
    // A cancelled run ends at 1.0 too; its report lists the files that were not copied.
    m_progress = 1.0;
    m_report = std::move(report);
    m_reportPath = std::move(reportPath);
    m_recordError = std::move(error);
    emit isRunningChanged();
    emit currentPhaseChanged();
    emit progressChanged();
    emit reportChanged();
    emit finished();
}

// Steps are powers of 1024: 1610612736 gives 1.5 GB/s. Rounding shows just under a step, so
// 1048575 gives 1024 KB/s.
QString CardkeepTransfer::formatSpeed(double bytesPerSecond) {
    if (bytesPerSecond >= 1073741824.0) return QString::asprintf("%.1f GB/s", bytesPerSecond / 1073741824.0);
    if (bytesPerSecond >= 1048576.0) return QString::asprintf("%.0f MB/s", bytesPerSecond / 1048576.0);
    if (bytesPerSecond >= 1024.0) return QString::asprintf("%.0f KB/s", bytesPerSecond / 1024.0);
    return QString::asprintf("%.0f B/s", bytesPerSecond);
}

// Below a minute the seconds are rounded, from there on they are cut: 59.7 gives 60s, 125.9 gives
// 2m 5s and 3725 gives 1h 2m.
QString CardkeepTransfer::formatTime(double seconds) {
    if (seconds < 60) return QString::asprintf("%.0fs", seconds);
    const auto t = static_cast<qint64>(seconds);
    if (seconds < 3600) return QStringLiteral("%1m %2s").arg(t / 60).arg(t % 60);
    return QStringLiteral("%1h %2m").arg(t / 3600).arg((t % 3600) / 60);
}

}  // namespace kestrune
