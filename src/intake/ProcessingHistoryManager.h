#pragma once

#include "core/AssetType.h"
#include "core/DownloadItem.h"
#include "core/JsonFileStore.h"
#include "core/JsonValues.h"
#include "intake/HistoryItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace kestrune {

// Today's history of processed queue items, mirrored in processing_history.json. Each start keeps
// only today's records; recording never leaves more than 500. Belongs to the main thread, where the
// records change at once; the file is written by one background writer, latest snapshot only, so a
// burst of placements never waits on the disk. Saving never reports an error: the old file survives.
class ProcessingHistoryManager {
public:
    static constexpr int kMaxRecords = 500;
    static constexpr char kFileName[] = "processing_history.json";

    static constexpr int kFlushBoundMs = 2000;

    using Clock = std::function<TimeStamp()>;
    // Runs on the writer thread before each write (tests hold writes with it).
    using BeforeWrite = std::function<void()>;

    // Loads folder/processing_history.json (creating the folder) and drops the records of earlier
    // days. `clock` gives "now" for new records and for telling which day is today (local time).
    explicit ProcessingHistoryManager(const QString& folder, Clock clock = now, BeforeWrite beforeWrite = {});
    // Waits for a pending write up to kFlushBoundMs; a hung write is abandoned.
    ~ProcessingHistoryManager();
    ProcessingHistoryManager(const ProcessingHistoryManager&) = delete;
    ProcessingHistoryManager& operator=(const ProcessingHistoryManager&) = delete;

    // The history of the user's application folder.
    static ProcessingHistoryManager& shared();

    // Appends a record of the item in the state it has reached, and saves.
    void record(const DownloadItem& item);
    // Records dated today, newest first (equal times keep their recorded order).
    QList<HistoryItem> todayRecords() const;
    // Drops every record not dated today; saves when something was dropped.
    void cleanupOldRecords();
    // Reads the file again, as the program that owned the folders before this one left it when it
    // ended, and drops the records not dated today.
    void reload();
    // After re-filing: the record's destination, project name and type change; nothing else does.
    // An id that is no longer recorded changes nothing.
    void updateRecord(const QUuid& id, const QString& newDestinationPath, const QString& newTargetProject,
                      AssetType newAssetType);

    // What the history keeps of a move across disks that a cut may leave for the next start to
    // finish (ItemMover's note): the record of the item once placed; a re-filing's new destination,
    // project and type. Any thread.
    static QByteArray placementNote(const DownloadItem& item, TimeStamp time);
    static QByteArray refilingNote(const QUuid& id, const QString& newDestinationPath, const QString& newTargetProject,
                                   AssetType newAssetType);
    // Records what a finished move's note says; a note it cannot read changes nothing.
    void recordMoveNote(const QByteArray& note);

    QList<HistoryItem> records() const { return m_records; }  // oldest first
    QString filePath() const { return m_path; }

    // Waits until the file holds the latest records, at most `timeoutMs`. False when it timed out.
    bool flush(int timeoutMs = kFlushBoundMs);

private:
    // The record of an item in the state it has reached.
    static HistoryItem entryOf(const DownloadItem& item, TimeStamp time);
    void append(HistoryItem entry);
    void load();
    void saveToDisk();
    bool isToday(TimeStamp time) const;

    class Writer;

    QString m_path;
    std::unique_ptr<Writer> m_writer;
    Clock m_clock;
    QList<HistoryItem> m_records;
};

}  // namespace kestrune
