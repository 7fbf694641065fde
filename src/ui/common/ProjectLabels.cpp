#include "ui/common/ProjectLabels.h"

#include "core/PathChecks.h"
#include "core/NLEType.h"
#include "projects/FolderRoles.h"
#include "projects/PathResolver.h"
#include "ui/common/Text.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace kestrune {

namespace {

// The folder that tells a project from others of its name: the one holding its file, or holding
// its folder; a Resolve project's folder stands for it. Empty where it has none.
QString folderOf(const ProjectInfo& project) {
    if (project.projectPath.startsWith(QLatin1String(kResolveProjectPrefix)))
        return QDir::isAbsolutePath(project.rootPath) ? QDir::cleanPath(project.rootPath) : QString();
    return QDir::isAbsolutePath(project.projectPath) ? PathChecks::parentOf(QDir::cleanPath(project.projectPath)) : QString();
}

// The last `count` folders of a path; all of it, from "/", when it has fewer.
QString lastFolders(const QString& folder, qsizetype count) {
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    if (count > parts.size()) return QLatin1Char('/') + parts.join(u'/');
    return parts.mid(parts.size() - count).join(u'/');
}

// Names that read alike: the same once case and the blanks around them are set aside.
QString readAs(const QString& name) { return name.trimmed().toCaseFolded(); }

// As few of the folders' last names as tell each folder from the others.
QHash<QString, QString> shortestApart(const QStringList& folders) {
    qsizetype deepest = 0;
    for (const QString& folder : folders) deepest = std::max(deepest, folder.split(u'/', Qt::SkipEmptyParts).size());
    QHash<QString, QString> shown;
    for (qsizetype count = 1; count <= deepest + 1; ++count) {
        shown.clear();
        QSet<QString> seen;  // read without the "/" that marks a whole path: "/Jobs" reads as "Jobs"
        for (const QString& folder : folders) {
            const QString tail = lastFolders(folder, count);
            shown.insert(folder, tail);
            seen.insert(tail.startsWith(u'/') ? tail.mid(1) : tail);
        }
        if (seen.size() == folders.size()) break;
    }
    return shown;
}

// The labels that tell the projects at `members` apart, all of one name. `placeOf` gives the
// folder each is told by.
QHash<qsizetype, QString> labelsApart(const QList<ProjectInfo>& projects, const QList<qsizetype>& members,
                                      const std::function<QString(qsizetype)>& placeOf) {
    QStringList folders;
    for (const qsizetype i : members) {
        const QString folder = placeOf(i);
        if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
    }
    const QHash<QString, QString> shown = shortestApart(folders);
    QHash<qsizetype, QString> labels;
    for (const qsizetype i : members) {
        const ProjectInfo& project = projects[i];
        const QString folder = placeOf(i);
        QString where = folder.isEmpty() ? uiText(QStringLiteral("DaVinci Resolve")) : shown.value(folder);
        // Two projects in one folder (a file of each editor): their files tell them apart.
        const bool sharesFolder = std::any_of(members.cbegin(), members.cend(), [&](qsizetype other) {
            return projects[other].projectPath != project.projectPath && placeOf(other) == folder;
        });
        if (sharesFolder) {
            const QString file = project.projectPath.mid(project.projectPath.lastIndexOf(u'/') + 1);
            where = folders.size() < 2 || folder.isEmpty() ? file : where + QLatin1Char('/') + file;
        }
        labels.insert(i, uiFormat(QStringLiteral("project.label_in_folder %@ %@"), {project.name, where}));
    }
    return labels;
}

bool isFolderProject(const ProjectInfo& project) { return !nleTypeFromProjectPath(project.projectPath); }

// Whether the folders from `own` up to `job` (not `job` itself) are all parts of the job named
// `name`: none is named with that name, as a job of its own would be ("Gala 2025", "Spot_Edit").
// An edit folder in a language the program does not read ("Montaggio"), a dated version: the job's.
bool onlyPartsOf(const QString& job, const QString& own, const QString& name) {
    const QString wanted = folder_roles::projectName(name);
    for (QString folder = own; folder != job && PathChecks::isUnder(folder, job); folder = PathChecks::parentOf(folder))
        if (wanted.isEmpty() || folder_roles::projectName(QDir(folder).dirName()).contains(wanted)) return false;
    return true;
}

}  // namespace

OwnFolderOf ownFoldersOf(const PathResolver& resolver) {
    return [&resolver](const ProjectInfo& project) -> std::optional<QString> {
        const auto own = resolver.mainFolder(project);
        return own ? std::optional<QString>(QDir::cleanPath(*own)) : std::nullopt;
    };
}

QStringList projectLabels(const QList<ProjectInfo>& projects, const OwnFolderOf& ownFolderOf) {
    QStringList labels;
    QHash<QString, QList<qsizetype>> alike;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        labels.append(projects[i].name);
        alike[readAs(projects[i].name)].append(i);
    }
    for (const QList<qsizetype>& group : std::as_const(alike)) {
        if (group.size() < 2) continue;
        // A project file and the folder that is its own folder are one project; asked only of a
        // file lying in a folder project of its name.
        QHash<qsizetype, std::optional<QString>> owns;
        const auto ownOf = [&](qsizetype i) {
            if (!owns.contains(i)) owns.insert(i, ownFolderOf(projects[i]));
            return owns.value(i);
        };
        // Its own folder is the folder project, or lies in it below folders that are only the job's
        // (the editor's, or an edit folder in a language the program does not read).
        const auto same = [&](qsizetype a, qsizetype b) {
            if (projects[a].projectPath == projects[b].projectPath) return true;
            if (!ownFolderOf || isFolderProject(projects[a]) == isFolderProject(projects[b])) return false;
            const ProjectInfo& folder = isFolderProject(projects[a]) ? projects[a] : projects[b];
            const qsizetype file = isFolderProject(projects[a]) ? b : a;
            const QString kept = QDir::cleanPath(folder.projectPath);
            const auto own = PathChecks::isUnder(folderOf(projects[file]), kept) ? ownOf(file) : std::nullopt;
            return own && PathChecks::isUnder(*own, kept) && onlyPartsOf(kept, *own, projects[file].name);
        };
        // A file that is one project with a folder project is told apart as that folder is: the
        // editor's folder holding the file tells the user nothing.
        QHash<qsizetype, QString> places;
        for (const qsizetype i : group) {
            places.insert(i, folderOf(projects[i]));
            if (isFolderProject(projects[i])) continue;
            for (const qsizetype j : group)
                if (isFolderProject(projects[j]) && projects[j].projectPath != projects[i].projectPath && same(i, j)) {
                    places.insert(i, folderOf(projects[j]));
                    break;
                }
        }
        const auto placeOf = [&](qsizetype i) { return places.value(i); };
        // Each is told only from the projects it is not.
        for (const qsizetype i : group) {
            QList<qsizetype> among{i};
            for (const qsizetype j : group)
                if (j != i && !same(i, j)) among.append(j);
            if (among.size() > 1) labels[i] = labelsApart(projects, among, placeOf).value(i);
        }
    }
    return labels;
}

QString projectLabel(const ProjectInfo& project, const QList<ProjectInfo>& offered, const OwnFolderOf& ownFolderOf) {
    QList<ProjectInfo> among{project};
    for (const ProjectInfo& other : offered)
        if (other.projectPath != project.projectPath) among.append(other);
    return projectLabels(among, ownFolderOf).first();
}

}  // namespace kestrune
