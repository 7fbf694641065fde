/*
 * Turns a preset's folder into import jobs. The build step lists the tree by name, groups the
 * files by their folder below the root, sorts the groups and gives each its own job, whose bin
 * path is the bin root plus that relative folder.
 */
#include "foldersync/LoadFolderJobs.h"

#include "core/JsonValues.h"
#include "core/NLEType.h"
#include "foldersync/FolderWalk.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace kestrune {

namespace {

QString cleanedFolder(const QString& path) {
    QString folder = QDir::cleanPath(path);
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

}  // namespace

QString LoadFolderJobs::binRoot(const LoadFolderPreset& preset) {
    if (preset.premiereBinPath) return *preset.premiereBinPath;
    // For "/media/Shoot/" the cleaned folder is "/media/Shoot", its last slash is at 6 and mid(7)
    // gives "Shoot"; the folder "/" gives an empty name.
    const QString folder = cleanedFolder(preset.folderPath);
    return folder.mid(folder.lastIndexOf(u'/') + 1);
}

std::optional<QList<JobRequest>> LoadFolderJobs::build(const LoadFolderPreset& preset, const QString& projectPath) {
    // A load sends names only: no file's size or time is needed.
    const auto walked = FolderWalk::walk(cleanedFolder(preset.folderPath), {}, FolderWalk::Stamps::skip);
    if (!walked) return std::nullopt;

    QList<QString> order;  // relative folders in order of first appearance
    QHash<QString, QStringList> groups;
    for (const WalkedFile& file : *walked) {
        // Skipped before grouping, so a folder with only such files gets no job; if no file
        // remains, the result is an empty list, not nullopt.
        if (!file.decodable || !pathTravelsUnchanged(file.path)) {
            std::fprintf(stderr, "Kestrune: %s is not a valid UTF-8 path and stays out of the load\n",
                         qPrintable(file.path));
            continue;
        }
        auto it = groups.find(file.relativeFolder);
        if (it == groups.end()) {
            order.append(file.relativeFolder);
            it = groups.insert(file.relativeFolder, {});
        }
        it->append(file.path);
    }

    // Code-point order after composition: UTF-8 bytes sort that way (UTF-16 units would not).
    QList<QPair<QByteArray, QString>> keyed;
    keyed.reserve(order.size());
    for (const QString& relative : order)
        keyed.append({relative.normalized(QString::NormalizationForm_C).toUtf8(), relative});
    // The top folder's empty key sorts first and a folder precedes its own sub-folders, though a
    // sibling can fall between them: "a", "a-b", "a/b".
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const QString root = binRoot(preset);
    const NLEType nleType = jobNLEType(projectPath);
    QList<JobRequest> jobs;
    jobs.reserve(keyed.size());
    for (const auto& [key, relative] : keyed) {
        JobRequest job;
        job.id = newUuid();
        job.projectPath = projectPath;
        job.finderTargetDir = preset.folderPath;
        job.premiereBinPath = relative.isEmpty() ? root : root + u'/' + relative;
        // Looked up by the original spelling, not the composed key, so two folders that differ
        // only in composition keep separate jobs.
        job.files = groups.value(relative);
        job.createdAt = now();
        job.nleType = nleType;
        jobs.append(job);
    }
    return jobs;
}

}  // namespace kestrune
