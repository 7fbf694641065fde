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
        noFolderOfItsOwn,  // a project file loose in the home folder or one of the user's folders ("Downloads")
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
    // Where disks are mounted ("/media/ed") and the user's own folders ("Videos", "Documents"):
    // each holds far more than projects.
    QStringList farMoreFolders;
};

// Which folder is this project's own, and which of its folders takes which type? One reading of
// the project's folders answers both: every folder in it has one role, and the climb to the
// project's own folder and every search ask that role; nothing else judges a folder by its name.
//
// The project's own folder (its main folder, where its material and type folders lie):
//  1. A Resolve project has no folder of its own: its root. A folder project is its own folder.
//  2. A project file's: the first folder, from the one holding the file up, that the climb does not
//     pass. The climb passes a folder only on evidence: it holds nothing but the editor's things
//     (editor, edit, version, cache, export and render folders, this project's files, the way up),
//     and either its name says it is one of them and is not the project file's name
//     ("Job/Premiere/Job.prproj", but "Cut/Premiere/Cut.prproj" stops at "Cut"), or the climb
//     reaches a folder above it named like the project file ("Job/Job/Job.prproj": the outer one).
//     A folder holding only the project file and named otherwise is the project's own folder.
//  3. The climb never passes into a projects folder (a configured root that holds the project,
//     else the root its record gives, guessed from its place, while that holds nothing but the way
//     up; either is read like any other folder where the project keeps an editor or edit folder
//     directly in it), "/", the system's top folders, the home folder and the user's own folders,
//     a folder a disk is mounted in and what holds it, a folder it cannot read, or a folder that
//     holds another project. Stopped there, the own folder is the last one passed.
//  4. A project file lying loose in the home folder or one of the user's own folders has no folder
//     of its own: the reading fails with `noFolderOfItsOwn`, and nothing is filed for it.
// The root guessed for a project file is what this climb makes of it without one: the folder above
// the project's own folder.
// Another project is a folder holding the card offload's settings, one of the program's structures,
// or a project file that is not this project's, in it or in one of its folders that hold nothing but
// the editor's things, whatever they are called ("Cutdowns/15s/Edit/15s.prproj": "15s"). A folder
// that cannot be read is neither material nor another project. Folders the system fills by itself
// are never searched into. This project's own files (its file of the other editor, its older
// versions, the files of its version folders) make no other project. Folders on the way from the
// main folder to the project file are the project's own and never a type folder; editor caches are
// never looked into. Reads each folder once, when first asked.
class ProjectFolders {
public:
    static constexpr int kSearchedLevels = 5;  // as deep as the project scanner looks

    static Result<ProjectFolders, ProjectFoldersError> read(const ProjectFoldersInput& input,
                                                             std::shared_ptr<const FolderSource> source);
    // This machine's folders that hold far more than projects, besides "/" and the home folder.
    static QStringList farMoreFolders();

    // The project's own folder of a project file under the configured roots, as every placement
    // reads it.
    static Result<QString, ProjectFoldersError> ownFolderOf(const QString& projectFile,
                                                            const QStringList& configuredRoots, const QString& home,
                                                            std::shared_ptr<const FolderSource> source);
    // The same; where it cannot be read, the folder holding the file.
    static QString ownFolderOfProjectFile(const QString& projectFile, const QStringList& configuredRoots,
                                          const QString& home, std::shared_ptr<const FolderSource> source);
    // The projects folder a project file lies in when no configured root holds it: the folder above
    // its own folder.
    static QString rootForProjectFile(const QString& projectFile, const QString& home,
                                      std::shared_ptr<const FolderSource> source);
    // A folder that may hold projects: neither "/" nor the home folder nor one above it.
    static bool mayBeProjectsFolder(const QString& folder, const QString& home);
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
