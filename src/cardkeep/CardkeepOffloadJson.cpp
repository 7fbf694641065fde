/*
 * Writes and reads the dates and shoot days of the offload files. Optional fields are left out
 * when empty, and reading gives either a complete value or nothing, so callers never see a
 * half-filled shoot day.
 */
#include "cardkeep/CardkeepOffloadJson.h"

#include "core/JsonFields.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace kestrune {

using namespace jsonfields;

std::string isoDateText(TimeStamp time) {
    // Floor rather than a plain cast, which rounds toward zero: -0.5 must become -1, the second it
    // lies in, and not 0.
    const auto seconds = static_cast<qint64>(std::floor(time));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toStdString();
}

std::optional<TimeStamp> isoDateFromJson(const Json& value) {
    // Checks the shape only: "2024-13-01T00:00:00Z" fits the pattern and is refused below, as
    // there is no month 13.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const auto text = jsonString(value);
    if (!text || !form.match(*text).hasMatch()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text->chopped(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!parsed.isValid()) return std::nullopt;
    parsed.setTimeSpec(Qt::UTC);
    return static_cast<TimeStamp>(parsed.toSecsSinceEpoch());
}

Json toOffloadJson(const CardkeepShootDay& day) {
    Json out = Json::object();
    out["id"] = str(uuidToString(day.id));
    out["dayNumber"] = day.dayNumber;
    if (day.date) out["date"] = isoDateText(*day.date);
    if (day.label) out["label"] = str(*day.label);
    return out;
}

std::optional<CardkeepShootDay> shootDayFromOffloadJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CardkeepShootDay d;
    const bool ok = requiredField(json, "id", d.id, jsonUuid) && requiredField(json, "dayNumber", d.dayNumber, jsonInteger) &&
                    optionalField(json, "date", d.date, isoDateFromJson) && optionalField(json, "label", d.label, jsonString);
    if (!ok) return std::nullopt;
    return d;
}

}  // namespace kestrune
