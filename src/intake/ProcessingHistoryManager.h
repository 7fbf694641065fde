#pragma once

#include "core/AssetType.h"
#include "core/DownloadItem.h"
#include "core/JsonFileStore.h"
#include "core/JsonValues.h"
#include "intake/HistoryItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace kestrune {

// Today's history of processed queue items, mirrored in processing_history.json. Each start keeps
// only today's records; recording never leaves more than 500. Belongs to the main thread; reads
// and writes are small and synchronous. Saving never reports an error: the old file survives.
class ProcessingHistoryManager {
public:
    static constexpr int kMaxRecords = 500;
    static constexpr char kFileName[] = "processing_history.json";

    using Clock = std::function<TimeStamp()>;

    // Loads folder/processing_history.json (creating the folder) and drops the records of earlier
    // days. `clock` gives "now" for new records and for telling which day is today (local time).
    explicit ProcessingHistoryManager(const QString& folder, Clock clock = now);

    // The history of the user's application folder.
    static ProcessingHistoryManager& shared();

    // Appends a record of the item in the state it has reached, and saves.
    void record(const DownloadItem& item);
    // Records dated today, newest first (equal times keep their recorded order).
    QList<HistoryItem> todayRecords() const;
    // Drops every record not dated today; saves when something was dropped.
    void cleanupOldRecords();
    // After re-filing: the record's destination, project name and type change; nothing else does.
    // An id that is no longer recorded changes nothing.
    void updateRecord(const QUuid& id, const QString& newDestinationPath, const QString& newTargetProject,
                      AssetType newAssetType);

    QList<HistoryItem> records() const { return m_records; }  // oldest first
    QString filePath() const { return m_store.path(); }

private:
    void load();
    void saveToDisk();
    bool isToday(TimeStamp time) const;

    JsonFileStore m_store;
    Clock m_clock;
    QList<HistoryItem> m_records;
};

}  // namespace kestrune
