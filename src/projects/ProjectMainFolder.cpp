#include "projects/ProjectMainFolder.h"

#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"
#include "projects/ProjectScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>

namespace kestrune {

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace main_folder {
namespace {

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool strictlyInside(const QString& folder, const QString& root) {
    return folder != root && PathChecks::liesInside(folder, root);
}

// The folders the placement files into and the program's structures make, by whole name.
bool isTypeFolderName(const QString& name) {
    static const QSet<QString> known = {
        "audio",       "music",       "muziek",    "musik",          "sfx",         "soundeffects",
        "geluidseffecten", "vo",      "voiceover", "visuals",        "graphics",    "motiongraphics",
        "stills",      "grade",       "vfx",       "footage",        "raw",         "rawfootage",
        "materiaal",   "stockfootage", "subs",     "subtitles",      "documents",   "export",
        "exports",     "photos",      "foto",      "fotos",          "vormgeving",  "productionaudio",
        "4kyoutubedownloader"};
    return known.contains(bareFolderName(name));
}

// Where an editor keeps its project files, by whole name: "Premiere", "01_Adobe", "Resolve Projects",
// "Premiere Files"; not "Premiere Night".
bool isEditorFolderName(const QString& name) {
    static const QStringList editors = {"adobe", "adobepremiere", "adobepremierepro", "premiere", "premierepro",
                                        "davinci", "davinciresolve", "resolve"};
    static const QStringList kinds = {"", "file", "files", "project", "projects", "projectfiles", "sessions"};
    const QString bare = bareFolderName(name);
    if (bare == u"project" || bare == u"projects" || bare == u"projectfiles") return true;
    for (const QString& editor : editors)
        if (bare.startsWith(editor) && kinds.contains(bare.mid(editor.size()))) return true;
    return false;
}

// A folder an editor fills by itself: its auto-saves, backups and previews.
bool isEditorCacheFolderName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* part : {"auto-save", "autosave", "backup", "audio previews", "video previews"})
        if (lower.contains(QLatin1String(part))) return true;
    return false;
}

// A version of the project kept in its own folder: "v2", "Version 3", "2024-05-01", "Old".
bool isVersionFolderName(const QString& name) {
    static const QRegularExpression numbered(QStringLiteral("^(v|ver|version|versie|rev)?\\d"));
    static const QSet<QString> words = {"old", "oud", "archive", "archief", "versions", "versies", "previous"};
    const QString bare = name.toLower().remove(QRegularExpression(QStringLiteral("[ _.\\-]")));
    return numbered.match(bare).hasMatch() || words.contains(bare);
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

bool holdsProjectFileBelow(const QString& folder, int levels) {
    if (levels < 1) return false;
    for (const QString& name : subfolderNames(folder).value_or(QStringList())) {
        if (isEditorCacheFolderName(name)) continue;
        const QString child = childPath(folder, name);
        if (holdsProjectFile(child) || holdsProjectFileBelow(child, levels - 1)) return true;
    }
    return false;
}

// Another project's file in the folder or in its subfolders as deep as the project scanner looks,
// the subfolder `except` (this project's) and editor backups aside.
bool holdsOtherProject(const QString& folder, const QString& except) {
    if (holdsProjectFile(folder)) return true;
    for (const QString& name : subfolderNames(folder).value_or(QStringList())) {
        const QString child = childPath(folder, name);
        if (child == except || isEditorCacheFolderName(name)) continue;
        if (holdsProjectFile(child) || holdsProjectFileBelow(child, ProjectScanner::kMaxDepth - 1)) return true;
    }
    return false;
}

// A type folder in the folder, the subfolder `except` (the one holding this project) aside.
bool holdsTypeFolder(const QString& folder, const QString& except) {
    for (const QString& name : subfolderNames(folder).value_or(QStringList()))
        if (isTypeFolderName(name) && childPath(folder, name) != except) return true;
    return false;
}

// The editor folder the project file lies in: its own folder when named like one, or the editor
// folder that holds the version folders it lies in ("Premiere Projects/v2"). Strictly inside the root.
std::optional<QString> editorFolderOf(const QString& own, const QString& root) {
    QString folder = own;
    for (int level = 0; level < ProjectScanner::kMaxDepth && strictlyInside(folder, root); ++level) {
        const QString name = lastComponent(folder);
        if (isEditorFolderName(name)) return folder;
        if (!isVersionFolderName(name)) break;
        folder = parentPath(folder);
    }
    return std::nullopt;
}

// The folder as the root is spelled on the way up from `folder`: the root itself, or the first
// ancestor that is the root once links are resolved (a share linked into the home folder). None:
// the folder lies outside the root.
std::optional<QString> rootAbove(const QString& folder, const QString& root) {
    if (PathChecks::liesInside(folder, root)) return root;
    const QString real = QFileInfo(root).canonicalFilePath();
    if (real.isEmpty()) return std::nullopt;
    for (QString current = folder;; current = parentPath(current)) {
        if (QFileInfo(current).canonicalFilePath() == real) return current;
        if (current == u"/") return std::nullopt;
    }
}

QString find(const QString& projectPath, const QString& configuredRootPath) {
    const QString configuredRoot = QDir::cleanPath(configuredRootPath);
    if (projectPath.startsWith(QLatin1String(kResolveProjectPrefix))) return configuredRoot;

    const QString project = QDir::cleanPath(projectPath);
    // A project folder not made yet (an example) is a folder all the same; a project file is not.
    const QFileInfo info(project);
    const bool isFolder = info.isDir() || (!info.exists() && !nleTypeFromProjectPath(project));
    const QString own = isFolder ? project : parentPath(project);
    const std::optional<QString> root = configuredRoot.isEmpty() ? std::nullopt : rootAbove(own, configuredRoot);
    if (!root) return own;
    if (own == *root) return *root;

    QString start = own;
    QString cameFrom;  // the subfolder of `start` that holds this project
    if (const auto editor = editorFolderOf(own, *root)) {
        const QString above = parentPath(*editor);
        start = *editor;
        if (!holdsOtherProject(above, *editor)) {
            if (above == *root) return *root;  // the root is this one project, whatever else lies in it
            start = above;
            cameFrom = *editor;
        }
    }
    for (QString folder = start;;) {
        if (holdsTypeFolder(folder, cameFrom)) return folder;
        const QString parent = parentPath(folder);
        if (!strictlyInside(parent, *root) || holdsOtherProject(parent, folder)) break;
        cameFrom = folder;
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
