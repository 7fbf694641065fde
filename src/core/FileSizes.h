#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// Size of a regular file, or of a folder's visible contents at every depth; none when the path is
// missing or something else (a link is never followed, a FIFO or device has no size).
std::optional<std::int64_t> fileSize(const QString& path);

// Sum of the regular files below a folder, hidden entries (and everything in hidden folders) skipped.
// Links are not followed; unreadable entries are left out; a folder with more entries than
// FileSystem::kMaxWalkEntries counts only that many. None when the folder cannot be listed.
std::optional<std::int64_t> directorySize(const QString& path);

}  // namespace kestrune
