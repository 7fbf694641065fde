#pragma once

#include "core/CardkeepRecords.h"
#include "core/JsonValues.h"

#include <optional>

// The JSON form of the card-offload files (project configuration, transfer log): dates as ISO-8601
// text in UTC with whole seconds and "Z"; a fraction or any other form is refused on reading.
namespace kestrune {

std::string isoDateText(TimeStamp time);  // fractions dropped
std::optional<TimeStamp> isoDateFromJson(const Json& value);

// A shoot day in this form; the settings file keeps its own numeric-date form.
Json toOffloadJson(const CardkeepShootDay& day);
std::optional<CardkeepShootDay> shootDayFromOffloadJson(const Json& json);

}  // namespace kestrune
