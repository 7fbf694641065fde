/*
 * Finds a project again after folders above it were renamed, by comparing device and inode
 * numbers. The remembering calls walk upwards from a path and store what each folder is; follow()
 * later walks that trail down again and returns old and new paths as a Moved, whose rebased()
 * translates paths below them. Trails are shared between threads under m_mutex, which is held for
 * the map alone and not while the disk is read.
 */
#include "app/ProjectTrail.h"

#include "core/PathChecks.h"
#include "platform/FileSystem.h"

#include <QDir>

namespace kestrune {

namespace {

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace

QString ProjectTrail::Moved::rebased(const QString& path) const {
    // The nearest folder comes first, so the deepest match wins. With /h/a/p now at /h/b/q,
    // /h/a/p/x becomes /h/b/q/x; matching /h/a first would have kept the old name p.
    for (const auto& [before, now] : folders)
        if (PathChecks::isUnder(path, before)) return now + path.mid(before.size());
    return path;
}

void ProjectTrail::remember(const QString& path, const QString& home) {
    rememberFrom(path, PathChecks::parentOf(path), home, false);
}

void ProjectTrail::rememberFolder(const QString& folder, const QString& home) {
    rememberFrom(folder, folder, home, true);
}

void ProjectTrail::rememberFrom(const QString& path, const QString& first, const QString& home, bool withBound) {
    // A missing path leaves the trail stored earlier untouched, which is the one follow() needs
    // once the project has gone from its place.
    if (!QDir::isAbsolutePath(path) || FileSystem::status(path).kind == FileKind::missing) return;
    QList<Folder> trail;
    QString folder = first;
    // Stops at the first folder that is the home folder or holds it: with home /home/u, the file
    // /home/u/a/b/x gives /home/u/a/b, then /home/u/a.
    for (; folder != u"/" && !PathChecks::isUnder(home, folder); folder = PathChecks::parentOf(folder)) {
        const FileStatus status = FileSystem::status(folder);
        if (status.kind == FileKind::missing) break;
        trail.append({folder, status.device, status.inode});
    }
    // The home folder (or "/") is where a folder renamed right below it is looked for.
    if (withBound && folder != first && (folder == u"/" || PathChecks::isUnder(home, folder))) {
        const FileStatus status = FileSystem::status(folder);
        if (status.kind != FileKind::missing) trail.append({folder, status.device, status.inode});
    }
    const std::lock_guard lock(m_mutex);
    m_trails.insert(path, trail);
}

std::optional<ProjectTrail::Moved> ProjectTrail::follow(const QString& path) const {
    QList<Folder> trail;
    {
        const std::lock_guard lock(m_mutex);
        trail = m_trails.value(path);
    }
    const auto isThe = [](const FileStatus& status, const Folder& folder) {
        return status.kind != FileKind::missing && status.device == folder.device && status.inode == folder.inode;
    };
    // The nearest folder still in its place; the ones below it were renamed (or the project's own
    // file or folder was, when it is the one holding it).
    qsizetype inPlace = 0;
    while (inPlace < trail.size() && !isThe(FileSystem::status(trail[inPlace].path), trail[inPlace])) ++inPlace;
    // At 0 the nearest folder has not moved, or the trail is empty because the path was not
    // remembered. At the end of the trail no known folder is left to search from.
    if (inPlace == 0 || inPlace == trail.size()) return std::nullopt;

    Moved moved;
    QString current = trail[inPlace].path;
    for (qsizetype level = inPlace - 1; level >= 0; --level) {
        const Folder& wanted = trail[level];
        QString found;
        // Trying the old name first spares listing the directory when only a folder further up was
        // renamed.
        const QString kept = current + u'/' + nameOf(wanted.path);
        if (isThe(FileSystem::status(kept), wanted)) {
            found = kept;
        } else {
            const QStringList names =
                QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                const QString candidate = current + u'/' + name;
                if (isThe(FileSystem::status(candidate), wanted)) {
                    found = candidate;
                    break;
                }
            }
        }
        if (found.isEmpty()) return std::nullopt;  // moved elsewhere, or gone
        // Prepending on the way down leaves the nearest folder first, the order rebased() relies
        // on.
        moved.folders.prepend({wanted.path, found});
        current = found;
    }
    // Finding the folders is not enough: the project itself must exist at its translated path.
    if (FileSystem::status(moved.rebased(path)).kind == FileKind::missing) return std::nullopt;
    return moved;
}

void ProjectTrail::keepOnly(const QSet<QString>& paths) {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_trails.begin(); it != m_trails.end();) {
        if (paths.contains(it.key())) ++it;
        else it = m_trails.erase(it);
    }
}

}  // namespace kestrune
