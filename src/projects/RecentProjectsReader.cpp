/*
 * Turns file search hits into a set of project paths, then into dated records sorted newest first.
 * The path step trims each hit, drops empty ones and those containing an excluded word, and merges
 * duplicates through the set. The record step skips files that are gone, guesses each project's
 * root through one shared folder source, and cuts the list to the limit only after sorting, so the
 * newest survive.
 */
#include "projects/RecentProjectsReader.h"

#include "platform/FileSearch.h"
#include "projects/ProjectFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace kestrune {

namespace {

TimeStamp modificationTimeOrNow(const QString& path) {
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return now();
    // Nanoseconds are kept as a fraction (12 s and 500000000 ns give 12.5), so files saved within
    // the same second still sort by time.
    return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

}  // namespace

QSet<QString> RecentProjectsReader::recentProjectPaths(const RecentProjectKind& kind, const QStringList& roots) {
    RecentFileQuery query;
    query.extensions = {kind.extension};
    // Local midnight 90 days back, so the first day of the window counts in full whatever the time
    // is now.
    query.usedSince = QDateTime(QDate::currentDate().addDays(-kWindowDays), QTime(0, 0));
    query.roots = roots;
    QSet<QString> paths;
    for (const QString& found : FileSearch::recentlyUsedFiles(query)) {
        const QString path = found.trimmed();
        if (path.isEmpty()) continue;
        const bool dropped = std::any_of(kind.droppedWords.begin(), kind.droppedWords.end(),
                                         [&](const QString& word) { return path.contains(word); });
        if (!dropped) paths.insert(path);
    }
    return paths;
}

QList<ProjectInfo> RecentProjectsReader::recentProjects(const RecentProjectKind& kind, const QStringList& roots,
                                                        int limit, const QStringList& watched) {
    QList<ProjectInfo> records;
    const auto disk = std::make_shared<DiskFolderSource>();
    for (const QString& path : recentProjectPaths(kind, roots)) {
        if (!QFileInfo::exists(path)) continue;
        // The root guessed from its place, as every reader of the project guesses it.
        records.append({newUuid(), QFileInfo(path).completeBaseName(),
                        ProjectFolders::rootForProjectFile(path, QDir::homePath(), disk, watched), path,
                        modificationTimeOrNow(path)});
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const ProjectInfo& a, const ProjectInfo& b) { return a.lastModified > b.lastModified; });
    // A negative limit counts as zero and gives an empty list.
    if (records.size() > std::max(limit, 0)) records.resize(std::max(limit, 0));
    return records;
}

}  // namespace kestrune
