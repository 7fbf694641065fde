#include "projects/ProjectFolders.h"

#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrune {

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace project_folders {
namespace {

constexpr char kOffloadProjectFile[] = ".cardkeep-project.json";

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool strictlyInside(const QString& folder, const QString& root) {
    return folder != root && PathChecks::isUnder(folder, root);
}

}  // namespace
}  // namespace project_folders

namespace pf = project_folders;

std::optional<FolderListing> DiskFolderSource::list(const QString& folder) const {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    FolderListing listing;
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        listing.unreadable = errno;
        return listing;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            if (std::strcmp(entry->d_name, pf::kOffloadProjectFile) == 0) listing.offloadProject = true;
            continue;
        }
        // The entry type saves a stat per entry; links and file systems without types are followed.
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isDir = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (isDir) {
            listing.folders.append(name);
            continue;
        }
        listing.otherEntries.append(name);
        if (nleTypeFromProjectPath(name)) listing.projectFiles.append(name);
    }
    ::closedir(dir);
    // The system lists in no fixed order: code-point order makes every choice among names stable.
    listing.folders.sort();
    return listing;
}

QString DiskFolderSource::realPath(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

FileSystemKind DiskFolderSource::fileSystem(const QString& folder) const { return FileSystemType::of(folder); }

struct ProjectFolders::Reading {
    std::shared_ptr<const FolderSource> source;
    ProjectFoldersInput input;
    QString own;
    QString projectFile;  // empty for a folder project and a Resolve project
    QString stem;         // what this project's files are called, without versions
    std::optional<QString> root;
    QSet<QString> otherRoots;  // configured roots other than the project's: each holds projects
    QString realHome;
    mutable QHash<QString, std::optional<FolderListing>> listings;
    mutable QHash<QString, FolderRole> roles;

    const std::optional<FolderListing>& listing(const QString& folder) const {
        auto it = listings.find(folder);
        if (it == listings.end()) it = listings.insert(folder, source->list(folder));
        return *it;
    }

    QStringList children(const QString& folder) const {
        QStringList paths;
        if (const auto& found = listing(folder))
            for (const QString& name : found->folders) paths.append(childPath(folder, name));
        return paths;
    }

    // "/", the home folder and the folders above it hold far more than projects.
    bool holdsFarMore(const QString& folder) const {
        if (folder == u"/") return true;
        if (realHome.isEmpty()) return false;
        const QString real = source->realPath(folder);
        return PathChecks::isUnder(realHome, real.isEmpty() ? folder : real);
    }

    // The folder itself, or one between it and the project file.
    bool onProjectPath(const QString& folder) const { return PathChecks::isUnder(own, folder); }

    // Editor, version, auto-save and backup folders: what they hold is this project's files.
    static bool holdsProjectFilesByName(const QString& name) {
        return folder_roles::isEditorFolderName(name) || folder_roles::isVersionFolderName(name) ||
               folder_roles::isEditorCacheName(name);
    }

    // A project file of this project: named like it (its other editor's file, older versions), in
    // its own folder, or kept in version and editor folders that hang off the project's path.
    bool isOwnProjectFile(const QString& folder, const QString& fileName) const {
        if (folder == own || folder_roles::projectStem(fileName) == stem) return true;
        QString current = folder;
        while (!onProjectPath(current)) {
            if (!holdsProjectFilesByName(pf::nameOf(current))) return false;
            current = pf::parentOf(current);
        }
        return current != folder;
    }

    bool holdsForeignProjectFile(const QString& folder) const {
        const auto& found = listing(folder);
        if (!found) return false;
        if (found->unreadable) return true;  // it may hold one
        for (const QString& file : found->projectFiles)
            if (!isOwnProjectFile(folder, file)) return true;
        return false;
    }

    // Another project's files in the editor and version folders of `folder`.
    bool holdsForeignFilesInHolders(const QString& folder, int levels) const {
        if (levels < 1) return false;
        for (const QString& child : children(folder)) {
            const QString name = pf::nameOf(child);
            if (folder_roles::isEditorCacheName(name) || !holdsProjectFilesByName(name)) continue;
            if (holdsForeignProjectFile(child) || holdsForeignFilesInHolders(child, levels - 1)) return true;
        }
        return false;
    }

    bool isOtherProject(const QString& folder) const {
        if (onProjectPath(folder)) return false;
        if (otherRoots.contains(folder)) return true;
        const auto& found = listing(folder);
        if (!found) return false;
        return found->offloadProject || holdsForeignProjectFile(folder) ||
               folder_roles::laidOutWithAStructure(found->folders, input.customTemplateFolders) ||
               holdsForeignFilesInHolders(folder, ProjectFolders::kSearchedLevels);
    }

    FolderRole role(const QString& folder) const {
        if (const auto it = roles.constFind(folder); it != roles.cend()) return *it;
        const QString name = pf::nameOf(folder);
        FolderRole found = FolderRole::plain;
        if (onProjectPath(folder)) found = FolderRole::project;
        else if (folder_roles::isSystemFolderName(name)) found = FolderRole::system;
        else if (folder_roles::isEditorCacheName(name)) found = FolderRole::editorCache;
        else if (isOtherProject(folder)) found = FolderRole::otherProject;
        else if (folder_roles::isEditorFolderName(name)) found = FolderRole::editor;
        else if (folder_roles::isVersionFolderName(name)) found = FolderRole::version;
        else if (folder_roles::typeOfName(name)) found = FolderRole::type;
        roles.insert(folder, found);
        return found;
    }

    // Another project in the folder or below it, as deep as the scanner looks; `except` (the way
    // this project came) and editor caches aside.
    bool holdsOtherProject(const QString& folder, const QString& except) const {
        return holdsForeignProjectFile(folder) || holdsOtherProjectBelow(folder, except, kSearchedLevels);
    }

    bool holdsOtherProjectBelow(const QString& folder, const QString& except, int levels) const {
        if (levels < 1) return false;
        for (const QString& child : children(folder)) {
            if (child == except) continue;
            const FolderRole found = role(child);
            if (found == FolderRole::editorCache || found == FolderRole::system) continue;
            if (found == FolderRole::otherProject) return true;
            if (holdsOtherProjectBelow(child, {}, levels - 1)) return true;
        }
        return false;
    }

    // A type folder by its whole name in the folder, the way this project came aside.
    bool holdsTypeFolder(const QString& folder, const QString& except) const {
        for (const QString& child : children(folder)) {
            // The name first: a role may read what the folder holds.
            const auto named = folder_roles::typeOfName(pf::nameOf(child));
            if (child == except || !named || named->match != TypeMatch::wholeName) continue;
            if (role(child) == FolderRole::type) return true;
        }
        return false;
    }

    // Nothing but this project's files: its project files, the way to its own folder, editor and
    // version folders and caches (and what the system or a network disk keeps in every folder).
    bool holdsOnlyThisProject(const QString& folder) const {
        if (holdsForeignProjectFile(folder)) return false;
        for (const QString& child : children(folder)) {
            const FolderRole found = role(child);
            if (found != FolderRole::project && found != FolderRole::editorCache && found != FolderRole::editor &&
                found != FolderRole::version && found != FolderRole::system)
                return false;
        }
        return true;
    }

    // The editor and version folders that hold the project file, from its own folder up
    // ("Premiere Projects/v2"), those above its own folder holding nothing but this project's
    // files: the topmost, or none.
    QString holdersTop() const {
        QString top;
        for (QString folder = own; !holdsFarMore(pf::parentOf(folder)); folder = pf::parentOf(folder)) {
            const QString name = pf::nameOf(folder);
            // A project named like such a folder ("Archive/Archive.prproj") is in its own folder.
            if (folder_roles::typeOfName(name) || !holdsProjectFilesByName(name) ||
                (folder == own && bareFolderName(name) == stem) || (folder != own && !holdsOnlyThisProject(folder)))
                break;
            top = folder;
        }
        return top;
    }

    // The holders' top, and above it the plain folders holding nothing but this project's
    // ("Editing", "01_Edit", "Post") when a folder above them holds the project's material:
    // "Deep/Editing" for Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj beside "Deep/Footage".
    // Never above `bound`, nor past a folder that holds another project or one it cannot read.
    QString ownFoldersTop(const std::optional<QString>& bound) const {
        const QString top = holdersTop();
        if (top.isEmpty()) return top;
        for (QString current = top;;) {
            const QString parent = pf::parentOf(current);
            if (holdsFarMore(parent) || (bound && !PathChecks::isUnder(parent, *bound)) ||
                holdsOtherProject(parent, current))
                return top;
            if (holdsTypeFolder(parent, current)) return current;
            const QString name = pf::nameOf(parent);
            if (parent == bound || folder_roles::typeOfName(name) || bareFolderName(name) == stem ||
                !holdsOnlyThisProject(parent))
                return top;
            current = parent;
        }
    }

    // A root among the project's own folders was a guess from the project file's place: it
    // stands above them.
    static QString rootAboveHolders(const QString& root, const QString& top) {
        return !top.isEmpty() && PathChecks::isUnder(root, top) ? pf::parentOf(top) : root;
    }

    // The project's own folder, what its files are called, and the home folder.
    bool setUp(const QString& cleanedProject, bool pseudo) {
        const bool projectFile = !pseudo && nleTypeFromProjectPath(cleanedProject).has_value();
        own = projectFile ? pf::parentOf(cleanedProject) : cleanedProject;
        // A project file that is itself a link belongs where the file it names lies.
        if (projectFile) {
            const QString real = source->realPath(cleanedProject);
            const QString realOwn = source->realPath(own);
            if (!real.isEmpty() && !realOwn.isEmpty() && pf::parentOf(real) != realOwn) own = pf::parentOf(real);
        }
        this->projectFile = projectFile ? cleanedProject : QString();
        stem = projectFile ? folder_roles::projectStem(pf::nameOf(cleanedProject)) : bareFolderName(pf::nameOf(own));
        if (!input.home.isEmpty() && QDir::cleanPath(input.home) != u"/") {
            const QString real = source->realPath(input.home);
            realHome = real.isEmpty() ? QDir::cleanPath(input.home) : real;
        }
        return projectFile;
    }

    // The root as spelled on the way up from `folder`: the root itself, or the first ancestor that
    // is the root once links are resolved. None: the folder lies outside it.
    std::optional<QString> rootAbove(const QString& folder, const QString& root) const {
        if (PathChecks::isUnder(folder, root)) return root;
        const QString real = source->realPath(root);
        if (real.isEmpty()) return std::nullopt;
        for (QString current = folder;; current = pf::parentOf(current)) {
            if (source->realPath(current) == real) return current;
            if (current == u"/") return std::nullopt;
        }
    }

    // The innermost configured root that holds the project's folder: one project has one place
    // however the roots nest. The project's own root (a guess from its file's place, as the editor
    // reported it) only where no configured root holds it.
    void chooseRoot() {
        const auto innermost = [&](const QStringList& candidates) {
            for (const QString& candidate : candidates) {
                const QString cleaned = QDir::cleanPath(candidate);
                if (candidate.isEmpty() || !QDir::isAbsolutePath(cleaned) ||
                    PathChecks::isUnder(cleaned, QString::fromLatin1(kResolveProjectRoot)) || holdsFarMore(cleaned))
                    continue;
                const auto spelled = rootAbove(own, cleaned);
                if (spelled && (!root || root->size() < spelled->size())) root = spelled;
            }
        };
        innermost(input.configuredRoots);
        if (!root) innermost({input.project.rootPath});
        for (const QString& candidate : std::as_const(input.configuredRoots)) {
            const QString cleaned = QDir::cleanPath(candidate);
            if (!root || cleaned != *root) otherRoots.insert(cleaned);
        }
    }

    QString findMain() {
        if (!root || own == *root) return own;
        // A root among the project's own folders was a guess and stands above them; a root below
        // the folder holding the project's material bounds the climb to it.
        QString top = ownFoldersTop(std::nullopt);
        if (!top.isEmpty() && !PathChecks::isUnder(*root, top) && !PathChecks::isUnder(pf::parentOf(top), *root))
            top = ownFoldersTop(root);
        root = rootAboveHolders(*root, top);

        QString start = own;
        QString cameFrom;
        if (!top.isEmpty()) {
            const QString above = pf::parentOf(top);
            start = top;
            if (!holdsOtherProject(above, top)) {
                if (above == *root) return above;  // the root is this one project, whatever else lies in it
                start = above;
                cameFrom = top;
            }
        }
        for (QString folder = start;;) {
            if (holdsTypeFolder(folder, cameFrom)) return folder;
            const QString parent = pf::parentOf(folder);
            if (holdsFarMore(parent) || holdsOtherProject(parent, folder)) break;
            if (!pf::strictlyInside(parent, *root)) {
                if (folder == own && parent == *root && bareFolderName(pf::nameOf(own)) != stem &&
                    holdsOnlyThisProject(own) && holdsTypeFolder(parent, own))
                    return parent;
                break;
            }
            cameFrom = folder;
            folder = parent;
        }
        return start;
    }
};

ProjectFolders::ProjectFolders(std::shared_ptr<Reading> reading, QString own, QString main)
    : m_reading(std::move(reading)), m_own(std::move(own)), m_main(std::move(main)),
      m_fileSystem(m_reading->source->fileSystem(m_main)) {}

Result<ProjectFolders, ProjectFoldersError> ProjectFolders::read(const ProjectFoldersInput& input,
                                                                  std::shared_ptr<const FolderSource> source) {
    using R = Result<ProjectFolders, ProjectFoldersError>;
    auto reading = std::make_shared<Reading>();
    reading->source = std::move(source);
    reading->input = input;
    const ProjectInfo& project = input.project;
    const bool pseudo = project.projectPath.startsWith(QLatin1String(kResolveProjectPrefix));
    // A Resolve project has no folder of its own: its root stands for it.
    const QString given = pseudo ? project.rootPath : project.projectPath;
    const QString cleaned = QDir::cleanPath(given);
    if (given.isEmpty() || !QDir::isAbsolutePath(cleaned) ||
        (pseudo && PathChecks::isUnder(cleaned, QString::fromLatin1(kResolveProjectRoot))))
        return R::failure({ProjectFoldersError::Kind::noProjectFolder, given});
    reading->setUp(cleaned, pseudo);
    if (reading->holdsFarMore(reading->own))
        return R::failure({ProjectFoldersError::Kind::noProjectFolder, reading->own});
    // The walk never starts from a folder that is not there: it would climb into its neighbours.
    const auto& own = reading->listing(reading->own);
    if (!own) return R::failure({ProjectFoldersError::Kind::projectGone, reading->own});
    if (own->unreadable) return R::failure({ProjectFoldersError::Kind::unreadable, reading->own, own->unreadable});
    if (pseudo) return ProjectFolders(reading, reading->own, reading->own);
    reading->chooseRoot();
    const QString main = reading->findMain();
    return ProjectFolders(reading, reading->own, main);
}

QString ProjectFolders::rootForProjectFile(const QString& projectFile, const QString& home,
                                          std::shared_ptr<const FolderSource> source) {
    Reading reading;
    reading.source = std::move(source);
    reading.input.home = home;
    reading.setUp(QDir::cleanPath(projectFile), false);
    return Reading::rootAboveHolders(pf::parentOf(reading.own), reading.ownFoldersTop(std::nullopt));
}

FolderRole ProjectFolders::role(const QString& folder) const { return m_reading->role(folder); }

std::optional<NamedType> ProjectFolders::type(const QString& folder) const {
    if (role(folder) != FolderRole::type) return std::nullopt;
    return folder_roles::typeOfName(pf::nameOf(folder));
}

QStringList ProjectFolders::subfolders(const QString& folder) const { return m_reading->children(folder); }

bool ProjectFolders::holdsOtherEntry(const QString& folder, const QString& name) const {
    const auto& found = m_reading->listing(folder);
    return found && found->otherEntries.contains(name);
}

bool ProjectFolders::mainIsLaidOutWithTheStandardStructure() const {
    for (const QString& child : subfolders(m_main))
        if (folder_roles::isStructureName(pf::nameOf(child))) return true;
    return false;
}

}  // namespace kestrune
