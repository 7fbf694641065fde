#pragma once

#include "core/JsonValues.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace kestrune {

// A saved folder that can be loaded into the active project on demand.
struct LoadFolderPreset {
    QUuid id;
    QString folderPath;
    QString displayName;
    std::optional<QString> premiereBinPath;  // absent: the folder's last path component
    TimeStamp createdAt = 0;

    bool operator==(const LoadFolderPreset&) const = default;
};

OrderedJson toJson(const LoadFolderPreset& preset);
std::optional<LoadFolderPreset> loadFolderPresetFromJson(const Json& json);

}  // namespace kestrune
