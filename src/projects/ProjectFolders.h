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
};

class DiskFolderSource : public FolderSource {
public:
    std::optional<FolderListing> list(const QString& folder) const override;
    QString realPath(const QString& path) const override;
    FileSystemKind fileSystem(const QString& folder) const override;
};

// The one role each folder of a project's surroundings has.
enum class FolderRole {
    project,       // the project's own folder, its main folder and every folder between them
    editor,        // where an editor keeps this project's files ("Premiere", "01_Adobe")
    version,       // a kept version of this project ("v2", "Old", "2024-05-01")
    editorCache,   // what an editor fills by itself: auto-saves, backups, previews, caches
    otherProject,  // another project: a project file, the card offload's, one of the program's
                   // structures, or a folder that cannot be read (it may hold one)
    system,        // what the system or a network disk fills by itself ("@eaDir", "$RECYCLE.BIN")
    type,          // a folder of a kind of download or material
    plain,
};

struct ProjectFoldersError {
    enum class Kind {
        noProjectFolder,  // no absolute folder to place into, or one that holds far more than projects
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
};

// Which folder is this project's own, and which of its folders takes which type? One reading of
// the project's folders answers both: every folder in it has one role, and the main-folder walk
// and every search ask that role; nothing else judges a folder by its name.
//
// The main folder (where the type folders sit or are made):
//  1. A Resolve project has no folder of its own: its root.
//  2. The project's own folder: a folder project itself, else the folder holding the project file.
//     It must be there; "/", the home folder and their ancestors are never a project's folder.
//     Outside every root: that folder. The root (the innermost configured root that holds it,
//     compared with links resolved; the project's own root, a guess from its file's place, only
//     where none does) otherwise bounds the walk.
//  3. The editor and version folders holding the project file ("Premiere Projects/v2") pass on to
//     the folder holding them when that holds no other project, and so do plain folders above them
//     that hold nothing but this project's ("Editing", "01_Edit", "Post") when the folder above
//     holds the project's material; a root that lies among them was a guess and stands above them.
//     A root reached so is this one project: the main folder.
//  4. From there, climb to the first folder holding a type folder by its whole name, while the
//     folder above lies strictly inside the root and holds no other project. None found: where the
//     climb started. A folder that holds only this project's files ("Edit") also passes into the
//     root when the root holds type folders and no other project.
// Another project is a folder holding a project file that is not this project's, the card
// offload's settings, or one of the program's structures; a folder that cannot be read may hold
// one, so the climb never passes it. Folders the system fills by itself are never searched into. This project's own files (its file of
// the other editor, its older versions, the files of its version folders) make no other project.
// Folders on the way from the main folder to the project file are the project's own and never a
// type folder; editor caches are never looked into. Reads each folder once, when first asked.
class ProjectFolders {
public:
    static constexpr int kSearchedLevels = 5;  // as deep as the project scanner looks

    static Result<ProjectFolders, ProjectFoldersError> read(const ProjectFoldersInput& input,
                                                             std::shared_ptr<const FolderSource> source);

    // The root the place of a project file gives, as the editor reports it: the folder two levels
    // above it, or above the editor and version folders that hold it and nothing but this
    // project's files ("Job" for "Job/Premiere Projects/v2/Job.prproj"), and above plain folders
    // holding only those beside the project's material ("Deep" for "Deep/Editing/Premiere/Deep.prproj").
    static QString rootForProjectFile(const QString& projectFile, const QString& home,
                                      std::shared_ptr<const FolderSource> source);

    const QString& mainFolder() const { return m_main; }
    const QString& projectFolder() const { return m_own; }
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
    ProjectFolders(std::shared_ptr<Reading> reading, QString own, QString main);

    std::shared_ptr<Reading> m_reading;
    QString m_own;
    QString m_main;
    FileSystemKind m_fileSystem = FileSystemKind::posix;
};

}  // namespace kestrune
