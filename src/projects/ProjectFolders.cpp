#include "projects/ProjectFolders.h"

#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "platform/Paths.h"
#include "platform/VolumeMonitor.h"
#include "projects/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrune {

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace project_folders {
namespace {

constexpr char kOffloadProjectFile[] = ".cardkeep-project.json";

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace
}  // namespace project_folders

namespace pf = project_folders;
using folder_roles::ProjectPart;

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

bool DiskFolderSource::isMountPoint(const QString& folder) const {
    struct stat here;
    struct stat above;
    return ::stat(QFile::encodeName(folder).constData(), &here) == 0 &&
           ::stat(QFile::encodeName(PathChecks::parentOf(folder)).constData(), &above) == 0 && here.st_dev != above.st_dev;
}

struct ProjectFolders::Reading {
    std::shared_ptr<const FolderSource> source;
    ProjectFoldersInput input;
    QString start;        // the folder holding the project file; a folder project's own folder
    QString projectFile;  // empty for a folder project and a Resolve project
    QString name;         // what this project's files are called (folder_roles::projectName)
    QStringList bounds;   // the configured roots that hold the project, as spelled on its way up
    QSet<QString> otherRoots;  // configured roots other than the project's: each holds projects
    QString realHome;
    QStringList realFarMore;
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

    QString realOrCleaned(const QString& folder) const {
        const QString real = source->realPath(folder);
        return real.isEmpty() ? QDir::cleanPath(folder) : real;
    }

    // "/", the home folder and the folders above it hold far more than projects.
    bool holdsFarMore(const QString& folder) const {
        if (folder == u"/") return true;
        if (realHome.isEmpty()) return false;
        return PathChecks::isUnder(realHome, realOrCleaned(folder));
    }

    // Where a climb ends: besides those, the system's own top folders ("/tmp", "/media"), the
    // folders the desktop mounts disks in and what holds them, and the user's own folders.
    bool farAbove(const QString& folder) const {
        if (holdsFarMore(folder)) return true;
        for (const QString& path : {folder, realOrCleaned(folder)}) {
            if (PathChecks::parentOf(path) == u"/") return true;
            for (const QString& farMore : realFarMore)
                if (PathChecks::isUnder(farMore, path)) return true;
        }
        return false;
    }

    // The folder itself, or one between it and the project file.
    bool onProjectPath(const QString& folder) const { return PathChecks::isUnder(start, folder); }

    ProjectPart partOf(const QString& folder) const {
        return folder_roles::projectPartOfName(pf::nameOf(folder), name);
    }

    // The folder's name says it is a part of this project where it is kept, not a job of its own.
    bool namedAsAPart(const QString& folder) const {
        const QString above = PathChecks::parentOf(folder);
        return folder_roles::isPartOfTheWay(pf::nameOf(folder), pf::nameOf(above),
                                            pf::nameOf(PathChecks::parentOf(above)), name);
    }

    // Editor, edit, version, auto-save and backup folders: what they hold is this project's files.
    bool holdsProjectFilesByName(const QString& folder) const {
        const QString folderName = pf::nameOf(folder);
        return folder_roles::isEditorFolderName(folderName) || folder_roles::isVersionFolderName(folderName) ||
               folder_roles::isEditorCacheName(folderName) || namedAsAPart(folder);
    }

    // What an editor keeps beside a project and fills itself, known by its name: its folders,
    // versions, caches, exports and renders; and what the system keeps in every folder.
    bool namedAsTheEditorsThing(const QString& folder) const {
        const QString folderName = pf::nameOf(folder);
        if (holdsProjectFilesByName(folder) || folder_roles::isSystemFolderName(folderName)) return true;
        const auto named = folder_roles::typeOfName(folderName);
        return named && named->type == FolderType::exports;
    }

    bool isUnreadable(const QString& folder) const {
        const auto& found = listing(folder);
        return found && found->unreadable;
    }

    // This project's files: those on its way up, and those named like it in the editor's, edit and
    // version folders that hold nothing but the editor's things and hang off that way (its other
    // editor's file, its older versions). Any other project file is another project's.
    bool isOwnProjectFile(const QString& folder, const QString& fileName) const {
        if (onProjectPath(folder)) return true;
        if (name.isEmpty() || folder_roles::projectName(fileName) != name) return false;
        for (QString current = folder; !onProjectPath(current); current = PathChecks::parentOf(current))
            if (!holdsProjectFilesByName(current) || !keepsOnlyTheEditorsThings(current)) return false;
        return true;
    }

    bool holdsForeignProjectFile(const QString& folder) const {
        const auto& found = listing(folder);
        if (!found) return false;
        for (const QString& file : found->projectFiles)
            if (!isOwnProjectFile(folder, file)) return true;
        return false;
    }

    // Nothing but the editor's things, whatever the folder is called: no media file, no card's
    // offload, and only folders named for the editor's things. Where a project keeps its file.
    bool keepsOnlyTheEditorsThings(const QString& folder) const {
        const auto& found = listing(folder);
        if (!found || found->unreadable || found->offloadProject) return false;
        for (const QString& file : found->otherEntries)
            if (folder_roles::isMediaFileName(file)) return false;
        for (const QString& child : children(folder))
            if (!namedAsTheEditorsThing(child) && !isUnreadable(child)) return false;
        return true;
    }

    // Another project's file in the folder, or in one of its folders that hold nothing but the
    // editor's things, whatever they are called ("15s/Edit/15s.prproj", "Teaser/Schnitt/...").
    bool holdsForeignProjectWithin(const QString& folder, int levels) const {
        if (holdsForeignProjectFile(folder)) return true;
        if (levels < 1) return false;
        for (const QString& child : children(folder)) {
            const QString childName = pf::nameOf(child);
            if (folder_roles::isEditorCacheName(childName) || folder_roles::isSystemFolderName(childName)) continue;
            if (!namedAsTheEditorsThing(child) && !keepsOnlyTheEditorsThings(child)) continue;
            if (holdsForeignProjectWithin(child, levels - 1)) return true;
        }
        return false;
    }

    bool isOtherProject(const QString& folder) const {
        if (onProjectPath(folder)) return false;
        if (otherRoots.contains(folder)) return true;
        const auto& found = listing(folder);
        if (!found || found->unreadable) return false;
        return found->offloadProject || folder_roles::laidOutWithAStructure(found->folders, input.customTemplateFolders) ||
               holdsForeignProjectWithin(folder, ProjectFolders::kSearchedLevels);
    }

    FolderRole role(const QString& folder) const {
        if (const auto it = roles.constFind(folder); it != roles.cend()) return *it;
        const QString folderName = pf::nameOf(folder);
        FolderRole found = FolderRole::plain;
        if (onProjectPath(folder)) found = FolderRole::project;
        else if (folder_roles::isSystemFolderName(folderName)) found = FolderRole::system;
        else if (folder_roles::isEditorCacheName(folderName)) found = FolderRole::editorCache;
        else if (isUnreadable(folder)) found = FolderRole::unreadable;
        else if (isOtherProject(folder)) found = FolderRole::otherProject;
        else if (folder_roles::isEditorFolderName(folderName) &&
                 (!folder_roles::isEditFolderName(folderName) || keepsOnlyTheEditorsThings(folder)))
            found = FolderRole::editor;  // an edit folder holding the user's material is the user's ("Post/Footage")
        else if (folder_roles::isVersionFolderName(folderName)) found = FolderRole::version;
        else if (folder_roles::typeOfName(folderName)) found = FolderRole::type;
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

    // Nothing but the editor's things and this project's files, besides the way up (`cameFrom`). A
    // media file, any other folder or a card offloaded here is the project's material; a folder
    // that cannot be read is not.
    bool holdsOnlyTheEditorsThings(const QString& folder, const QString& cameFrom) const {
        const auto& found = listing(folder);
        if (!found || found->unreadable || found->offloadProject) return false;
        for (const QString& file : found->otherEntries)
            if (folder_roles::isMediaFileName(file)) return false;
        for (const QString& file : found->projectFiles)
            if (!isOwnProjectFile(folder, file)) return false;
        for (const QString& child : children(folder)) {
            if (child == cameFrom) continue;
            // The name first: a role may read what the folder holds.
            if (!namedAsTheEditorsThing(child)) {
                if (isUnreadable(child)) continue;
                return false;
            }
            const FolderRole childRole = role(child);
            if (childRole == FolderRole::otherProject || childRole == FolderRole::plain) return false;
        }
        return true;
    }

    // The project's own folder. From the folder holding the project file up, a folder is passed
    // only when it holds nothing but the editor's things, its name cannot be the job's own where it
    // is kept (folder_roles::isPartOfTheWay), and the folder above it is no bound; the first folder
    // not passed is the project's.
    QString climb() const {
        for (QString current = start, cameFrom;; cameFrom = current, current = PathChecks::parentOf(current))
            if (!holdsOnlyTheEditorsThings(current, cameFrom) || !namedAsAPart(current) || boundAbove(current))
                return current;
    }

    // The folder above `folder` is a bound, never crossed: a configured projects folder (never
    // left), the home folder and above, the user's folders and the watched ones, a folder holding
    // mounted disks or far more, one that cannot be read, and one holding another project. Only a
    // bare editor or edit folder lifts the projects folder's and the other project's bound, and
    // only into a folder named like the project file ("Film/Premiere/Film.prproj" beside
    // "Film/Teaser/Schnitt/Teaser.prproj"); a name joined to the project's never does.
    bool boundAbove(const QString& folder) const {
        const QString parent = PathChecks::parentOf(folder);
        const ProjectPart above = partOf(parent);
        const bool liftsBounds = partOf(folder) == ProjectPart::editor &&
                                 (above == ProjectPart::named || above == ProjectPart::namedVersion);
        if (bounds.contains(folder) || (bounds.contains(parent) && !liftsBounds)) return true;
        if (farAbove(parent) || source->isMountPoint(folder)) return true;
        const auto& found = listing(parent);
        if (!found || found->unreadable) return true;
        return !liftsBounds && holdsOtherProject(parent, folder);
    }

    // A project file lying in the home folder, above it, in one of the user's own folders or a
    // watched one, or where disks are mounted.
    bool liesLoose() const {
        if (projectFile.isEmpty()) return false;
        if (holdsFarMore(start)) return true;
        const QString real = realOrCleaned(start);
        return std::any_of(realFarMore.cbegin(), realFarMore.cend(), [&](const QString& folder) { return folder == real; });
    }

    // The project's own folder to start from, what its files are called, and the home folder.
    void setUp(const QString& cleanedProject, bool pseudo) {
        const bool isProjectFile = !pseudo && nleTypeFromProjectPath(cleanedProject).has_value();
        start = isProjectFile ? PathChecks::parentOf(cleanedProject) : cleanedProject;
        // A project file that is itself a link belongs where the file it names lies.
        if (isProjectFile) {
            const QString real = source->realPath(cleanedProject);
            const QString realStart = source->realPath(start);
            if (!real.isEmpty() && !realStart.isEmpty() && PathChecks::parentOf(real) != realStart) start = PathChecks::parentOf(real);
        }
        projectFile = isProjectFile ? cleanedProject : QString();
        name = folder_roles::projectName(pf::nameOf(isProjectFile ? cleanedProject : start));
        if (!input.home.isEmpty() && QDir::cleanPath(input.home) != u"/") realHome = realOrCleaned(input.home);
        for (const QString& folder : std::as_const(input.farMoreFolders))
            if (QDir::isAbsolutePath(folder)) realFarMore.append(realOrCleaned(folder));
    }

    // The root as spelled on the way up from `folder`: the root itself, or the first ancestor that
    // is the root once links are resolved. None: the folder lies outside it.
    std::optional<QString> rootAbove(const QString& folder, const QString& root) const {
        if (PathChecks::isUnder(folder, root)) return root;
        const QString real = source->realPath(root);
        if (real.isEmpty()) return std::nullopt;
        for (QString current = folder;; current = PathChecks::parentOf(current)) {
            if (source->realPath(current) == real) return current;
            if (current == u"/") return std::nullopt;
        }
    }

    // The configured roots that hold the project's folder bound its climb, however they nest, as
    // spelled on its way up; a root holding far more bounds nothing. The others each hold projects.
    void chooseBounds() {
        for (const QString& candidate : std::as_const(input.configuredRoots)) {
            const QString cleaned = QDir::cleanPath(candidate);
            if (candidate.isEmpty() || !QDir::isAbsolutePath(cleaned) ||
                PathChecks::isUnder(cleaned, QString::fromLatin1(kResolveProjectRoot)) || holdsFarMore(cleaned))
                continue;
            if (const auto spelled = rootAbove(start, cleaned)) bounds.append(*spelled);
            else otherRoots.insert(cleaned);
        }
    }
};

ProjectFolders::ProjectFolders(std::shared_ptr<Reading> reading, QString main)
    : m_reading(std::move(reading)), m_main(std::move(main)), m_fileSystem(m_reading->source->fileSystem(m_main)) {}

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
    if (reading->liesLoose()) return R::failure({ProjectFoldersError::Kind::noFolderOfItsOwn, reading->start});
    if (reading->holdsFarMore(reading->start))
        return R::failure({ProjectFoldersError::Kind::noProjectFolder, reading->start});
    // The climb never starts from a folder that is not there: it would take its neighbours' folder.
    const auto& start = reading->listing(reading->start);
    if (!start) return R::failure({ProjectFoldersError::Kind::projectGone, reading->start});
    if (start->unreadable)
        return R::failure({ProjectFoldersError::Kind::unreadable, reading->start, start->unreadable});
    reading->chooseBounds();
    const QString main = reading->projectFile.isEmpty() ? reading->start : reading->climb();
    return ProjectFolders(reading, main);
}

QStringList ProjectFolders::farMoreFolders(const QStringList& watched) {
    QStringList folders = Paths::mountRoots();
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
                                QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::PublicShareLocation, QStandardPaths::TemplatesLocation}) {
        const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(location));
        if (!folder.isEmpty() && folder != QDir::cleanPath(QDir::homePath())) folders.append(folder);
    }
    for (const QString& folder : watched)
        if (!folder.isEmpty()) folders.append(QDir::cleanPath(folder));
    return folders;
}

