#include "core/FileSizes.h"

#include <QDirIterator>
#include <QFileInfo>

namespace kestrune {

std::optional<std::int64_t> fileSize(const QString& path) {
    const QFileInfo info(path);  // follows symlinks
    if (!info.exists()) return std::nullopt;
    if (info.isDir()) return directorySize(path);
    return info.size();
}

std::optional<std::int64_t> directorySize(const QString& path) {
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable()) return std::nullopt;
    std::int64_t total = 0;
    // Without QDir::Hidden the iterator neither lists hidden entries nor descends into hidden folders.
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (!entry.exists() || entry.isDir()) continue;
        total += entry.size();
    }
    return total;
}

}  // namespace kestrune
