/*
 * Narrows the shared recent-projects search to one kind of project file, keeping no state of its
 * own.
 */
#pragma once

#include "projects/RecentProjectsReader.h"

namespace kestrune {

// Recently used Premiere Pro projects (".prproj"), auto-save copies left out.
class PremiereRecentProjectsReader {
public:
    // Both queries take the kind from here, so they agree on which files count and which folder is
    // skipped.
    static RecentProjectKind kind() { return {QStringLiteral("prproj"), {QStringLiteral("Auto-Save")}}; }

    static QSet<QString> getRecentProjectPaths(const QStringList& roots = {}) {
        return RecentProjectsReader::recentProjectPaths(kind(), roots);
    }
    static QList<ProjectInfo> getRecentProjects(int limit, const QStringList& roots = {},
                                                const QStringList& watched = {}) {
        return RecentProjectsReader::recentProjects(kind(), roots, limit, watched);
    }
};

}  // namespace kestrune