Result<QString, ProjectFoldersError> ProjectFolders::ownFolderOf(const QString& projectFile,
                                                                 const QStringList& configuredRoots, const QString& home,
                                                                 std::shared_ptr<const FolderSource> source,
                                                                 const QStringList& watched) {
    using R = Result<QString, ProjectFoldersError>;
    const QString cleaned = QDir::cleanPath(projectFile);
    if (!nleTypeFromProjectPath(cleaned)) return PathChecks::parentOf(cleaned);
    ProjectFoldersInput input;
    input.project.projectPath = cleaned;
    input.configuredRoots = configuredRoots;
    input.home = home;
    input.farMoreFolders = farMoreFolders(watched);
    const auto folders = read(input, std::move(source));
    if (!folders) return R::failure(folders.error());
    return folders->mainFolder();
}

QString ProjectFolders::ownFolderOfProjectFile(const QString& projectFile, const QStringList& configuredRoots,
                                               const QString& home, std::shared_ptr<const FolderSource> source,
                                               const QStringList& watched) {
    const auto own = ownFolderOf(projectFile, configuredRoots, home, std::move(source), watched);
    return own ? *own : PathChecks::parentOf(QDir::cleanPath(projectFile));
}

QString ProjectFolders::rootForProjectFile(const QString& projectFile, const QString& home,
                                          std::shared_ptr<const FolderSource> source, const QStringList& watched) {
    const auto own = ownFolderOf(projectFile, {}, home, source, watched);
    if (!own && own.error().kind == ProjectFoldersError::Kind::noFolderOfItsOwn) return {};
    const QString folder = own ? *own : PathChecks::parentOf(QDir::cleanPath(projectFile));
    // A disk's top: the folder above holds the mounted disks.
    if (source->isMountPoint(folder)) return {};
    const QString root = PathChecks::parentOf(folder);
    return mayBeProjectsFolder(root, home, watched) ? root : QString();
}

