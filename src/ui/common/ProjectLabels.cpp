#include "ui/common/ProjectLabels.h"

#include "core/PathChecks.h"
#include "core/NLEType.h"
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

}  // namespace

QStringList projectLabels(const QList<ProjectInfo>& projects) {
    QStringList labels;
    QHash<QString, QList<qsizetype>> alike;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        labels.append(projects[i].name);
        alike[readAs(projects[i].name)].append(i);
    }
    for (const QList<qsizetype>& group : std::as_const(alike)) {
        QSet<QString> paths;
        QStringList folders;
        for (const qsizetype i : group) {
            paths.insert(projects[i].projectPath);
            const QString folder = folderOf(projects[i]);
            if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
        }
        if (paths.size() < 2) continue;  // one project listed twice: nothing tells it apart
        const QHash<QString, QString> shown = shortestApart(folders);
        for (const qsizetype i : group) {
            const ProjectInfo& project = projects[i];
            const QString folder = folderOf(project);
            QString where = folder.isEmpty() ? uiText(QStringLiteral("DaVinci Resolve")) : shown.value(folder);
            // Two projects in one folder (a file of each editor): their files tell them apart.
            const bool sharesFolder = std::any_of(group.cbegin(), group.cend(), [&](qsizetype other) {
                return projects[other].projectPath != project.projectPath && folderOf(projects[other]) == folder;
            });
            if (sharesFolder) {
                const QString file = project.projectPath.mid(project.projectPath.lastIndexOf(u'/') + 1);
                where = folders.size() < 2 || folder.isEmpty() ? file : where + QLatin1Char('/') + file;
            }
            labels[i] = uiFormat(QStringLiteral("project.label_in_folder %@ %@"), {project.name, where});
        }
    }
    return labels;
}

QString projectLabel(const ProjectInfo& project, const QList<ProjectInfo>& offered) {
    QList<ProjectInfo> among{project};
    for (const ProjectInfo& other : offered)
        if (other.projectPath != project.projectPath) among.append(other);
    return projectLabels(among).first();
}

}  // namespace kestrune
