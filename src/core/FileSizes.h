#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// Size of a file, or of a folder's visible contents at every depth; none when the path is missing.
std::optional<std::int64_t> fileSize(const QString& path);

// Sum of the regular files below a folder, hidden entries (and everything in hidden folders) skipped.
// Unreadable entries are left out of the total; none when the folder cannot be listed.
std::optional<std::int64_t> directorySize(const QString& path);

}  // namespace kestrune
