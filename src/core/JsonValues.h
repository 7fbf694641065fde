#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kestrune {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Times are held in memory as seconds since 1970 (double). Settings files store dates as seconds
// since 2001-01-01T00:00:00Z; records exchanged with peers use 1970.
using TimeStamp = double;
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

TimeStamp now();
inline double toReferenceDate(TimeStamp t) { return t - kSecondsFrom1970To2001; }
inline TimeStamp fromReferenceDate(double seconds) { return seconds + kSecondsFrom1970To2001; }

// UUIDs: read from the 36-character form in either letter case (no braces), written upper-case.
std::optional<QUuid> uuidFromString(const QString& text);
QString uuidToString(const QUuid& id);
QUuid newUuid();

// Lenient readers of JSON values. Each returns nothing when the value has another type.
// An integer accepts a number that is exactly an integer (50.0) and rejects 2.5 or out-of-range.
std::optional<std::int64_t> jsonInteger(const Json& value);
std::optional<double> jsonNumber(const Json& value);
std::optional<QString> jsonString(const Json& value);
std::optional<bool> jsonBool(const Json& value);
std::optional<QStringList> jsonStringArray(const Json& value);
std::optional<QUuid> jsonUuid(const Json& value);

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }
Json toJsonArray(const QStringList& list);

// Parses without exceptions; a discarded value (is_discarded()) on malformed input.
Json parseJson(const QByteArray& bytes);

}  // namespace kestrune
