#pragma once

#include "core/ProjectInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// The rules by which the application state builds and searches its project lists. Pure: works on
// the lists it is given and touches the disk only where a rule says so.
class ProjectLists {
public:
    static constexpr int kFolderProjectLimit = 100;
    static constexpr int kSpotlightLimit = 5;

    // The known record of an editor's project file, or a new one (stored nowhere) for its project's
    // own folder as the placement reads it under the configured roots (reads the disk only then).
    static ProjectInfo findOrCreateNLEProject(const QString& nleFilePath, const QStringList& roots,
                                              const QList<ProjectInfo>& recentProjects,
                                              const QList<ProjectInfo>& allFolderProjects,
                                              const QList<ProjectInfo>& nleActiveProjects,
                                              const QStringList& watched = {});

    // The projects the editors report as open: Premiere Pro's first, at most one each. A path is
    // given only while its heartbeat is fresh.
    static QList<ProjectInfo> activeList(const std::optional<QString>& premierePath,
                                         const std::optional<QString>& resolvePath,
                                         const QList<ProjectInfo>& allFolderProjects,
                                         const QList<ProjectInfo>& recentProjects);

    // Whether a project lies under one of the roots, comparing whole path components; a Resolve
    // project counts when its root and a configured root hold one another.
    static bool isInConfiguredRoots(const ProjectInfo& project, const QStringList& roots);

    // Newest first; equal dates keep their order.
    static void sortNewestFirst(QList<ProjectInfo>& projects);

    // A project record for a folder: named after it, rooted at its parent, dated now.
    static ProjectInfo folderProject(const QString& folder);

    static QString parentPath(const QString& path);
};

}  // namespace kestrune
