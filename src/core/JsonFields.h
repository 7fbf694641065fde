#pragma once

#include "core/JsonValues.h"

#include <QList>
#include <QMap>
#include <optional>
#include <utility>

// Field readers shared by the record decoders. A key that is missing or null counts as absent;
// a present key must decode, or the whole record fails.
namespace kestrune::jsonfields {

inline const Json* field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Errors of decoders that name the key at fault: `job: "id" is missing`, `job: "id" is not a UUID`.
inline QString missingFieldError(const char* record, const char* key) {
    return QStringLiteral("%1: \"%2\" is missing").arg(QLatin1String(record), QLatin1String(key));
}
inline QString wrongFieldTypeError(const char* record, const char* key, const char* expected) {
    return QStringLiteral("%1: \"%2\" is not %3").arg(QLatin1String(record), QLatin1String(key), QLatin1String(expected));
}

// A date of the settings files: seconds since 2001.
inline std::optional<TimeStamp> referenceDate(const Json& value) {
    const auto seconds = jsonNumber(value);
    if (!seconds) return std::nullopt;
    return fromReferenceDate(*seconds);
}

// A reader of an enum stored as its raw text: `rawEnum<cardkeepFileCategoryFromRaw>`.
template <auto fromRaw>
auto rawEnum(const Json& value) -> decltype(fromRaw(QString())) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    return fromRaw(*text);
}

inline std::optional<QMap<QString, QString>> stringMap(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    QMap<QString, QString> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto text = jsonString(it.value());
        if (!text) return std::nullopt;
        out.insert(QString::fromStdString(it.key()), *text);
    }
    return out;
}

template <typename Reader>
auto arrayOf(const Json& value, Reader reader) -> std::optional<QList<typename decltype(reader(value))::value_type>> {
    using T = typename decltype(reader(value))::value_type;
    if (!value.is_array()) return std::nullopt;
    QList<T> out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& element : value) {
        auto item = reader(element);
        if (!item) return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

template <typename Reader>
auto mapOf(const Json& value, Reader reader) -> std::optional<QMap<QString, typename decltype(reader(value))::value_type>> {
    using T = typename decltype(reader(value))::value_type;
    if (!value.is_object()) return std::nullopt;
    QMap<QString, T> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        auto item = reader(it.value());
        if (!item) return std::nullopt;
        out.insert(QString::fromStdString(it.key()), std::move(*item));
    }
    return out;
}

// Reads a required key into out; false when it is missing, null or does not decode.
template <typename T, typename Reader>
bool requiredField(const Json& object, const char* key, T& out, Reader reader) {
    const Json* value = field(object, key);
    if (!value) return false;
    auto decoded = reader(*value);
    if (!decoded) return false;
    out = std::move(*decoded);
    return true;
}

// Reads an optional key; missing or null leaves it absent. False only when a present value fails.
template <typename T, typename Reader>
bool optionalField(const Json& object, const char* key, std::optional<T>& out, Reader reader) {
    const Json* value = field(object, key);
    if (!value) {
        out.reset();
        return true;
    }
    auto decoded = reader(*value);
    if (!decoded) return false;
    out = std::move(*decoded);
    return true;
}

// Reads a key that keeps its current value when missing or null.
template <typename T, typename Reader>
bool fieldOrKeep(const Json& object, const char* key, T& out, Reader reader) {
    const Json* value = field(object, key);
    if (!value) return true;
    auto decoded = reader(*value);
    if (!decoded) return false;
    out = std::move(*decoded);
    return true;
}

inline std::string str(const QString& s) { return s.toStdString(); }

inline OrderedJson stringMapJson(const QMap<QString, QString>& map) {
    OrderedJson out = OrderedJson::object();
    for (auto it = map.begin(); it != map.end(); ++it) out[it.key().toStdString()] = it.value().toStdString();
    return out;
}

inline OrderedJson stringArrayJson(const QStringList& list) {
    OrderedJson out = OrderedJson::array();
    for (const auto& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace kestrune::jsonfields
