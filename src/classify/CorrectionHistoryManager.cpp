/*
 * Keeps the user's type corrections in memory and in a JSON file, and picks the ones most useful
 * as examples for a new file. The constructor loads the list; recordCorrection() appends to it,
 * trims it, saves it and then reports an event. relevantExamples() ranks the same list by source
 * and extension without changing it.
 */
#include "classify/CorrectionHistoryManager.h"

#include "classify/NameText.h"
#include "core/AnalyticsService.h"
#include "platform/Paths.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace kestrune {

namespace {

// Source outweighs extension: both equal give 4, source alone 2, extension alone 1, neither 0. Two
// absent sources compare as equal.
int score(const CorrectionRecord& record, const QString& extension, std::optional<DetectedSource> source) {
    const bool sameSource = record.detectedSource == source;
    const bool sameExtension = record.fileExtension == extension;
    if (sameSource) return sameExtension ? 4 : 2;
    return sameExtension ? 1 : 0;
}

}  // namespace

CorrectionHistoryManager::CorrectionHistoryManager(const QString& folder, EventSink events)
    : m_store(QDir(folder).filePath(QLatin1String(kFileName))), m_events(std::move(events)) {
    if (!m_events) m_events = [](const AnalyticsEvent& event) { AnalyticsService::shared().track(event); };
    // The folder is created up front so that later saves have a place to write to.
    QDir().mkpath(folder);
    load();
}

CorrectionHistoryManager& CorrectionHistoryManager::shared() {
    static CorrectionHistoryManager manager(Paths::applicationSupport());
    return manager;
}

// When the store yields no records, the list stays empty and the history starts afresh.
void CorrectionHistoryManager::load() {
    if (auto records = m_store.readArray(correctionRecordFromJson)) m_records = std::move(*records);
}

void CorrectionHistoryManager::recordCorrection(const DownloadItem& item, AssetType originalType,
                                                AssetType correctedType) {
    if (originalType == correctedType) return;

    CorrectionRecord record;
    record.id = newUuid();
    record.filename = NameText::fileName(item.path);
    record.fileExtension = NameText::extension(item.path);
    record.detectedSource = item.detectedSource;
    record.metadataSummary = buildMetadataSummary(item.metadata);
    record.originalPrediction = originalType;
    record.correctedType = correctedType;
    record.correctedAt = now();
    record.originUrl = item.originUrl;

    m_records.append(std::move(record));
    // New records go at the end, so trimming from the front drops the oldest: at 201 records, one
    // is removed.
    if (m_records.size() > kMaxRecords) m_records.remove(0, m_records.size() - kMaxRecords);
    saveToDisk();
    m_events(AnalyticsEvent::classificationCorrected(originalType, correctedType, item.detectedSource));
}

// Rewrites the whole list each time, which the record limit keeps small.
void CorrectionHistoryManager::saveToDisk() { m_store.write(toJsonArrayOf(m_records), 2); }

QList<CorrectionRecord> CorrectionHistoryManager::relevantExamples(const QString& fileName,
                                                                   std::optional<DetectedSource> source,
                                                                   int limit) const {
    const QString extension = NameText::extension(fileName);
    struct Scored {
        int score;
        const CorrectionRecord* record;
    };
    std::vector<Scored> scored;
    scored.reserve(m_records.size());
    // The pointers refer into m_records, which does not change during this method; the chosen
    // records are copied into the result.
    for (const CorrectionRecord& record : m_records) scored.push_back({score(record, extension, source), &record});
    // Newer corrections win among equal scores, and the stable sort keeps stored order when the
    // times match too.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.record->correctedAt > b.record->correctedAt;
    });

    QList<CorrectionRecord> examples;
    QSet<QString> pairs;
    // Walks from best to worst, so the first record seen for a pair such as Music->SFX is its best
    // one and later ones are skipped. Records scoring 0 are not excluded; they fill places left
    // under the limit.
    for (const Scored& entry : scored) {
        if (examples.size() >= limit) break;
        const QString pair = rawValue(entry.record->originalPrediction) + QLatin1String("->") +
                             rawValue(entry.record->correctedType);
        if (pairs.contains(pair)) continue;
        pairs.insert(pair);
        examples.append(*entry.record);
    }
    return examples;
}

std::optional<QString> CorrectionHistoryManager::buildMetadataSummary(const std::optional<DownloadMetadata>& metadata) {
    if (!metadata) return std::nullopt;
    QStringList parts;
    if (metadata->duration) parts << QStringLiteral("duration:%1s").arg(*metadata->duration);
    if (metadata->bpm) parts << QStringLiteral("bpm:%1").arg(*metadata->bpm);
    if (metadata->key) parts << QLatin1String("key:") + *metadata->key;
    if (metadata->artist && !metadata->artist->isEmpty()) parts << QLatin1String("artist:") + *metadata->artist;
    if (metadata->genre && !metadata->genre->isEmpty()) parts << QLatin1String("genre:") + *metadata->genre;
    // Only the first three tags are kept, so a long tag list does not swell the record.
    if (!metadata->tags.isEmpty()) parts << QLatin1String("tags:") + metadata->tags.mid(0, 3).join(QLatin1Char(','));
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1String(", "));
}

}  // namespace kestrune
