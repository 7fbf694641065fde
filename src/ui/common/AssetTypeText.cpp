/*
 * Turns statuses and asset types into what the screens show: translated names, badge colours and
 * the list of folder fields. The names are looked up under a prefix joined to the raw value, so a
 * changed raw value needs a matching translation key.
 */
#include "ui/common/AssetTypeText.h"

#include "ui/common/Text.h"

namespace kestrune {

QString displayName(ItemStatus status) { return uiText(QStringLiteral("status.") + rawValue(status)); }

QString displayName(AssetType type) { return uiText(QStringLiteral("asset_type.") + rawValue(type)); }

const QList<MappingField>& mappingFields() {
    // Holds pointers to members, not paths, so one list serves every FolderTypeMapping. It is
    // built on the first call, and the returned reference stays valid afterwards.
    static const QList<MappingField> fields{
        {AssetType::music, &FolderTypeMapping::musicPath},
        {AssetType::sfx, &FolderTypeMapping::sfxPath},
        {AssetType::vo, &FolderTypeMapping::voPath},
        {AssetType::graphic, &FolderTypeMapping::graphicsPath},
        {AssetType::motionGraphic, &FolderTypeMapping::motionGraphicsPath},
        {AssetType::stockFootage, &FolderTypeMapping::stockFootagePath},
    };
    return fields;
}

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
    // Reached only by a value that has no case above.
    return QColor(0x8E, 0x8E, 0x93);
}

}  // namespace kestrune
