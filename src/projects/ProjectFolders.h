#pragma once

#include "core/ProjectInfo.h"
#include "platform/FileSystemType.h"
#include "platform/Result.h"
#include "projects/FolderRoles.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrune {

// One folder as listed: what the reading of a project's folders needs of it.
struct FolderListing {
    QStringList folders;         // visible subfolders, links to folders included, in listing order
    QStringList otherEntries;    // every other visible name: files, dangling links
    QStringList projectFiles;    // editor project files among them
    bool offloadProject = false;  // holds the card offload's project settings
    int unreadable = 0;           // the system's error when the folder is there but cannot be listed
};

// Where the reading comes from: the disk, or a table in tests.
class FolderSource {
public:
    virtual ~FolderSource() = default;
    // None when nothing is there or it is no folder; a folder that cannot be listed gives a listing
    // with `unreadable` set and nothing in it.
    virtual std::optional<FolderListing> list(const QString& folder) const = 0;
    // The path with its links resolved; empty when nothing is there.
    virtual QString realPath(const QString& path) const = 0;
    // The kind of disk the folder lies on, which decides the names it can hold.
    virtual FileSystemKind fileSystem(const QString& folder) const = 0;
    // A disk is mounted at the folder: the folder above it holds a whole disk.
    virtual bool isMountPoint(const QString&) const { return false; }
};

class DiskFolderSource : public FolderSource {
public:
    std::optional<FolderListing> list(const QString& folder) const override;
    QString realPath(const QString& path) const override;
    FileSystemKind fileSystem(const QString& folder) const override;
    bool isMountPoint(const QString& folder) const override;
};

// The one role each folder of a project's surroundings has.
enum class FolderRole {
    project,       // the project's own folder and every folder between it and the project file
    editor,        // where an editor keeps this project's files, or the cut is made ("Premiere", "01_Adobe", "Schnitt")
    version,       // a kept version of this project ("v2", "Old", "2024-05-01")
    editorCache,   // what an editor fills by itself: auto-saves, backups, previews, caches
    otherProject,  // another project: a project file, the card offload's, one of the program's structures
    system,        // what the system or a network disk fills by itself ("@eaDir", "$RECYCLE.BIN")
    unreadable,    // a folder that cannot be listed: nothing is looked for or filed in it, and it says
                   // nothing of the folder holding it
    type,          // a folder of a kind of download or material
    plain,
};

struct ProjectFoldersError {
    enum class Kind {
        noProjectFolder,  // no absolute folder to place into, or one that holds far more than projects
        noFolderOfItsOwn,  // a project file loose in the home folder, a user's folder ("Documents") or a watched one
        projectGone,      // the project's folder is not there, or no longer a folder
        unreadable,       // the project's folder is there but cannot be read (`systemError` says why)
    };
    Kind kind;
    QString folder;
    int systemError = 0;
};

struct ProjectFoldersInput {
    ProjectInfo project;
    QStringList configuredRoots;
    QStringList customTemplateFolders;  // the top-level folders of the custom structure, when it is used
    QString home;                       // the user's home folder
    // Where disks are mounted ("/media/ed"), the user's own folders ("Videos", "Documents") and
    // the folders the program watches: each holds far more than projects.
    QStringList farMoreFolders;
};

