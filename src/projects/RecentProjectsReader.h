#pragma once

#include "core/ProjectInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrune {

// Which project files one editor's reader looks for.
struct RecentProjectKind {
    QString extension;         // lower-case, without the dot
    QStringList droppedWords;  // a path containing one of these (case-sensitive) is left out
};

// Project files used in the last 90 days: the desktop's recent-files list plus project files under
// the given roots modified in that window. Blocking (reads a file, walks folders): call it off the
// main thread. Holds no state and caches nothing.
class RecentProjectsReader {
public:
    static constexpr int kWindowDays = 90;

    static QSet<QString> recentProjectPaths(const RecentProjectKind& kind, const QStringList& roots);
    // Records of those paths whose files still exist, newest first, at most `limit`; the folders
    // the program watches are never taken for a projects folder.
    static QList<ProjectInfo> recentProjects(const RecentProjectKind& kind, const QStringList& roots, int limit,
                                             const QStringList& watched = {});
};

}  // namespace kestrune
