/*
 * Turns shoot days and per-card shoot settings into JSON and back, and builds the name of a day.
 * Writing adds the keys one by one and leaves out optionals that hold nothing. Reading fills a
 * fresh record through a chain of field readers and returns it only when the whole chain succeeds.
 * The settings functions hand their days to the day functions, so a change to a day's form reaches
 * both.
 */
#include "core/CardkeepRecords.h"

#include "core/JsonFields.h"
#include "core/Localization.h"

#include <QDateTime>

#include <cmath>

namespace kestrune {

using namespace jsonfields;

QString CardkeepShootDay::displayName(bool isMultiDay) const {
    if (label && !label->isEmpty()) return *label;
    const QString dayText =
        Localization::shared().format(QStringLiteral("cardkeep.cardconfig.day %lld"), {QString::number(dayNumber)});
    if (!date) return dayText;
    // The date counts seconds since 1970, and floor keeps moments before that in the right
    // millisecond: -0.0005 s is -0.5 ms and becomes -1, where a plain cast would give 0 and so the
    // next day in UTC.
    const QString dateText =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(*date * 1000.0))).toString(QStringLiteral("ddMMyyyy"));
    // For 5 March 2024 a single day is named "05032024"; in a shoot of several days the day text
    // and an underscore go in front.
    return isMultiDay ? dayText + QLatin1Char('_') + dateText : dateText;
}

OrderedJson toJson(const CardkeepShootDay& day) {
    OrderedJson out = OrderedJson::object();
    out["id"] = str(uuidToString(day.id));
    out["dayNumber"] = day.dayNumber;
    if (day.date) out["date"] = toReferenceDate(*day.date);
    if (day.label) out["label"] = str(*day.label);
    return out;
}

OrderedJson toJson(const CardkeepShootConfig& config) {
    OrderedJson out = OrderedJson::object();
    out["projectName"] = str(config.projectName);
    OrderedJson days = OrderedJson::array();
    for (const auto& day : config.shootDays) days.push_back(toJson(day));
    out["shootDays"] = std::move(days);
    if (config.location) out["location"] = str(*config.location);
    out["cameraAngles"] = stringArrayJson(config.cameraAngles);
    out["cameraModels"] = stringArrayJson(config.cameraModels);
    out["useTimestampAssignment"] = config.useTimestampAssignment;
    out["audioPersons"] = stringArrayJson(config.audioPersons);
    out["hasWildtrack"] = config.hasWildtrack;
    out["linkAudioToDayStructure"] = config.linkAudioToDayStructure;
    out["photoCategories"] = stringArrayJson(config.photoCategories);
    out["splitRawJpeg"] = config.splitRawJpeg;
    return out;
}

std::optional<CardkeepShootDay> cardkeepShootDayFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepShootDay d;
    // The chain stops at the first reader that fails and may leave d partly filled, which is why d
    // is returned only after the check.
    const bool ok = requiredField(json, "id", d.id, jsonUuid) &&
                    requiredField(json, "dayNumber", d.dayNumber, jsonInteger) &&
                    optionalField(json, "date", d.date, referenceDate) &&
                    optionalField(json, "label", d.label, jsonString);
    if (!ok) return std::nullopt;
    return d;
}

std::optional<CardkeepShootConfig> cardkeepShootConfigFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepShootConfig c;
    // Gives arrayOf the one-argument shape that the field readers have, so the list of days is
    // read like any other field.
    const auto days = [](const Json& v) { return arrayOf(v, cardkeepShootDayFromJson); };
    // Only location is read as optional, matching toJson(), which writes the other keys whatever
    // they hold.
    const bool ok = requiredField(json, "projectName", c.projectName, jsonString) &&
                    requiredField(json, "shootDays", c.shootDays, days) &&
                    optionalField(json, "location", c.location, jsonString) &&
                    requiredField(json, "cameraAngles", c.cameraAngles, jsonStringArray) &&
                    requiredField(json, "cameraModels", c.cameraModels, jsonStringArray) &&
                    requiredField(json, "useTimestampAssignment", c.useTimestampAssignment, jsonBool) &&
                    requiredField(json, "audioPersons", c.audioPersons, jsonStringArray) &&
                    requiredField(json, "hasWildtrack", c.hasWildtrack, jsonBool) &&
                    requiredField(json, "linkAudioToDayStructure", c.linkAudioToDayStructure, jsonBool) &&
                    requiredField(json, "photoCategories", c.photoCategories, jsonStringArray) &&
                    requiredField(json, "splitRawJpeg", c.splitRawJpeg, jsonBool);
    if (!ok) return std::nullopt;
    return c;
}

}  // namespace kestrune
