/*
 * Keeps a project's offload settings in a JSON file and guards against overwriting what someone
 * else wrote. load hands out the settings together with the file's bytes as Seen; save reads the
 * file again, compares it with that Seen, puts an undecodable file aside and then writes. A caller
 * that saves repeatedly should pass each save's `written` as the next one's `seen`, or its own
 * last write will look like a foreign change.
 */
#include "cardkeep/CardkeepProjectConfig.h"

#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepOffloadJson.h"
#include "core/JsonFields.h"
#include "core/StagedWrite.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kestrune {

using namespace jsonfields;

namespace {

// Keeps three states apart: no file, a file that could not be read (no bytes), and a file with its
// bytes, which may be empty.
CardkeepProjectConfig::Seen readSeen(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {true, std::nullopt};
    return {true, file.readAll()};
}

}  // namespace

const CardkeepProjectConfig& CardkeepProjectConfig::defaultValue() {
    static const CardkeepProjectConfig config = [] {
        CardkeepProjectConfig c;
        c.lastUpdated = now();
        return c;
    }();
    return config;
}

// The keys and raw enum texts must stay the same as those in projectConfigFromOffloadJson. Whole
// seconds are written, so a lastUpdated of 12.7 comes back as 12 and the two configurations do not
// compare equal.
Json toOffloadJson(const CardkeepProjectConfig& config) {
    Json out = Json::object();
    out["projectName"] = str(config.projectName);
    out["isMultiDayShoot"] = config.isMultiDayShoot;
    if (config.location) out["location"] = str(*config.location);
    out["hasMultipleCameras"] = config.hasMultipleCameras;
    out["cameraSplitMode"] = str(rawValue(config.cameraSplitMode));
    out["cameraLabels"] = toJsonArray(config.cameraLabels);
    out["audioPersons"] = toJsonArray(config.audioPersons);
    out["hasWildtrack"] = config.hasWildtrack;
    out["linkAudioToDayStructure"] = config.linkAudioToDayStructure;
    out["photoCategories"] = toJsonArray(config.photoCategories);
    out["splitRawJpeg"] = config.splitRawJpeg;
    out["useTimestampAssignment"] = config.useTimestampAssignment;
    out["dateSource"] = str(rawValue(config.dateSource));
    out["lastUpdated"] = isoDateText(config.lastUpdated);
    return out;
}

std::optional<CardkeepProjectConfig> projectConfigFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepProjectConfig c;
    // Only location may be absent. A key newly added as required would make existing files
    // undecodable, and save would then put them aside.
    const bool ok = requiredField(json, "projectName", c.projectName, jsonString) &&
                    requiredField(json, "isMultiDayShoot", c.isMultiDayShoot, jsonBool) &&
                    optionalField(json, "location", c.location, jsonString) &&
                    requiredField(json, "hasMultipleCameras", c.hasMultipleCameras, jsonBool) &&
                    requiredField(json, "cameraSplitMode", c.cameraSplitMode, rawEnum<cardkeepCameraSplitModeFromRaw>) &&
                    requiredField(json, "cameraLabels", c.cameraLabels, jsonStringArray) &&
                    requiredField(json, "audioPersons", c.audioPersons, jsonStringArray) &&
                    requiredField(json, "hasWildtrack", c.hasWildtrack, jsonBool) &&
                    requiredField(json, "linkAudioToDayStructure", c.linkAudioToDayStructure, jsonBool) &&
                    requiredField(json, "photoCategories", c.photoCategories, jsonStringArray) &&
                    requiredField(json, "splitRawJpeg", c.splitRawJpeg, jsonBool) &&
                    requiredField(json, "useTimestampAssignment", c.useTimestampAssignment, jsonBool) &&
                    requiredField(json, "dateSource", c.dateSource, rawEnum<cardkeepDateSourceFromRaw>) &&
                    requiredField(json, "lastUpdated", c.lastUpdated, isoDateFromJson);
    if (!ok) return std::nullopt;
    // Done on reading only, so a loaded configuration can differ from its file. The comparison in
    // save is not affected, as Seen holds the bytes and not the decoded settings.
    c.cameraLabels = uniqueLabels(c.cameraLabels);
    c.audioPersons = uniqueLabels(c.audioPersons);
    c.photoCategories = uniqueLabels(c.photoCategories);
    return c;
}

Status<CardkeepRecordError> CardkeepProjectConfig::save(const QString& projectFolder, const std::optional<Seen>& seen,
                                                        Seen* written) const {
    using Failure = Status<CardkeepRecordError>;
    const QString path = projectFolder + "/" + kFileName;
    // The project folder is not created here; a missing one, or a file in its place, is reported
    // as ENOENT.
    if (!QFileInfo(projectFolder).isDir()) return Failure::failure({projectFolder, ENOENT, {}});
    const Seen now = readSeen(path);
    // Stands before the keeping aside, so that a file changed by someone else is not even moved. A
    // file deleted since it was seen differs too, and also gives EEXIST.
    if (seen && now != *seen) return Failure::failure({path, EEXIST, {}});
    // If the old file cannot be kept aside, nothing is written. That failure carries code 0, so
    // its message comes from the detail text.
    if (now.exists && (!now.bytes || !projectConfigFromOffloadJson(parseJson(*now.bytes)))) {
        if (!AtomicFile::keepAside(path))
            return Failure::failure({path, 0, QStringLiteral("the unreadable file could not be kept aside")});
    }
    const QByteArray bytes = QByteArray::fromStdString(toOffloadJson(*this).dump(2));
    // Where none was seen, one that appears meanwhile is not replaced either.
    const bool onlyNew = seen && !seen->exists;
    if (const int error = StagedWrite::writeFile(path, bytes, !onlyNew)) return Failure::failure({path, error, {}});
    if (written) *written = Seen{true, bytes};
    return Done{};
}

std::optional<CardkeepProjectConfig> CardkeepProjectConfig::load(const QString& projectFolder, Seen* seen) {
    const Seen read = readSeen(projectFolder + "/" + kFileName);
    // Filled in even when nothing is returned, so that the caller can still pass to save what it
    // found.
    if (seen) *seen = read;
    if (!read.bytes) return std::nullopt;
    return projectConfigFromOffloadJson(parseJson(*read.bytes));
}

}  // namespace kestrune
