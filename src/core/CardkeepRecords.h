#pragma once

#include "core/JsonValues.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace kestrune {

// One day of a shoot.
struct CardkeepShootDay {
    QUuid id;
    std::int64_t dayNumber = 1;  // 1-based
    std::optional<TimeStamp> date;
    std::optional<QString> label;

    // The name the day is shown and filed under: the label as it stands when not empty, else the
    // localised day text, else the local date as "ddMMyyyy" ("<day text>_<date>" for several days).
    QString displayName(bool isMultiDay) const;

    bool operator==(const CardkeepShootDay&) const = default;
};

// Per-card shoot settings kept in the settings file; carried through load and save unchanged.
struct CardkeepShootConfig {
    QString projectName;
    QList<CardkeepShootDay> shootDays;
    std::optional<QString> location;
    QStringList cameraAngles;
    QStringList cameraModels;
    bool useTimestampAssignment = true;
    QStringList audioPersons;
    bool hasWildtrack = false;
    bool linkAudioToDayStructure = true;
    QStringList photoCategories;
    bool splitRawJpeg = false;

    bool operator==(const CardkeepShootConfig&) const = default;
};

// The settings file's form: dates as seconds since 2001, optional values left out.
OrderedJson toJson(const CardkeepShootDay& day);
OrderedJson toJson(const CardkeepShootConfig& config);
std::optional<CardkeepShootDay> cardkeepShootDayFromJson(const Json& json);
std::optional<CardkeepShootConfig> cardkeepShootConfigFromJson(const Json& json);

}  // namespace kestrune
