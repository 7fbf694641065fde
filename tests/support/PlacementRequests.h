#pragma once

#include "projects/FolderRoles.h"
#include "projects/PathResolver.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune::test {

// A download of `type` into `project`, with the mood and category a classifier would give it, so
// that music and sound effects land in a subfolder as they do for a user.
inline PlacementRequest placementRequest(const ProjectInfo& project, AssetType type) {
    PlacementRequest request;
    request.project = project;
    request.assetType = type;
    request.mood = "Happy";
    request.sfxCategory = "Whoosh";
    return request;
}

// The queue line for `folder` as the user finds it in the file manager: the project's name, its own
// folder's name unless that folder is named like the project's file, then the folders below it.
inline QString lineAsFound(const ProjectInfo& project, const QString& own, const QString& folder) {
    QStringList names{project.name};
    const QString ownName = QFileInfo(own).fileName();
    if (folder_roles::projectName(ownName) != folder_roles::projectName(QFileInfo(project.projectPath).fileName()))
        names.append(ownName);
    if (QDir::cleanPath(folder) != QDir::cleanPath(own))
        names += QDir(own).relativeFilePath(folder).split('/', Qt::SkipEmptyParts);
    return names.join(PathResolver::kPreviewSeparator);
}

}  // namespace kestrune::test
