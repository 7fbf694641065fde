/*
 * Builds a card's starting settings from its scan and the project, derives the cleaned name lists
 * from the entries as typed, and converts the settings to JSON and back. Cleaning happens when an
 * effective list is asked for and leaves the stored entries alone, so the JSON carries them as
 * they were entered. The writer and the reader share their key names and have to change together.
 * Reading gives a whole configuration or none.
 */
#include "cardkeep/CardkeepCardConfig.h"

#include "cardkeep/CardkeepOffloadJson.h"
#include "core/JsonFields.h"

namespace kestrune {

using namespace jsonfields;

namespace {

// The result can be shorter than the input, so positions in the two lists do not correspond: " A
// ", a lone tab and "B" give "A" and "B".
QStringList effective(const QStringList& entries) {
    QStringList out;
    for (const QString& entry : entries) {
        const QString trimmed = trimSpacesAndTabs(entry);
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

QStringList binNames(const QList<CardkeepSubfolderBin>& bins) {
    QStringList out;
    for (const auto& bin : bins) out.append(bin.name);
    return out;
}

CardkeepShootDay newDay(std::int64_t number, TimeStamp date) { return {newUuid(), number, date, std::nullopt}; }

// One key that is no id, or one value that is no string, fails the whole map instead of being left
// out. If two keys read as the same id, the later entry replaces the earlier.
std::optional<QMap<QUuid, QString>> fileMapFromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    QMap<QUuid, QString> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto id = uuidFromString(QString::fromStdString(it.key()));
        const auto name = jsonString(it.value());
        if (!id || !name) return std::nullopt;
        out.insert(*id, *name);
    }
    return out;
}

}  // namespace

// The second scan stops at the first one's position, so a text of blanks only gives an empty
// string and not a negative length.
QString trimSpacesAndTabs(const QString& text) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Compares exactly, so "Cam" and "cam" both stay; "A", "B", "A" gives "A", "B". Labels that differ
// only in outer blanks also count as different, so callers trim first.
QStringList uniqueLabels(const QStringList& labels) {
    QStringList out;
    for (const QString& label : labels)
        if (!out.contains(label)) out.append(label);
    return out;
}

QStringList CardkeepCardConfig::effectiveVideoSubfolders() const { return effective(videoSubfolders); }
QStringList CardkeepCardConfig::effectivePhotoSubfolders() const { return effective(photoSubfolders); }
// Trimming comes before the removal of doubles, so that "A" and " A" become one bin. The subfolder
// lists above keep their doubles.
QStringList CardkeepCardConfig::effectiveVideoBinNames() const { return uniqueLabels(effective(binNames(videoBins))); }
QStringList CardkeepCardConfig::effectivePhotoBinNames() const { return uniqueLabels(effective(binNames(photoBins))); }

// Every path leaves at least one shoot day, numbered from 1. Camera bins are filled in only for a
// project with several cameras; the photo lists stay empty.
CardkeepCardConfig CardkeepCardConfig::defaultFor(const CardkeepScanResult& scan, const CardkeepProjectConfig& project) {
    CardkeepCardConfig config;
    // Taken once, and used only where the scan's dates are missing or not wanted.
    const TimeStamp current = now();
    if (project.isMultiDayShoot) {
        // Each calendar day of the scan becomes a shoot day in the scan's order: three days give
        // numbers 1, 2 and 3.
        for (qsizetype i = 0; i < scan.uniqueCalendarDays.size(); ++i)
            config.shootDays.append(newDay(i + 1, scan.uniqueCalendarDays[i]));
        if (config.shootDays.isEmpty()) config.shootDays.append(newDay(1, current));
    } else {
        // The test for an empty list belongs to this condition because first() below must not be
        // called on an empty list.
        const bool fromMaterial = project.dateSource == CardkeepDateSource::materialDate && !scan.uniqueCalendarDays.isEmpty();
        config.shootDays.append(newDay(1, fromMaterial ? scan.uniqueCalendarDays.first() : current));
    }
    config.volumePath = scan.volumePath;
    config.volumeName = scan.volumeName;
    if (project.hasMultipleCameras) {
        // A single blank entry, which effectiveVideoSubfolders() drops again, so it names no
        // folder until it is filled in.
        config.videoSubfolders = QStringList{QString()};
        QStringList names;
        for (const QString& label : project.cameraLabels) names.append(trimSpacesAndTabs(label));
        // Has to follow the trimming, which turns labels made of blanks into the empty strings
        // removed here.
        names.removeAll(QString());
        for (const QString& name : uniqueLabels(names)) config.videoBins.append({newUuid(), name});
    }
    return config;
}

Json toOffloadJson(const CardkeepSubfolderBin& bin) {
    Json out = Json::object();
    out["id"] = str(uuidToString(bin.id));
    out["name"] = str(bin.name);
    return out;
}

Json toOffloadJson(const CardkeepCardConfig& config) {
    Json out = Json::object();
    Json days = Json::array();
    for (const auto& day : config.shootDays) days.push_back(toOffloadJson(day));
    out["shootDays"] = std::move(days);
    // Without an override the key is left out altogether, not written as null.
    if (config.dateOverride) out["dateOverride"] = isoDateText(*config.dateOverride);
    out["volumePath"] = str(config.volumePath);
    out["volumeName"] = str(config.volumeName);
    out["videoSubfolders"] = toJsonArray(config.videoSubfolders);
    out["photoSubfolders"] = toJsonArray(config.photoSubfolders);
    // Both bin lists are written by the same code; the pairs hold pointers so that the lists are
    // not copied.
    for (const auto& [key, bins] : {std::pair{"videoBins", &config.videoBins}, std::pair{"photoBins", &config.photoBins}}) {
        // Starts as an array so that a card without bins still writes an empty list.
        Json list = Json::array();
        for (const auto& bin : *bins) list.push_back(toOffloadJson(bin));
        out[key] = std::move(list);
    }
    // JSON member names are strings, so the file ids are written as text; fileMapFromJson turns
    // them back into ids.
    Json map = Json::object();
    for (auto it = config.fileSubfolderMap.begin(); it != config.fileSubfolderMap.end(); ++it)
        map[str(uuidToString(it.key()))] = str(it.value());
    out["fileSubfolderMap"] = std::move(map);
    out["useDateSubfolder"] = config.useDateSubfolder;
    return out;
}

std::optional<CardkeepSubfolderBin> subfolderBinFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepSubfolderBin bin;
    if (!requiredField(json, "id", bin.id, jsonUuid) || !requiredField(json, "name", bin.name, jsonString)) return std::nullopt;
    return bin;
}

