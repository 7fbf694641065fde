#pragma once

#include "core/ProjectInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

class PathResolver;

// A project's own folder, as the placement reads it; none where it cannot be read.
using OwnFolderOf = std::function<std::optional<QString>(const ProjectInfo&)>;
// Asks the resolver (reads the disk).
OwnFolderOf ownFoldersOf(const PathResolver& resolver);

// What each project is called where several are offered to choose from (the project menus, the
// project list, the folder syncs' groups): its name, and where two different projects would read
// alike, the folders that tell it from the others of that name ("Corto — v1", "Corto — v2"), as
// few as do. One project offered twice is not told from itself: the same path, or, given
// `ownFolderOf`, a project file (or Resolve project) and the project folder that is its own folder
// (the editor's report and the folder listed beside it). One label for each project, in their order.
QStringList projectLabels(const QList<ProjectInfo>& projects, const OwnFolderOf& ownFolderOf = {});

// The label of one project among those offered with it (it may be one of them or not).
QString projectLabel(const ProjectInfo& project, const QList<ProjectInfo>& offered, const OwnFolderOf& ownFolderOf = {});

}  // namespace kestrune
