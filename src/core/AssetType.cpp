/*
 * Maps asset types to their stored text and to a symbol name, and finds the type again from that
 * text. Parsing compares the input with rawValue() for each entry of kAllAssetTypes, so that one
 * switch decides both directions.
 */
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
    // A type left out of kAllAssetTypes would still be written but not read back. The comparison
    // is case-sensitive: "sfx" gives nullopt.
    for (AssetType t : kAllAssetTypes)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

QString iconName(AssetType type) {
    switch (type) {
    case AssetType::music: return "music.note";
    case AssetType::sfx: return "waveform";
    case AssetType::vo: return "mic";
    case AssetType::footage: return "video.fill";
    case AssetType::motionGraphic: return "video";
    case AssetType::graphic: return "photo";
    case AssetType::stockFootage: return "film";
    case AssetType::unknown: return "questionmark";
    }
    return "questionmark";
}

}  // namespace kestrune
