#pragma once

#include "cardkeep/CardkeepCopyRecords.h"
#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepProjectConfig.h"
#include "cardkeep/CardkeepRecordError.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestrune {

class CardkeepCopyIO;
struct CardkeepTransferRun;

// One verified copy job of a card. The copying runs on worker threads; the state below lives on
// the main thread and changes only through queued calls, in the order the files are processed.
class CardkeepTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 3;

    CardkeepTransfer(const QString& projectName, const QString& volumeName, const QString& volumePath,
                     const QString& projectPath, const std::optional<QString>& footagePath, qint64 totalCount,
                     qint64 skippedCount, QObject* parent = nullptr);
    ~CardkeepTransfer() override;

    QUuid id() const { return m_id; }
    QString projectName() const { return m_projectName; }
    QString volumeName() const { return m_volumeName; }
    QString volumePath() const { return m_volumePath; }
    QString projectPath() const { return m_projectPath; }
    std::optional<QString> footagePath() const { return m_footagePath; }
    TimeStamp startTime() const { return m_startTime; }
    qint64 skippedCount() const { return m_skippedCount; }

    double progress() const { return m_progress; }
    QString currentFile() const { return m_currentFile; }
    QString currentDestinationPath() const { return m_currentDestinationPath; }
    qint64 copiedCount() const { return m_copiedCount; }
    qint64 totalCount() const { return m_totalCount; }
    QString copySpeed() const { return m_copySpeed; }
    QString estimatedTimeRemaining() const { return m_estimatedTimeRemaining; }
    bool isRunning() const { return m_isRunning; }
    bool isPaused() const { return m_isPaused; }
    bool isCancelled() const { return m_isCancelled; }
    // Once its run has ended: a cancel stopped it before every file was done.
    bool wasCutOff() const;
    CardkeepVerificationPhase currentPhase() const { return m_currentPhase; }
    bool currentFileSizeOK() const { return m_currentFileSizeOK; }
    bool currentFileChecksumOK() const { return m_currentFileChecksumOK; }
    bool currentFileBytesOK() const { return m_currentFileBytesOK; }
    const std::optional<CardkeepCopyReport>& report() const { return m_report; }
    // The per-transfer text report this transfer wrote (empty when it failed), and the first write error.
    QString reportPath() const { return m_reportPath; }
    const std::optional<CardkeepRecordError>& recordError() const { return m_recordError; }

    // Does nothing while running. Marked duplicates are copied unless an identical twin exists and
    // skipDuplicates is set. io is the file seam (tests); it must outlive the transfer's work.
    // `settingsSeen` is what the project's settings file held when the copy was prepared.
    void startCopy(const QList<CardkeepFileMapping>& mappings, const CardkeepProjectConfig& projectConfig,
                   bool skipDuplicates = true, CardkeepCopyIO* io = nullptr,
                   std::optional<CardkeepProjectConfig::Seen> settingsSeen = std::nullopt);
    void pause();
    void resume();
    // Ends files in flight at their next block; the end still publishes a report and writes the records.
    void cancel();

    static QString formatSpeed(double bytesPerSecond);
    static QString formatTime(double seconds);

signals:
    void progressChanged();
    void currentFileChanged();
    void currentDestinationPathChanged();
    void copiedCountChanged();
    void copySpeedChanged();
    void estimatedTimeRemainingChanged();
    void isRunningChanged();
    void isPausedChanged();
    void currentPhaseChanged();
    void currentFileSizeOKChanged();
    void currentFileChecksumOKChanged();
    void currentFileBytesOKChanged();
    void reportChanged();
    void finished();

private:
    friend struct CardkeepTransferRun;
    struct FileState {
        CardkeepVerificationPhase phase = CardkeepVerificationPhase::copying;
        bool sizeOK = false;
        bool checksumOK = false;
        bool bytesOK = false;
    };

    // Called on the main thread by the run.
    void fileStateChanged(qsizetype index, FileState state);
    void fileFinished(qsizetype index, bool skipped);
    void runFinished(CardkeepCopyReport report, QString reportPath, std::optional<CardkeepRecordError> error);
    void showFile(qsizetype index);

    QUuid m_id;
    QString m_projectName;
    QString m_volumeName;
    QString m_volumePath;
    QString m_projectPath;
    std::optional<QString> m_footagePath;
    TimeStamp m_startTime;
    qint64 m_skippedCount;

    double m_progress = 0;
    QString m_currentFile;
    QString m_currentDestinationPath;
    qint64 m_copiedCount = 0;
    qint64 m_totalCount;
    QString m_copySpeed;
    QString m_estimatedTimeRemaining;
    bool m_isRunning = false;
    bool m_isPaused = false;
    bool m_isCancelled = false;
    CardkeepVerificationPhase m_currentPhase = CardkeepVerificationPhase::copying;
    bool m_currentFileSizeOK = false;
    bool m_currentFileChecksumOK = false;
    bool m_currentFileBytesOK = false;
    std::optional<CardkeepCopyReport> m_report;
    QString m_reportPath;
    std::optional<CardkeepRecordError> m_recordError;

    QList<CardkeepFileMapping> m_mappings;
    QHash<qsizetype, FileState> m_fileStates;
    TimeStamp m_loopStart = 0;
    qint64 m_processedBytes = 0;
    std::shared_ptr<CardkeepTransferRun> m_run;
};

}  // namespace kestrune