bool ProjectFolders::mayBeProjectsFolder(const QString& folder, const QString& home, const QStringList& watched) {
    const QString cleaned = QDir::cleanPath(folder);
    if (folder.isEmpty() || cleaned == u"/" || !QDir::isAbsolutePath(cleaned)) return false;
    const auto real = [](const QString& path) {
        const QString found = QFileInfo(path).canonicalFilePath();
        return found.isEmpty() ? QDir::cleanPath(path) : found;
    };
    const QString realFolder = real(cleaned);
    // The home folder, the user's and the watched folders, where disks are mounted, and any folder
    // above one of them.
    QStringList held = farMoreFolders(watched);
    if (!home.isEmpty()) held.append(home);
    for (const QString& bound : std::as_const(held))
        if (PathChecks::isUnder(real(bound), realFolder) || PathChecks::isUnder(QDir::cleanPath(bound), cleaned))
            return false;
    // A folder holding a mounted disk, at any depth.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly))
        for (const MountEntry& mount : VolumeMonitor::parseMountInfo(table.readAll()))
            if (mount.mountPoint != realFolder && PathChecks::isUnder(mount.mountPoint, realFolder)) return false;
    return true;
}

QString ProjectFolders::projectFolderOfMediaFolder(const QString& mediaFolder,
                                                   std::shared_ptr<const FolderSource> source) {
    const QString cleaned = QDir::cleanPath(mediaFolder);
    const QString parent = PathChecks::parentOf(cleaned);
    const auto listing = source->list(parent);
    if (!listing || listing->unreadable) return mediaFolder;
    const auto isTypeFolder = [](const QString& name) { return folder_roles::typeOfName(name).has_value(); };
    if (isTypeFolder(pf::nameOf(cleaned)) || std::any_of(listing->folders.cbegin(), listing->folders.cend(), isTypeFolder))
        return parent;
    return mediaFolder;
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
