#include "core/FileSizes.h"

#include "platform/FileSystem.h"

namespace kestrune {

std::optional<std::int64_t> fileSize(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    if (status.kind == FileKind::directory) return directorySize(path);
    if (status.kind == FileKind::regular) return status.size;
    return std::nullopt;
}

std::optional<std::int64_t> directorySize(const QString& path) {
    std::int64_t total = 0;
    const bool listed = FileSystem::walk(path, [&](const WalkEntry& entry) {
        if (entry.kind == FileKind::regular) total += entry.size;
        return true;
    });
    // Cut short by the entry cap: the sum so far. Not listable at all: none.
    if (!listed && FileSystem::status(path).kind != FileKind::directory) return std::nullopt;
    return total;
}

}  // namespace kestrune
