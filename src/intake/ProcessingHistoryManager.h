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
    // Told on the writer thread, once the file holds it, of each record key handed in (null: the
    // moves that carried those records over a cut let them go, UnfinishedMoves::recorded).
    using Recorded = std::function<void(const QUuid& key)>;

    // Loads folder/processing_history.json (creating the folder) and drops the records of earlier
    // days. `clock` gives "now" for new records and for telling which day is today (local time).
    explicit ProcessingHistoryManager(const QString& folder, Clock clock = now, BeforeWrite beforeWrite = {},
                                      Recorded recorded = {});
    // Waits for a pending write up to kFlushBoundMs; a hung write is abandoned.
    ~ProcessingHistoryManager();
    ProcessingHistoryManager(const ProcessingHistoryManager&) = delete;
    ProcessingHistoryManager& operator=(const ProcessingHistoryManager&) = delete;

    // The history of the user's application folder.
    static ProcessingHistoryManager& shared();

    // Appends a record of the item in the state it has reached, and saves.
    void record(const DownloadItem& item);
    // The same under the id its placement gave it (Placement::recordId): once, however often it is
    // handed in (a move's note may bring it again after a cut).
    void record(const DownloadItem& item, const QUuid& id);
    // Records dated today, newest first (equal times keep their recorded order).
    QList<HistoryItem> todayRecords() const;
    // Drops every record not dated today; saves when something was dropped.
    void cleanupOldRecords();
    // Reads the file again, as the program that owned the folders before this one left it when it
    // ended, and drops the records not dated today.
    void reload();
    // After re-filing: the record's destination, project name and type change; nothing else does.
    // An id that is no longer recorded changes nothing.
    // `key`, when given, is the re-filing's move (refilingNote).
    void updateRecord(const QUuid& id, const QString& newDestinationPath, const QString& newTargetProject,
                      AssetType newAssetType, const QUuid& key = {});

    // What the history keeps of a move that a cut may leave for the next start to finish
    // (ItemMover's note, under its key): the record of the item once placed, under the id `id`
    // (the key); a re-filing's new destination, project and type. Any thread.
    static QByteArray placementNote(const DownloadItem& item, TimeStamp time, const QUuid& id = {});
    // The id of the record a placement's note carries (null: none).
    static QUuid placedRecordId(const QByteArray& note);
    static QByteArray refilingNote(const QUuid& id, const QString& newDestinationPath, const QString& newTargetProject,
                                   AssetType newAssetType, const QUuid& key);
    // Records what a finished move's note says, once however often it comes; a note it cannot
    // read changes nothing.
    void recordMoveNote(const QByteArray& note);

    QList<HistoryItem> records() const { return m_records; }  // oldest first
    QString filePath() const { return m_path; }

    // Waits until the file holds the latest records, at most `timeoutMs`. False when it timed out.
    bool flush(int timeoutMs = kFlushBoundMs);

private:
    // The record of an item in the state it has reached.
    static HistoryItem entryOf(const DownloadItem& item, TimeStamp time);
    // Appends the record unless one with its id is there; `key` is told once it is in the file.
    void append(HistoryItem entry, const QUuid& key);
    void load();
    // Writes the records; `key` is told once they are in the file.
    void saveToDisk(const QUuid& key = {});
    bool isToday(TimeStamp time) const;

    class Writer;

    QString m_path;
    std::unique_ptr<Writer> m_writer;
    Clock m_clock;
    QList<HistoryItem> m_records;
};

}  // namespace kestrune
