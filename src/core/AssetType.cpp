#include "core/AssetType.h"

namespace kestrune {

QString rawValue(AssetType type) {
    switch (type) {
    case AssetType::music: return "Music";
    case AssetType::sfx: return "SFX";
    case AssetType::vo: return "VO";
    case AssetType::footage: return "Footage";
    case AssetType::motionGraphic: return "MotionGraphic";
    case AssetType::graphic: return "Graphic";
    case AssetType::stockFootage: return "StockFootage";
    case AssetType::unknown: return "Unknown";
    }
    return "Unknown";
}

std::optional<AssetType> assetTypeFromRaw(const QString& raw) {
    for (AssetType t : kAllAssetTypes)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

}  // namespace kestrune
