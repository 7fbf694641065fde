#pragma once

#include "core/JsonValues.h"

#include <QString>
#include <QUuid>
#include <array>
#include <optional>
#include <vector>

namespace kestrune {

// How a user's projects are organised on disk.
enum class FolderStructurePreset { standard, flat, custom };

inline constexpr std::array<FolderStructurePreset, 3> kAllFolderStructurePresets = {
    FolderStructurePreset::standard, FolderStructurePreset::flat, FolderStructurePreset::custom};

QString rawValue(FolderStructurePreset preset);
std::optional<FolderStructurePreset> folderStructurePresetFromRaw(const QString& raw);

// One folder of a template's tree. `children` is required in JSON, also for leaves.
struct FolderNode {
    QUuid id;
    QString name;
    QString relativePath;
    std::vector<FolderNode> children;

    bool operator==(const FolderNode&) const = default;
};

// Where each kind of asset goes inside a custom template; paths relative to the project folder.
struct FolderTypeMapping {
    std::optional<QString> musicPath;
    std::optional<QString> sfxPath;
    std::optional<QString> voPath;
    std::optional<QString> graphicsPath;
    std::optional<QString> motionGraphicsPath;
    std::optional<QString> stockFootagePath;
    std::optional<QString> rawFootagePath;
    std::optional<QString> photoPath;
    std::optional<QString> description;
    std::optional<TimeStamp> analyzedAt;

    bool operator==(const FolderTypeMapping&) const = default;
};

struct CustomFolderTemplate {
    QString sourcePath;
    FolderNode folderTree;  // the root stands for the example folder itself
    FolderTypeMapping mapping;
    TimeStamp createdAt = 0;
    TimeStamp lastUpdatedAt = 0;

    bool operator==(const CustomFolderTemplate&) const = default;
};

// The content of deploy_config.json.
struct DeployConfig {
    FolderStructurePreset folderStructurePreset = FolderStructurePreset::standard;
    std::optional<CustomFolderTemplate> customFolderTemplate;

    bool operator==(const DeployConfig&) const = default;
};

// Dates are written as seconds since 2001, optional values left out.
OrderedJson toJson(const FolderNode& node);
OrderedJson toJson(const FolderTypeMapping& mapping);
OrderedJson toJson(const CustomFolderTemplate& folderTemplate);
OrderedJson toJson(const DeployConfig& config);

// Each returns nothing when a required key is missing or any value has the wrong type.
std::optional<FolderNode> folderNodeFromJson(const Json& json);
std::optional<FolderTypeMapping> folderTypeMappingFromJson(const Json& json);
std::optional<CustomFolderTemplate> customFolderTemplateFromJson(const Json& json);
std::optional<DeployConfig> deployConfigFromJson(const Json& json);

}  // namespace kestrune
