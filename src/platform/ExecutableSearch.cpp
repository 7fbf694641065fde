/*
 * Looks through fixed paths in the order given before falling back to a PATH search.
 */
#include "platform/ExecutableSearch.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace kestrune {

std::optional<QString> ExecutableSearch::firstExecutable(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // Folders often carry the execute bit too, so isFile() is needed to pass them over.
        if (info.isFile() && info.isExecutable()) return candidate;
    }
    return std::nullopt;
}

QString ExecutableSearch::find(const QString& name, const QStringList& candidates) {
    if (auto found = firstExecutable(candidates)) return *found;
    return QStandardPaths::findExecutable(name);
}

}  // namespace kestrune