std::optional<CardkeepCardConfig> cardConfigFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepCardConfig c;
    // These fix the element reader, which gives array fields the same one-argument form as the
    // readers for single values.
    const auto days = [](const Json& v) { return arrayOf(v, shootDayFromOffloadJson); };
    const auto bins = [](const Json& v) { return arrayOf(v, subfolderBinFromOffloadJson); };
    // The chain stops at the first field that fails, and the partly filled configuration is then
    // dropped.
    const bool ok = requiredField(json, "shootDays", c.shootDays, days) &&
                    optionalField(json, "dateOverride", c.dateOverride, isoDateFromJson) &&
                    requiredField(json, "volumePath", c.volumePath, jsonString) &&
                    requiredField(json, "volumeName", c.volumeName, jsonString) &&
                    requiredField(json, "videoSubfolders", c.videoSubfolders, jsonStringArray) &&
                    requiredField(json, "photoSubfolders", c.photoSubfolders, jsonStringArray) &&
                    fieldOrKeep(json, "videoBins", c.videoBins, bins) && fieldOrKeep(json, "photoBins", c.photoBins, bins) &&
                    fieldOrKeep(json, "fileSubfolderMap", c.fileSubfolderMap, fileMapFromJson) &&
                    fieldOrKeep(json, "useDateSubfolder", c.useDateSubfolder, jsonBool);
    if (!ok) return std::nullopt;
    return c;
}

}  // namespace kestrune
