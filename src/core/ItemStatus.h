#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kestrune {

// Queue state of a download; raw values are stored in the processing history.
enum class ItemStatus { queued, classifying, processing, completed, failed, skipped };

inline constexpr std::array<ItemStatus, 6> kAllItemStatuses = {
    ItemStatus::queued,    ItemStatus::classifying, ItemStatus::processing,
    ItemStatus::completed, ItemStatus::failed,      ItemStatus::skipped};

QString rawValue(ItemStatus status);
std::optional<ItemStatus> itemStatusFromRaw(const QString& raw);

}  // namespace kestrune
