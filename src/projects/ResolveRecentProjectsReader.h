#pragma once

#include "projects/RecentProjectsReader.h"

namespace kestrune {

// Recently used DaVinci Resolve project exports (".drp"), auto-save and backup copies left out.
class ResolveRecentProjectsReader {
public:
    static RecentProjectKind kind() {
        return {QStringLiteral("drp"), {QStringLiteral("Auto-Save"), QStringLiteral("Backup")}};
    }

    static QSet<QString> getRecentProjectPaths(const QStringList& roots = {}) {
        return RecentProjectsReader::recentProjectPaths(kind(), roots);
    }
    static QList<ProjectInfo> getRecentProjects(int limit, const QStringList& roots = {},
                                                const QStringList& watched = {}) {
        return RecentProjectsReader::recentProjects(kind(), roots, limit, watched);
    }
};

}  // namespace kestrune
