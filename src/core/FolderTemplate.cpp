/*
 * Writes the deploy configuration as JSON and reads it back, from the preset down to the folder
 * tree of a custom template. The toJson overloads nest: the config holds the template, which holds
 * the tree and the mapping, and the readers descend the same way. A reader yields nothing on the
 * first member that fails, and its caller then fails too, so one bad node deep in the tree rejects
 * the whole config. Key names are repeated as literals in writers and readers, so a renamed key
 * has to change in both.
 */
#include "core/FolderTemplate.h"

#include "core/JsonFields.h"

namespace kestrune {

using namespace jsonfields;

QString rawValue(FolderStructurePreset preset) {
    switch (preset) {
    case FolderStructurePreset::standard: return "standard";
    case FolderStructurePreset::flat: return "flat";
    case FolderStructurePreset::custom: return "custom";
    }
    // Reached only by a value outside the enum, such as a bad cast; it then gets the text of the
    // default preset.
    return "standard";
}

// Searches by way of rawValue, so the texts are kept in one place. The match is exact: "flat" is
// found, "Flat" is not. A new preset must be added to kAllFolderStructurePresets as well, or its
// text is written but not read back.
std::optional<FolderStructurePreset> folderStructurePresetFromRaw(const QString& raw) {
    for (FolderStructurePreset p : kAllFolderStructurePresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

namespace {

// Unknown text fails here instead of falling back to standard, so the config is rejected rather
// than read with another layout.
std::optional<FolderStructurePreset> presetFromJson(const Json& value) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    return folderStructurePresetFromRaw(*text);
}

// Leaves the key out when there is no value; an empty string is a value and is written.
void putOptional(OrderedJson& out, const char* key, const std::optional<QString>& value) {
    if (value) out[key] = str(*value);
}

}  // namespace

OrderedJson toJson(const FolderNode& node) {
    OrderedJson out = OrderedJson::object();
    out["id"] = str(uuidToString(node.id));
    out["name"] = str(node.name);
    out["relativePath"] = str(node.relativePath);
    // Starts as an array so that a leaf writes "children":[]; folderNodeFromJson rejects a node
    // without that key.
    OrderedJson children = OrderedJson::array();
    for (const auto& child : node.children) children.push_back(toJson(child));
    out["children"] = std::move(children);
    return out;
}

OrderedJson toJson(const FolderTypeMapping& mapping) {
    OrderedJson out = OrderedJson::object();
    putOptional(out, "musicPath", mapping.musicPath);
    putOptional(out, "sfxPath", mapping.sfxPath);
    putOptional(out, "voPath", mapping.voPath);
    putOptional(out, "graphicsPath", mapping.graphicsPath);
    putOptional(out, "motionGraphicsPath", mapping.motionGraphicsPath);
    putOptional(out, "stockFootagePath", mapping.stockFootagePath);
    putOptional(out, "rawFootagePath", mapping.rawFootagePath);
    putOptional(out, "photoPath", mapping.photoPath);
    putOptional(out, "description", mapping.description);
    if (mapping.analyzedAt) out["analyzedAt"] = toReferenceDate(*mapping.analyzedAt);
    return out;
}

OrderedJson toJson(const CustomFolderTemplate& folderTemplate) {
    OrderedJson out = OrderedJson::object();
    out["sourcePath"] = str(folderTemplate.sourcePath);
    out["folderTree"] = toJson(folderTemplate.folderTree);
    out["mapping"] = toJson(folderTemplate.mapping);
    out["createdAt"] = toReferenceDate(folderTemplate.createdAt);
    out["lastUpdatedAt"] = toReferenceDate(folderTemplate.lastUpdatedAt);
    return out;
}

OrderedJson toJson(const DeployConfig& config) {
    OrderedJson out = OrderedJson::object();
    out["folderStructurePreset"] = str(rawValue(config.folderStructurePreset));
    if (config.customFolderTemplate) out["customFolderTemplate"] = toJson(*config.customFolderTemplate);
    return out;
}

std::optional<FolderNode> folderNodeFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    FolderNode node;
    std::vector<FolderNode> children;
    // field gives a null pointer for a missing or null key, so the pointer is tested below before
    // is_array is called on it.
    const Json* childrenJson = field(json, "children");
    if (!requiredField(json, "id", node.id, jsonUuid) || !requiredField(json, "name", node.name, jsonString) ||
        !requiredField(json, "relativePath", node.relativePath, jsonString) || !childrenJson ||
        !childrenJson->is_array())
        return std::nullopt;
    node.children.reserve(childrenJson->size());
    for (const auto& childJson : *childrenJson) {
        // Recurses once per level, so the call depth follows the depth of the tree in the JSON.
        // One failed child fails its parent, and so on up to the root.
        auto child = folderNodeFromJson(childJson);
        if (!child) return std::nullopt;
        node.children.push_back(std::move(*child));
    }
    return node;
}

std::optional<FolderTypeMapping> folderTypeMappingFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    FolderTypeMapping m;
    // All members are optional, so {} decodes to an empty mapping; a present value of the wrong
    // type still fails it.
    const bool ok = optionalField(json, "musicPath", m.musicPath, jsonString) &&
                    optionalField(json, "sfxPath", m.sfxPath, jsonString) &&
                    optionalField(json, "voPath", m.voPath, jsonString) &&
                    optionalField(json, "graphicsPath", m.graphicsPath, jsonString) &&
                    optionalField(json, "motionGraphicsPath", m.motionGraphicsPath, jsonString) &&
                    optionalField(json, "stockFootagePath", m.stockFootagePath, jsonString) &&
                    optionalField(json, "rawFootagePath", m.rawFootagePath, jsonString) &&
                    optionalField(json, "photoPath", m.photoPath, jsonString) &&
                    optionalField(json, "description", m.description, jsonString) &&
                    optionalField(json, "analyzedAt", m.analyzedAt, referenceDate);
    if (!ok) return std::nullopt;
    return m;
}

std::optional<CustomFolderTemplate> customFolderTemplateFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CustomFolderTemplate t;
    // The mapping object itself is required, though it may be empty.
    const bool ok = requiredField(json, "sourcePath", t.sourcePath, jsonString) &&
                    requiredField(json, "folderTree", t.folderTree, folderNodeFromJson) &&
                    requiredField(json, "mapping", t.mapping, folderTypeMappingFromJson) &&
                    requiredField(json, "createdAt", t.createdAt, referenceDate) &&
                    requiredField(json, "lastUpdatedAt", t.lastUpdatedAt, referenceDate);
    if (!ok) return std::nullopt;
    return t;
}

std::optional<DeployConfig> deployConfigFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    DeployConfig c;
    // The two members are not checked against each other: custom without a template decodes, and
    // so does flat with one.
    const bool ok = requiredField(json, "folderStructurePreset", c.folderStructurePreset, presetFromJson) &&
                    optionalField(json, "customFolderTemplate", c.customFolderTemplate, customFolderTemplateFromJson);
    if (!ok) return std::nullopt;
    return c;
}

}  // namespace kestrune
