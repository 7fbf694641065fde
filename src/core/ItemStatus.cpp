/*
 * Converts an ItemStatus to its stored text and back; the two functions share one set of texts,
 * since the reverse lookup calls rawValue.
 */
#include "core/ItemStatus.h"

namespace kestrune {

QString rawValue(ItemStatus status) {
    switch (status) {
    case ItemStatus::queued: return QStringLiteral("queued");
    case ItemStatus::classifying: return QStringLiteral("classifying");
    case ItemStatus::processing: return QStringLiteral("processing");
    case ItemStatus::completed: return QStringLiteral("completed");
    case ItemStatus::failed: return QStringLiteral("failed");
    case ItemStatus::skipped: return QStringLiteral("skipped");
    }
    return QStringLiteral("queued");
}

// The match is exact and case-sensitive; unknown text gives nothing, not queued.
std::optional<ItemStatus> itemStatusFromRaw(const QString& raw) {
    for (ItemStatus s : kAllItemStatuses)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

}  // namespace kestrune
