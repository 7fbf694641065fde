#pragma once

#include "core/AssetType.h"
#include "core/FolderTemplate.h"
#include "core/ItemStatus.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace kestrune {

// A status as the badges show it: its translated name ("status.completed") and its colour.
QString displayName(ItemStatus status);
// An asset type as menus and rows show it, in the interface language ("asset_type.Music").
QString displayName(AssetType type);

// The folders of a template's mapping that the screens show, in their order, each under the name
// of the asset type it receives.
struct MappingField {
    AssetType type;
    std::optional<QString> FolderTypeMapping::*field;
};
const QList<MappingField>& mappingFields();
QColor statusColor(ItemStatus status);

}  // namespace kestrune
