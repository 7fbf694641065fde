#pragma once

#include "core/JsonValues.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace kestrune {

// One JSON bookkeeping file. Writes are atomic; a file that exists but cannot be read or decoded
// is kept aside before the first write replaces it, and when that fails nothing is written. The
// file lies in the program's own folder, which a write makes again when it is gone.
// Not thread-safe: each store belongs to one thread.
class JsonFileStore {
public:
    explicit JsonFileStore(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // The parsed file. Nothing when there is no file, or when it cannot be read or parsed (the
    // file is then kept aside at the next write).
    std::optional<Json> read();

    // A JSON array whose every element `reader` decodes (into an optional or a Result). Nothing
    // when there is no file, or when it is no such array (then kept aside at the next write).
    template <typename Reader>
    auto readArray(Reader reader) -> std::optional<QList<std::remove_cvref_t<decltype(*reader(std::declval<const Json&>()))>>> {
        using T = std::remove_cvref_t<decltype(*reader(std::declval<const Json&>()))>;
        const auto json = read();
        if (!json) return std::nullopt;
        if (!json->is_array()) return undecodable<QList<T>>();
        QList<T> out;
        out.reserve(static_cast<qsizetype>(json->size()));
        for (const Json& element : *json) {
            auto item = reader(element);
            if (!item) return undecodable<QList<T>>();
            out.append(std::move(*item));
        }
        return out;
    }

    // A list whose entries are each the user's (approved downloads): every element of the array
    // that `reader` decodes. An element it refuses costs that element only; of a file cut short,
    // or one that is no such array, the elements written whole are read. `damaged` says whether
    // anything could not be read (the file is then to be kept aside: keepAside()).
    template <typename Reader>
    auto readEach(Reader reader, bool& damaged) -> QList<std::remove_cvref_t<decltype(*reader(std::declval<const Json&>()))>> {
        using T = std::remove_cvref_t<decltype(*reader(std::declval<const Json&>()))>;
        damaged = false;
        QList<T> out;
        const auto bytes = readBytes();
        if (!bytes) return out;
        const Json json = parseJson(*bytes);
        const bool whole = json.is_array();
        damaged = !whole;
        for (const Json& element : whole ? json : wholeElementsOf(*bytes)) {
            auto item = reader(element);
            if (item) out.append(std::move(*item));
            else damaged = true;
        }
        return out;
    }

    // The content read was of no use: keep the file aside before the next write.
    void markUnreadable() { m_keepAside = true; }
    // Keeps the file aside now (as "<name>.unreadable-<stamp>"): its new path, or nothing.
    std::optional<QString> keepAside();

    // Writes the bytes (after keeping an unreadable file aside). False when nothing was written.
    bool write(const QByteArray& bytes);
    bool write(const OrderedJson& json, int indent = -1) {
        return write(QByteArray::fromStdString(json.dump(indent)));
    }

private:
    // The file's bytes; nothing when there is none (or it cannot be read: then kept aside later).
    std::optional<QByteArray> readBytes();
    // The elements of a JSON array that stand whole in `bytes`, though the array is cut short or
    // damaged after them.
    static Json wholeElementsOf(const QByteArray& bytes);

    template <typename T>
    std::optional<T> undecodable() {
        markUnreadable();
        return std::nullopt;
    }

    QString m_path;
    bool m_keepAside = false;
};

// The records as a JSON array, each written with its toJson.
template <typename List>
OrderedJson toJsonArrayOf(const List& records) {
    OrderedJson out = OrderedJson::array();
    for (const auto& record : records) out.push_back(toJson(record));
    return out;
}

}  // namespace kestrune
