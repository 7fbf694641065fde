#pragma once

#include "core/JsonValues.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <functional>

namespace kestrune {

// One editor project: a Premiere file, a Resolve ".drp" or pseudo path, or a project folder.
struct ProjectInfo {
    QUuid id;  // fresh for every record, even of the same project
    QString name;
    QString rootPath;
    QString projectPath;
    TimeStamp lastModified = 0;  // seconds since 1970

    // All five fields; a project whose name or time changed no longer matches an earlier selection.
    friend bool operator==(const ProjectInfo& a, const ProjectInfo& b) {
        return a.id == b.id && a.name == b.name && a.rootPath == b.rootPath && a.projectPath == b.projectPath &&
               a.lastModified == b.lastModified;
    }
    friend bool operator!=(const ProjectInfo& a, const ProjectInfo& b) { return !(a == b); }
};

// The hash uses the id alone, so equal records hash alike.
inline size_t qHash(const ProjectInfo& project, size_t seed = 0) noexcept { return qHash(project.id, seed); }

}  // namespace kestrune

template <>
struct std::hash<kestrune::ProjectInfo> {
    size_t operator()(const kestrune::ProjectInfo& project) const noexcept { return qHash(project.id); }
};
