#include "app/ProjectLists.h"

#include "core/JsonValues.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"

#include "projects/ProjectFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrune {

namespace {

QString lastComponent(const QString& path) {
    if (path == QLatin1String("/")) return path;
    return path.mid(path.lastIndexOf('/') + 1);
}

const ProjectInfo* firstWithPath(const QList<ProjectInfo>& projects, const QString& path) {
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const ProjectInfo& p) { return p.projectPath == path; });
    return found == projects.end() ? nullptr : &*found;
}

bool holdsId(const QList<ProjectInfo>& projects, const QUuid& id) {
    return std::any_of(projects.begin(), projects.end(), [&](const ProjectInfo& p) { return p.id == id; });
}

}  // namespace

QString ProjectLists::parentPath(const QString& path) { return PathChecks::parentOf(path); }

ProjectInfo ProjectLists::folderProject(const QString& folder) {
    return {newUuid(), lastComponent(folder), parentPath(folder), folder, now()};
}

ProjectInfo ProjectLists::findOrCreateNLEProject(const QString& nleFilePath, const QStringList& roots,
                                                 const QList<ProjectInfo>& recentProjects,
                                                 const QList<ProjectInfo>& allFolderProjects,
                                                 const QList<ProjectInfo>& nleActiveProjects,
                                                 const QStringList& watched) {
    if (const ProjectInfo* known = firstWithPath(recentProjects, nleFilePath)) return *known;
    const QString home = QDir::homePath();
    const auto found = ProjectFolders::ownFolderOf(nleFilePath, roots, home, std::make_shared<DiskFolderSource>(), watched);
    // A project file loose in the home folder or "Downloads" stays a file: the folder holding it
    // is no project, and the placement refuses the file with the reason. It has no projects folder.
    if (!found && found.error().kind == ProjectFoldersError::Kind::noFolderOfItsOwn)
        return {newUuid(), QFileInfo(nleFilePath).completeBaseName(), QString(), nleFilePath, now()};
    const QString own = found ? *found : parentPath(QDir::cleanPath(nleFilePath));
    if (const ProjectInfo* folder = firstWithPath(allFolderProjects, own)) return *folder;
    if (const ProjectInfo* active = firstWithPath(nleActiveProjects, own)) return *active;
    // A project folder holding the project's folder, or held by it; another project file there
    // (its older version's) is another file, and the editor's jobs go to the one reported.
    for (const ProjectInfo& p : recentProjects) {
        if (nleTypeFromProjectPath(p.projectPath)) continue;
        if (own.startsWith(p.projectPath + '/') || p.projectPath.startsWith(own + '/')) return p;
    }
    ProjectInfo made = folderProject(own);
    // Above a project's folder in the home folder, a user folder or a disk's holder lies no
    // projects folder: the project has none, and still files into its own folder.
    if (!ProjectFolders::mayBeProjectsFolder(made.rootPath, home, watched)) made.rootPath.clear();
    return made;
}

QList<ProjectInfo> ProjectLists::activeList(const std::optional<QString>& premierePath,
                                            const std::optional<QString>& resolvePath,
                                            const QList<ProjectInfo>& allFolderProjects,
                                            const QList<ProjectInfo>& recentProjects) {
    QList<ProjectInfo> list;
    if (premierePath) {
        const QString folder = parentPath(*premierePath);
        if (const ProjectInfo* p = firstWithPath(allFolderProjects, folder)) list.append(*p);
        else if (const ProjectInfo* r = firstWithPath(recentProjects, *premierePath)) list.append(*r);
        else list.append(folderProject(folder));
    }
    if (resolvePath) {
        const QString folder = parentPath(*resolvePath);
        const ProjectInfo* p = firstWithPath(allFolderProjects, folder);
        const ProjectInfo* r = firstWithPath(recentProjects, *resolvePath);
        if (p && !holdsId(list, p->id)) list.append(*p);
        else if (r && !holdsId(list, r->id)) list.append(*r);
        else if (!firstWithPath(list, folder)) list.append(folderProject(folder));
    }
    return list;
}

bool ProjectLists::isInConfiguredRoots(const ProjectInfo& project, const QStringList& roots) {
    const bool isResolve = project.projectPath.startsWith(QLatin1String(kResolveProjectPrefix));
    return std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
        if (isResolve) return PathChecks::isUnder(project.rootPath, root) || PathChecks::isUnder(root, project.rootPath);
        return PathChecks::isUnder(project.projectPath, root);
    });
}

void ProjectLists::sortNewestFirst(QList<ProjectInfo>& projects) {
    std::stable_sort(projects.begin(), projects.end(),
                     [](const ProjectInfo& a, const ProjectInfo& b) { return a.lastModified > b.lastModified; });
}

}  // namespace kestrune
