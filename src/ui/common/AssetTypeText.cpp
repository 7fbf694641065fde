#include "ui/common/AssetTypeText.h"

#include "ui/common/Text.h"

namespace kestrune {

QString displayName(AssetType type) {
    switch (type) {
    case AssetType::music: return QStringLiteral("Music");
    case AssetType::sfx: return QStringLiteral("SFX");
    case AssetType::vo: return QStringLiteral("Voice Over");
    case AssetType::footage: return QStringLiteral("Footage");
    case AssetType::motionGraphic: return QStringLiteral("Motion Graphic");
    case AssetType::graphic: return QStringLiteral("Graphic");
    case AssetType::stockFootage: return QStringLiteral("Stock Footage");
    case AssetType::unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString iconName(AssetType type) {
    switch (type) {
    case AssetType::music: return QStringLiteral("music.note");
    case AssetType::sfx: return QStringLiteral("waveform");
    case AssetType::vo: return QStringLiteral("mic");
    case AssetType::footage: return QStringLiteral("video.fill");
    case AssetType::motionGraphic: return QStringLiteral("video");
    case AssetType::graphic: return QStringLiteral("photo");
    case AssetType::stockFootage: return QStringLiteral("film");
    case AssetType::unknown: break;
    }
    return QStringLiteral("questionmark");
}

QString displayName(ItemStatus status) { return uiText(QStringLiteral("status.") + rawValue(status)); }

QColor statusColor(ItemStatus status) {
    // The desktop's named colours: blue, purple, orange, green, red, gray.
    switch (status) {
    case ItemStatus::queued: return QColor(0x00, 0x7A, 0xFF);
    case ItemStatus::classifying: return QColor(0xAF, 0x52, 0xDE);
    case ItemStatus::processing: return QColor(0xFF, 0x95, 0x00);
    case ItemStatus::completed: return QColor(0x28, 0xA7, 0x45);
    case ItemStatus::failed: return QColor(0xFF, 0x3B, 0x30);
    case ItemStatus::skipped: return QColor(0x8E, 0x8E, 0x93);
    }
    return QColor(0x8E, 0x8E, 0x93);
}

}  // namespace kestrune
