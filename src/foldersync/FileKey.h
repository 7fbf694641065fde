#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// What a file's key is made of: its size and modification time, as one look at it saw them.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The size and modification time of the file at `path` (links followed); none when it cannot be read.
std::optional<FileStamp> statFile(const QString& path);

// The identity of a file from its metadata only: SHA-256 hex of "name_size_mtime", the mtime in
// seconds as the shortest decimal that reads back to the same double, never with an exponent,
// with ".0" when whole.
QString fileKey(const QString& path, const FileStamp& stamp);
// The same from a fresh stat; the path itself when the file cannot be read.
QString fileKey(const QString& path);

// The decimal form used in keys: 5.25 -> "5.25", 7 -> "7.0", 1.7e9 -> "1700000000.0".
QString keyDecimal(double value);

}  // namespace kestrune
