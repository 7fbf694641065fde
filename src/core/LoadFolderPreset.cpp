/*
 * Converts folder presets to JSON objects and back. Both directions spell out the same field
 * names, so a name changed in one must change in the other or saved presets no longer load.
 */
#include "core/LoadFolderPreset.h"

#include "core/JsonFields.h"

namespace kestrune {

using namespace jsonfields;

OrderedJson toJson(const LoadFolderPreset& preset) {
    OrderedJson out = OrderedJson::object();
    out["id"] = str(uuidToString(preset.id));
    out["folderPath"] = str(preset.folderPath);
    out["displayName"] = str(preset.displayName);
    // Left out rather than written as null when the preset has no path of its own.
    if (preset.premiereBinPath) out["premiereBinPath"] = str(*preset.premiereBinPath);
    // Stored as seconds since 2001: 978307260 in memory is written as 60.
    out["createdAt"] = toReferenceDate(preset.createdAt);
    return out;
}

std::optional<LoadFolderPreset> loadFolderPresetFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    LoadFolderPreset p;
    // The chain stops at the first field that is refused, and the half-filled preset is then
    // dropped.
    const bool ok = requiredField(json, "id", p.id, jsonUuid) &&
                    requiredField(json, "folderPath", p.folderPath, jsonString) &&
                    requiredField(json, "displayName", p.displayName, jsonString) &&
                    optionalField(json, "premiereBinPath", p.premiereBinPath, jsonString) &&
                    requiredField(json, "createdAt", p.createdAt, referenceDate);
    if (!ok) return std::nullopt;
    return p;
}

}  // namespace kestrune
