#include "projects/ProjectMainFolder.h"

#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <initializer_list>

namespace kestrune {

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace main_folder {
namespace {

bool containsAny(const QString& lower, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (lower.contains(QLatin1String(part))) return true;
    return false;
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool strictlyInside(const QString& folder, const QString& root) {
    return folder != root && PathChecks::liesInside(folder, root);
}

// Named after the editor that made it.
bool hasEditorWord(const QString& name) {
    return containsAny(name.toLower(), {"adobe", "premiere", "davinci", "resolve", "audio previews", "auto-save"});
}

// Copies an editor keeps of its own project file; they are no other project.
bool isBackupFolder(const QString& name) { return containsAny(name.toLower(), {"auto-save", "backup"}); }

// The folders the placement files into and the template makes, by name: "03_Audio", "Muziek",
// "Footage Day 2". A number alone says nothing.
bool isTypeFolderName(const QString& name) {
    static const QStringList known = {
        "audio",   "music",    "muziek",   "sfx",    "geluidseffecten", "voiceover", "visuals", "graphics",
        "motiongraphics", "stills", "grade", "vfx", "footage",  "raw",       "materiaal", "stockfootage",
        "subs",    "subtitles", "documents", "export", "photos", "foto", "video", "vormgeving", "production_audio"};
    const QString normalized = normalizeFolderName(name);
    if (normalized == u"vo") return true;
    for (const QString& word : known)
        if (normalized.contains(word)) return true;
    return false;
}

// A Premiere or Resolve project file lies directly in the folder.
bool holdsProjectFile(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR) continue;
        if (nleTypeFromProjectPath(QFile::decodeName(entry->d_name))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A project file in the folder, in one of its subfolders but `except`, or one level below those.
bool holdsOtherProject(const QString& folder, const QString& except) {
    if (holdsProjectFile(folder)) return true;
    for (const QString& name : subfolderNames(folder).value_or(QStringList())) {
        const QString child = childPath(folder, name);
        if (child == except || isBackupFolder(name)) continue;
        if (holdsProjectFile(child)) return true;
        for (const QString& inner : subfolderNames(child).value_or(QStringList()))
            if (!isBackupFolder(inner) && holdsProjectFile(childPath(child, inner))) return true;
    }
    return false;
}

bool holdsTypeFolder(const QString& folder) {
    for (const QString& name : subfolderNames(folder).value_or(QStringList()))
        if (isTypeFolderName(name)) return true;
    return false;
}

// Every folder of the root but the editor folder is one a single project has.
bool holdsOnlyProjectFolders(const QString& root, const QString& editorFolder) {
    for (const QString& name : subfolderNames(root).value_or(QStringList()))
        if (childPath(root, name) != editorFolder && !isTypeFolderName(name) && !hasEditorWord(name)) return false;
    return true;
}

bool isEditorFolder(const QString& folder) {
    if (!holdsProjectFile(folder)) return false;
    const QString name = lastComponent(folder);
    if (hasEditorWord(name)) return true;
    return name.startsWith(QLatin1String("01_")) && holdsTypeFolder(parentPath(folder));
}

QString find(const QString& projectPath, const QString& configuredRootPath) {
    const QString root = QDir::cleanPath(configuredRootPath);
    if (projectPath.startsWith(QLatin1String(kResolveProjectPrefix))) return root;

    const QString project = QDir::cleanPath(projectPath);
    // A project folder not made yet (an example) is a folder all the same; a project file is not.
    const QFileInfo info(project);
    const bool isFolder = info.isDir() || (!info.exists() && !nleTypeFromProjectPath(project));
    const QString own = isFolder ? project : parentPath(project);
    // Whole components: a root "/Projects" does not hold "/Projects2".
    if (!PathChecks::liesInside(own, root)) return own;
    if (own == root) return root;

    QString start = own;
    const QString above = parentPath(own);
    if (isEditorFolder(own) && !holdsOtherProject(above, own)) {
        if (strictlyInside(above, root)) start = above;
        else if (above == root && holdsOnlyProjectFolders(root, own)) return root;
    }
    for (QString folder = start;;) {
        if (holdsTypeFolder(folder)) return folder;
        const QString parent = parentPath(folder);
        if (!strictlyInside(parent, root) || holdsOtherProject(parent, folder)) break;
        folder = parent;
    }
    return start;
}

}  // namespace
}  // namespace main_folder

QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath) {
    return main_folder::find(projectPath, configuredRootPath);
}

}  // namespace kestrune
