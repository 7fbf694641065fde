#pragma once

#include "core/ProjectInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune {

// What each project is called where several are offered to choose from (the project menus, the
// project list, the folder syncs' groups): its name, and where two of them would read alike, the
// folders that tell it from the others of that name ("Corto — v1", "Corto — v2"), as few as do.
// One label for each project, in their order.
QStringList projectLabels(const QList<ProjectInfo>& projects);

// The label of one project among those offered with it (it may be one of them or not).
QString projectLabel(const ProjectInfo& project, const QList<ProjectInfo>& offered);

}  // namespace kestrune