// Which folder is this project's own, and which of its folders takes which type? One reading of
// the project's folders answers both: every folder in it has one role, and the climb to the
// project's own folder and every search ask that role; nothing else judges a folder by its name.
//
// The project's own folder (its main folder, where its material and type folders lie):
//  1. A Resolve project has no folder of its own: its root. A folder project is its own folder.
//  2. A project file's: from the folder holding the file up, the climb passes a folder only when
//     it holds nothing but the editor's things and its name cannot be the job's own where it lies
//     (folder_roles::isPartOfTheWay): a bare editor, edit, post-production or project-file word
//     with a sequence number or a version mark ("Premiere", "01_Adobe", "Edit v2"), a version folder
//     ("v2", "Fassung 2"), a bare "Projects" directly inside one of those or inside a folder named
//     like the project file; directly inside a folder so passed, a date or period, a bare number, an
//     older-versions folder or the file's name with a version mark ("Edit/Dezember",
//     "Projects/2026-12-11", "Edit/Launch_v07"); an older-versions folder directly inside a folder
//     named like the file. A folder named like the file, alone or with an edit word, is never
//     passed: it can be the job ("Kunden/Lichtblick/Lichtblick/Lichtblick.prproj"). The first folder
//     not passed is the project's own.
//  3. Named like: the same name once a version or copy mark is taken from each
//     (folder_roles::projectName); "Gala 2026" is not "Gala", nor "Gala 2025", nor "Messe (12)" "Messe".
//  4. Bounds, never crossed: a configured projects folder (never left, entered only from an editor
//     or edit folder the project keeps directly in it), the home folder and above, the user's
//     folders and the watched ones (`farMoreFolders`), the system's top folders, a folder a disk
//     is mounted in, one that cannot be read, and one holding another project unless the way
//     comes from an editor or edit folder it holds directly. Stopped there, the own folder is the
//     last folder passed.
//  5. A project file lying loose in the home folder, a user folder or a watched folder has no
//     folder of its own: the reading fails with `noFolderOfItsOwn`, and nothing is filed for it.
// This project's files are those on its way up and, named like it, those in editor, edit and
// version folders that hold nothing but the editor's things and hang off that way (its other
// editor's file, its older versions). Any other project file is another project's, and a folder
// holding one (in it or in its folders that hold nothing but the editor's things, whatever they
// are called: "Cutdowns/15s/Edit/15s.prproj") is another project, as is a folder holding the card
// offload's settings or one of the program's structures. A folder that cannot be read is neither
// material nor another project. Folders the system fills by itself are never searched into.
// Folders on the way from the main folder to the project file are the project's own and never a
// type folder; editor caches are never looked into. Reads each folder once, when first asked.
class ProjectFolders {
public:
    static constexpr int kSearchedLevels = 5;  // as deep as the project scanner looks

    static Result<ProjectFolders, ProjectFoldersError> read(const ProjectFoldersInput& input,
                                                             std::shared_ptr<const FolderSource> source);
    // This machine's folders that hold far more than projects, besides "/" and the home folder:
    // where disks are mounted, the user's own folders, and the `watched` ones.
    static QStringList farMoreFolders(const QStringList& watched = {});

    // The project's own folder of a project file under the configured roots, as every placement
    // reads it.
    static Result<QString, ProjectFoldersError> ownFolderOf(const QString& projectFile,
                                                            const QStringList& configuredRoots, const QString& home,
                                                            std::shared_ptr<const FolderSource> source,
                                                            const QStringList& watched = {});
    // The same; where it cannot be read, the folder holding the file.
    static QString ownFolderOfProjectFile(const QString& projectFile, const QStringList& configuredRoots,
                                          const QString& home, std::shared_ptr<const FolderSource> source,
                                          const QStringList& watched = {});
    // The projects folder a project file lies in when no configured root holds it: the folder above
    // its own folder. Empty where that may hold no projects (mayBeProjectsFolder), the own folder is
    // a disk's top, or the file has no folder of its own.
    static QString rootForProjectFile(const QString& projectFile, const QString& home,
                                      std::shared_ptr<const FolderSource> source, const QStringList& watched = {});
    // A folder that may hold projects: not "/", the home folder, a user's or `watched` folder, a
    // folder disks are mounted in, a folder holding a mounted disk, nor any folder above one.
    static bool mayBeProjectsFolder(const QString& folder, const QString& home, const QStringList& watched = {});
    // The project folder that holds a media folder (Resolve's media root): the folder above it when
    // it or a folder beside it is one of a project's type folders ("Show/04_Footage"), else itself.
    static QString projectFolderOfMediaFolder(const QString& mediaFolder, std::shared_ptr<const FolderSource> source);

    const QString& mainFolder() const { return m_main; }
    // The disk the main folder lies on: the names placed there are held to it.
    FileSystemKind fileSystem() const { return m_fileSystem; }

    FolderRole role(const QString& folder) const;
    // The type its name gives a folder whose role is `type`.
    std::optional<NamedType> type(const QString& folder) const;
    // The folder's subfolders in listing order; none for a folder that is not there.
    QStringList subfolders(const QString& folder) const;
    // Something that is not a folder has this name in the folder.
    bool holdsOtherEntry(const QString& folder, const QString& name) const;
    // The main folder holds folders of the program's own standard structure ("02_Footage", "04_Graphics").
    bool mainIsLaidOutWithTheStandardStructure() const;

private:
    struct Reading;
    ProjectFolders(std::shared_ptr<Reading> reading, QString main);

    std::shared_ptr<Reading> m_reading;
    QString m_main;
    FileSystemKind m_fileSystem = FileSystemKind::posix;
};

}  // namespace kestrune
