#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kestrune {

enum class AssetType { music, sfx, vo, footage, motionGraphic, graphic, stockFootage, unknown };

inline constexpr std::array<AssetType, 8> kAllAssetTypes = {
    AssetType::music,   AssetType::sfx,           AssetType::vo,      AssetType::footage,
    AssetType::motionGraphic, AssetType::graphic, AssetType::stockFootage, AssetType::unknown};

// Raw values are stored in history files and sent in jobs and analytics: exact text.
QString rawValue(AssetType type);
std::optional<AssetType> assetTypeFromRaw(const QString& raw);

// The symbol shown for a type. Its name on screen is the interface's (ui/common/AssetTypeText).
QString iconName(AssetType type);

}  // namespace kestrune
