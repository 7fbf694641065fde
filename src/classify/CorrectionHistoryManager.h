#pragma once

#include "classify/CorrectionRecord.h"
#include "core/AnalyticsEvent.h"
#include "core/DownloadItem.h"
#include "core/JsonFileStore.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// The user's type corrections, kept in correction_history.json (newest 200), offered to the
// language model as examples. Belongs to the main thread; reads and writes are small and synchronous.
class CorrectionHistoryManager {
public:
    static constexpr int kMaxRecords = 200;
    static constexpr char kFileName[] = "correction_history.json";

    using EventSink = std::function<void(const AnalyticsEvent&)>;

    // Loads folder/correction_history.json. `events` takes the "classification_corrected" events
    // (default: the analytics service).
    explicit CorrectionHistoryManager(const QString& folder, EventSink events = {});

    // The history of the user's application folder.
    static CorrectionHistoryManager& shared();

    // Keeps a correction unless the types are equal: trims, saves and reports it.
    void recordCorrection(const DownloadItem& item, AssetType originalType, AssetType correctedType);

    // Up to `limit` records that fit a file best, one per pair of types. Only the extension of
    // `fileName` is used.
    QList<CorrectionRecord> relevantExamples(const QString& fileName, std::optional<DetectedSource> source,
                                             int limit) const;

    QList<CorrectionRecord> allRecords() const { return m_records; }
    int count() const { return static_cast<int>(m_records.size()); }
    QString filePath() const { return m_store.path(); }

    // "duration:95s, bpm:120, key:A minor, tags:calm,piano,ambient"; nothing when no part applies.
    static std::optional<QString> buildMetadataSummary(const std::optional<DownloadMetadata>& metadata);

private:
    void load();
    void saveToDisk();

    JsonFileStore m_store;
    EventSink m_events;
    QList<CorrectionRecord> m_records;  // oldest first
};

}  // namespace kestrune
