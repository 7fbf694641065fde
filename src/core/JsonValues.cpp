/*
 * Turns parsed JSON into typed values and back, and supplies the time stamps and UUID texts stored
 * in it. The readers test a value's type before fetching it, because the library's get throws on a
 * mismatch, and answer a misfit with an empty optional. Parsing follows the same rule: bad input
 * comes back as a discarded value.
 */
#include "core/JsonValues.h"

#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <limits>

namespace kestrune {

TimeStamp now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::optional<QUuid> uuidFromString(const QString& text) {
    static const QRegularExpression form(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    // Checked first because QUuid::fromString also takes braces, and answers malformed text with a
    // null id rather than an error.
    if (!form.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

QString uuidToString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid newUuid() { return QUuid::createUuid(); }

std::optional<std::int64_t> jsonInteger(const Json& value) {
    if (value.is_number_integer()) {
        // Unsigned values reach past the signed range: 9223372036854775808 would turn negative in
        // the cast, so it is refused.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Range and wholeness are tested before the cast, which is undefined for values that do
        // not fit: 50.0 gives 50, while 2.5 truncates to 2 and is refused.
        const double d = value.get<double>();
        // 2^63 is the first double past the int64 range.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> jsonNumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<QString> jsonString(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<bool> jsonBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<QStringList> jsonStringArray(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    QStringList out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& element : value) {
        // One element of another type refuses the whole list; an empty array gives an empty list,
        // not nothing.
        if (!element.is_string()) return std::nullopt;
        out.append(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    return out;
}

std::optional<QUuid> jsonUuid(const Json& value) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    return uuidFromString(*text);
}

Json toJsonArray(const QStringList& list) {
    Json out = Json::array();
    for (const auto& s : list) out.push_back(s.toStdString());
    return out;
}

Json parseJson(const QByteArray& bytes) {
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

}  // namespace kestrune
