/*
 * Checks where a downloaded asset lands inside an editing project, from one table of folder
 * layouts that gives each project's expected main folder and the landing of each asset type below
 * it. The first test turns a layout's entries into an in-memory folder source and asks a
 * PathResolver only for plans. The second builds the same entries as real folders, plans with a
 * resolver and then lets a FileProcessor place a file of each type, so folders made by one
 * placement are there for the next plan. Paths in the table are relative, and each test puts its
 * own base in front. A layout with an empty main folder expects an error, and both tests then
 * check the error's kind and skip the landings. Links are checked only on disk, and unreadable
 * folders only in memory.
 */
#include "core/SystemErrorText.h"
#include "intake/FileProcessor.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "support/LayoutTree.h"
#include "support/MemorySettings.h"
#include "support/PlacementRequests.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace kestrune;

namespace {

using Kind = PathResolverError::Kind;
using Landings = QMap<AssetType, QString>;  // below the main folder

// Where each type lands in a project without folders of its own yet (mood "Happy", category "Whoosh").
const Landings kNewProject{
    {AssetType::music, "03_Audio/Mood/Happy"},   {AssetType::vo, "03_Audio/03_VO"},
    {AssetType::sfx, "04_SFX/Whoosh"},           {AssetType::footage, "Footage"},
    {AssetType::graphic, "04_Visuals/01_Graphics"}, {AssetType::motionGraphic, "04_Visuals/01_Graphics"},
    {AssetType::stockFootage, "04_Visuals/StockFootage"},
};

// The program's own structure keeps its folders: one folder numbered 04, graphics in one place.
const Landings kStandardStructure{
    {AssetType::music, "03_Audio/Mood/Happy"},         {AssetType::vo, "03_Audio/03_VO"},
    {AssetType::sfx, "03_Audio/02_SFX/Whoosh"},        {AssetType::footage, "02_Footage"},
    {AssetType::graphic, "04_Graphics"},               {AssetType::motionGraphic, "04_Graphics"},
    {AssetType::stockFootage, "02_Footage/StockFootage"},
};

// Takes the landings by value, so the shared tables stay as they are and a row states only what
// differs. For example, kNewProject with footage changed to "Extras/Raw" keeps its other landings,
// and only "Footage" is replaced. Empty changes give an equal copy.
Landings with(Landings landings, const Landings& changes) {
    // operator[] overwrites a type that is present and adds one that is not, so a change can't be
    // lost because the base table lacks its key.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) landings[it.key()] = it.value();
    return landings;
}

// A project's surroundings, relative to a base folder. An entry is a folder, or a file when it has
// a file's extension or starts with "file:" (something that took a folder's name).
struct Layout {
    // Shown through SCOPED_TRACE when a check fails, which is how a failure inside the loops is
    // traced to its row. The rows give string literals, so the pointer outlives the list that
    // layouts() returns.
    const char* label;
    // Order matters for unreadable folders: in memory, such an entry empties the listing built so
    // far, so it has to follow the entries that lie below the same folder.
    QStringList entries;
    // Becomes the root in the ProjectInfo, which several rows deliberately set too deep or too
    // high. It is separate from configuredRoots, and the two may disagree: a row can give
    // "Projects/Deep/Editing" here and configure "Projects".
    QString root;                   // the project's root
    // Need not exist among the entries: the rows for removed projects name a file or folder that
    // is absent, or one whose place a plain file has taken.
    QString project;                // its file or folder, or a Resolve pseudo path
    // The folder expected from mainFolder(), relative to the base. It also prefixes every landing,
    // so a wrong value here makes the checks of all types in the row fail.
    QString main;                   // empty: the reading fails with `error`
    // Needs an entry for each type except unknown when main is set. A type left out reads as an
    // empty string, and the expected folder then ends in a bare slash. Rows that expect an error
    // leave it empty, as it isn't read there.
    Landings landings;
    // Matched by whole path parts, the folder itself included. The memory test holds every planned
    // folder against it, the disk test only folders that were not there before the placements.
    QStringList untouchable;        // other projects, the editor's folders: nothing lands below them
    // An empty list means that no projects folder is configured, which leaves the resolver with
    // the root in the ProjectInfo. The disk test gives the same list to the processor's settings,
    // so both work from the same roots.
    QStringList configuredRoots;
    // Read only when main is empty. Rows are filled by position, so a row with a main folder that
    // needs links or onDisk still has to write a kind here, and its value has no effect.
    Kind error = Kind::projectGone;
    // Both sides are relative to the tree. The link comes first here, while QFile::link takes the
    // target first. A row with links is left out of the memory test.
    QList<QPair<QString, QString>> links = {};  // link, target
    // False in rows that hold an unreadable folder or that depend on which folder is the home
    // folder, as the disk test sets up neither. Such rows are covered by the memory test alone.
    bool onDisk = true;             // also through real folders and the processor
};

// A folder that cannot be read: "unreadable:Projects/Job" (only without the disk).
const QString kUnreadable = QStringLiteral("unreadable:");

// The prefix is tested first, so an unreadable entry counts as a folder whatever its last part
// looks like. Everything else follows the same rule as the entries made on disk.
bool isFile(const QString& entry) { return !entry.startsWith(kUnreadable) && test::isFileEntry(entry); }

// Gives the path without its marker, so "unreadable:Projects/Job" becomes "Projects/Job". The test
// helper deals with the other entries, which keeps both tests on one notation.
QString entryPath(const QString& entry) {
    return entry.startsWith(kUnreadable) ? entry.mid(kUnreadable.size()) : test::entryPath(entry);
}

// The surroundings as a table, so that the reading is asked without the disk.
class MemoryFolders : public FolderSource {
public:
    // Builds the whole table once; nothing changes it afterwards. The base must not end in a
    // slash, and entries must not start or end with one or hold two in a row, because split()
    // keeps empty parts and would make folders without a name.
    MemoryFolders(const QString& base, const QStringList& entries) {
        // The base is listed even without entries, so asking for it finds an empty folder and not
        // a missing one.
        m_listings.insert(base, {});
        for (const QString& entry : entries) {
            const QString path = base + "/" + entryPath(entry);
            // Speaks of the entry's last part only. In "file:Projects/Job/Drone
            // Footage.mp4/SYNOPHOTO_THUMB_M.jpg" the part "Drone Footage.mp4" is still a folder,
            // since more follows it.
            const bool file = isFile(entry);
            // Every folder on the way.
            QString folder = base;
            const QStringList parts = entryPath(entry).split('/');
            // Walks down from the base and records each part in its parent's listing.
            // "Projects/Job/Job.prproj" puts "Projects" into the base, "Job" into Projects and the
            // file into Job, so a row need not list the folders in between.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const QString child = folder + "/" + parts[i];
                // This reference holds only until the next insertion into m_listings, since a
                // growing QHash moves its values. The steps below therefore finish with the
                // parent's listing before the child's listing is created.
                FolderListing& listing = m_listings[folder];
                // Only the last part can be the file; the parts before it take the folder branch.
                if (i + 1 == parts.size() && file) {
                    // The marker of a card offload sets a flag and is left out of the other
                    // entries, so a reader of the listing learns of it through offloadProject
                    // alone.
                    if (parts[i] == ".cardkeep-project.json") listing.offloadProject = true;
                    else listing.otherEntries.append(parts[i]);
                    // A file whose name is recognised as an editor's project goes into
                    // projectFiles as well as into otherEntries. Neither list is checked for
                    // duplicates, so a file entry written twice in a row would appear twice.
                    if (nleTypeFromProjectPath(parts[i])) listing.projectFiles.append(parts[i]);
                    // The file is known by its full path but gets no listing of its own. That lets
                    // list() treat a file in a folder's place, as with "file:Projects/ProjB", as
                    // no folder, while realPath() still finds it.
                    m_files.insert(child);
                } else {
                    // Entries share parents, so the name may be there already. With
                    // "Projects/01_Alpha/Alpha.prproj" and "Projects/02_Beta/Beta.prproj" the base
                    // would otherwise list "Projects" twice.
                    if (!listing.folders.contains(parts[i])) listing.folders.append(parts[i]);
                    // operator[] adds an empty listing for a new folder and leaves one that is
                    // already filled alone. Without it an empty folder at the end of an entry,
                    // such as "Projects/Job/03_Audio", would be named by its parent and yet be
                    // reported as missing.
                    m_listings[child];
                }
                folder = child;
            }
            // What it holds is not to be seen.
            if (entry.startsWith(kUnreadable)) m_listings[path] = FolderListing{{}, {}, {}, false, EACCES};
        }
    }
    // Keeps two failures apart: a folder that is missing, or is really a file, gives nullopt,
    // while an unreadable one gives a listing with EACCES in it. The rows for projectGone and
    // unreadable depend on this difference.
    std::optional<FolderListing> list(const QString& folder) const override {
        const auto it = m_listings.constFind(folder);
        if (it == m_listings.cend()) return std::nullopt;
        return *it;
    }
    // A known folder or file is its own real path, and an unknown one gives an empty string. There
    // is no way to express a link here, which is why rows with links need the disk.
    QString realPath(const QString& path) const override {
        return m_listings.contains(path) || m_files.contains(path) ? path : QString();
    }
    // The same answer for every path, so the expected results don't vary with the disk of the
    // machine that runs the tests.
    FileSystemKind fileSystem(const QString&) const override { return FileSystemKind::posix; }

private:
    // Keyed by the full path with the base in front and no slash at the end; lookups are exact, so
    // case and spelling have to match. Holds the base and every folder named by an entry or passed
    // on the way to one.
    QHash<QString, FolderListing> m_listings;
    // Full paths of the files, kept apart from the folders so that a file exists for realPath()
    // but not for list().
    QSet<QString> m_files;
};

// Makes the project as the resolver receives it, with a new id on each call; the tests call it
// once for each layout and use that one project throughout. The name is the last path part without
// its last extension, so ".../v12/Deep_v12.prproj" gives "Deep_v12" although the folder is called
// "Deep".
ProjectInfo projectOf(const Layout& layout, const QString& base) {
    // A pseudo path names no place on disk, so it is passed on unchanged, while the root still
    // gets the base. With base "/t", the project "/resolve-project/Film" keeps that path and has
    // the root "/t/Media/Film".
    const bool pseudo = layout.project.startsWith(PathResolver::kResolveProjectPrefix);
    return {QUuid::createUuid(), QFileInfo(layout.project).completeBaseName(), base + "/" + layout.root,
            pseudo ? layout.project : base + "/" + layout.project, 0};
}

// Turns a row's relative paths into full ones for either base. An empty list stays empty, which
// matters for the configured roots: no root must not turn into the base itself.
QStringList below(const QString& base, const QStringList& relative) {
    QStringList paths;
    for (const QString& path : relative) paths.append(base + "/" + path);
    return paths;
}

// The complete set of folders, for the rows that need all of them. Rows about a partly kept
// structure write out their few folders instead, because which ones remain is the point of those
// rows.
const QStringList kStructure{"01_Adobe", "02_Footage", "03_Audio", "04_Graphics", "05_Subs", "98_Documents",
                             "99_Exports"};

// Puts folder names below the fixed project "Projects/Job". The result is a plain list of entries,
// to which a row adds its project file and further folders with +.
QStringList inJob(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) out.append("Projects/Job/" + folder);
    return out;
}

// Each class of layouts a rule of the reading covers, with the main folder it gives and where
// every type lands below it.
QList<Layout> layouts() {
    // Summer makes Acme a folder that holds more than one project, so Winter must stop at its own
    // folder. Its music is therefore expected in "Projects/Acme/Winter/03_Audio/Mood/Happy",
    // although "Projects/Acme/Music/Mood/Happy" exists one level up and would fit by name.
    const QStringList sharedMusic{"Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Winter/Premiere/v2/Winter.prproj",
                                  "Projects/Acme/Music/Mood/Happy"};
    // Fields are given in the order of Layout, and those left out at the end keep their defaults.
    // For example, the row with "Extras/Promo/Promo.drp" expects main folder "Projects/Job" and
    // footage in "Projects/Job/Extras/Raw". Music stays at "03_Audio/Mood/Happy", because the only
    // music folder there belongs to Promo, which is listed as untouchable. A new row runs in both
    // tests unless it has links or sets onDisk to false.
    return {
        // Which folder is the project's own.
        {"numbered project folders in a root",
         {"Projects/01_Alpha/Alpha.prproj", "Projects/02_Beta/Beta.prproj", "Projects/03_Gamma/Gamma.prproj"},
         "Projects", "Projects/02_Beta/Beta.prproj", "Projects/02_Beta", kNewProject},
        {"a plain project beside numbered ones",
         {"Projects/01_Alpha/Alpha.prproj", "Projects/02_Beta/Beta.prproj", "Projects/02_Beta/03_Audio",
          "Projects/Delta/Delta.prproj"},
         "Projects", "Projects/Delta/Delta.prproj", "Projects/Delta", kNewProject, {"Projects/02_Beta"}},
        {"a root that is one project, with renders beside",
         {"Work/Premiere/Film.prproj", "Work/02_Footage", "Work/03_Audio", "Work/Renders"}, "Work",
         "Work/Premiere/Film.prproj", "Work", kStandardStructure, {"Work/Premiere"}},
        {"a Resolve project", {"Media/Film"}, "Media/Film", "/resolve-project/Film", "Media/Film", kNewProject},
        {"client and year folders",
         {"Projects/Acme/2024/Brand Video/Brand Video.prproj", "Projects/Acme/2023/Spot/Spot.prproj"}, "Projects",
         "Projects/Acme/2024/Brand Video/Brand Video.prproj", "Projects/Acme/2024/Brand Video", kNewProject},
        {"a project name holding raw", {"Projects/Acme/Crawford Wedding/Crawford Wedding.prproj"}, "Projects",
         "Projects/Acme/Crawford Wedding/Crawford Wedding.prproj", "Projects/Acme/Crawford Wedding", kNewProject},
        {"names with spaces and other scripts",
         {"Projects/Клиент Ωmega/Фильм 映画/Фильм 映画.prproj", "Projects/Клиент Ωmega/Другой/Другой.prproj"},
         "Projects", "Projects/Клиент Ωmega/Фильм 映画/Фильм 映画.prproj", "Projects/Клиент Ωmega/Фильм 映画",
         kNewProject},
        {"a shared music folder beside a project whose file lies deeper", sharedMusic, "Projects",
         "Projects/Acme/Winter/Premiere/v2/Winter.prproj", "Projects/Acme/Winter", kNewProject,
         {"Projects/Acme/Music", "Projects/Acme/Summer"}},

        // a. The editor's caches and backups are never a type folder and never searched into.
        {"a: Premiere's previews and no audio folder yet",
         {"Projects/Job/Job.prproj", "Projects/Job/Adobe Premiere Pro Audio Previews",
          "Projects/Job/Adobe Premiere Pro Video Previews"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Adobe Premiere Pro Audio Previews", "Projects/Job/Adobe Premiere Pro Video Previews"}},
        {"a: auto-saves and backups holding folders named like types",
         {"Projects/Job/Premiere/Job.prproj", "Projects/Job/Premiere/Adobe Premiere Pro Auto-Save/Music",
          "Projects/Job/Backup/Footage", "Projects/Job/Backup/03_Audio"},
         "Projects", "Projects/Job/Premiere/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Premiere", "Projects/Job/Backup"}},
        {"a: Premiere's captured voice-over and an encoder's folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Adobe Premiere Pro Captured Audio",
          "Projects/Job/Adobe Media Encoder Footage"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Adobe Premiere Pro Captured Audio", "Projects/Job/Adobe Media Encoder Footage"}},
        {"a: a project opened from its auto-save folder",
         {"Projects/Job/Premiere/Job.prproj", "Projects/Job/03_Audio",
          "Projects/Job/Premiere/Adobe Premiere Pro Auto-Save/Job--0f8fad5b-d9cb-469f-a165-70867728950e-2024-05-01_10-00-00.prproj"},
         "Projects", "Projects/Job/Premiere/Adobe Premiere Pro Auto-Save/Job--0f8fad5b-d9cb-469f-a165-70867728950e-2024-05-01_10-00-00.prproj",
         "Projects/Job", kNewProject, {"Projects/Job/Premiere"}},
        {"a: a project opened from a backup folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Backup/Job_backup.prproj", "Projects/Job/03_Audio"},
         "Projects", "Projects/Job/Backup/Job_backup.prproj", "Projects/Job", kNewProject, {"Projects/Job/Backup"}},
        {"a: a project opened from the editor's dated backups",
         {"Projects/Job/Resolve/Job.drp", "Projects/Job/Resolve/Backup/Job_2024-05-01_10-00.drp", "Projects/Job/Footage"},
         "Projects", "Projects/Job/Resolve/Backup/Job_2024-05-01_10-00.drp", "Projects/Job", kNewProject,
         {"Projects/Job/Resolve"}},
        {"a: a project named like a backup folder",
         {"Projects/Backup/Backup.prproj", "Projects/Other/Other.prproj", "Projects/Music"}, "Projects",
         "Projects/Backup/Backup.prproj", "Projects/Backup", kNewProject, {"Projects/Other", "Projects/Music"}},
        {"a: Resolve's caches",
         {"Projects/Reel/Reel.drp", "Projects/Reel/CacheClip/Footage", "Projects/Reel/OptimizedMedia/Raw",
          "Projects/Reel/ProxyMedia/Stock Footage"},
         "Projects", "Projects/Reel/Reel.drp", "Projects/Reel", kNewProject,
         {"Projects/Reel/CacheClip", "Projects/Reel/OptimizedMedia", "Projects/Reel/ProxyMedia"}},
        {"a: the template media of motion graphics",
         {"Projects/Job/Job.prproj", "Projects/Job/Motion Graphics Template Media", "Projects/Job/04_Visuals"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Motion Graphics Template Media"}},

        // b. Another project is never entered, and the climb never passes a folder that holds one.
        {"b: a sub-project with its own footage folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Cutdowns/Cutdowns.prproj", "Projects/Job/Cutdowns/02_Footage"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject, {"Projects/Job/Cutdowns"}},
        {"b: a sibling laid out with the structure before its project file",
         {"Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Winter/02_Footage", "Projects/Acme/Winter/03_Audio",
          "Projects/Acme/Music"},
         "Projects", "Projects/Acme/Summer/Summer.prproj", "Projects/Acme/Summer", kNewProject,
         {"Projects/Acme/Winter", "Projects/Acme/Music"}},
        {"b: a sub-project keeping its file in an editor folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Teaser/Premiere/Teaser.prproj", "Projects/Job/Teaser/Footage",
          "Projects/Job/Teaser/Music"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject, {"Projects/Job/Teaser"}},
        {"b: a card offload's project beside",
         {"Projects/Acme/Spot/Spot.prproj", "Projects/Acme/Shoot/.cardkeep-project.json", "Projects/Acme/Shoot/Footage",
          "Projects/Acme/03_Audio"},
         "Projects", "Projects/Acme/Spot/Spot.prproj", "Projects/Acme/Spot", kNewProject,
         {"Projects/Acme/Shoot", "Projects/Acme/03_Audio"}},
        {"b: a Resolve project inside, deeper than the search looks",
         {"Projects/Job/Job.prproj", "Projects/Job/Extras/Promo/Promo.drp", "Projects/Job/Extras/Promo/Music",
          "Projects/Job/Extras/Raw"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", with(kNewProject, {{AssetType::footage, "Extras/Raw"}}),
         {"Projects/Job/Extras/Promo"}},

        // c. This project's own files make no other project, with a configured or a guessed root.
        {"c: versions in the editor folder, the root guessed from the report",
         {"Work/Job/Premiere Projects/v1/Job.prproj", "Work/Job/Premiere Projects/v2/Job.prproj", "Work/Job/03_Audio"},
         "Work/Job/Premiere Projects", "Work/Job/Premiere Projects/v2/Job.prproj", "Work/Job", kNewProject,
         {"Work/Job/Premiere Projects"}},
        {"c: versions in the editor folder, a configured root",
         {"Work/Job/Premiere Projects/v1/Job.prproj", "Work/Job/Premiere Projects/v2/Job.prproj", "Work/Job/03_Audio"},
         "Work", "Work/Job/Premiere Projects/v2/Job.prproj", "Work/Job", kNewProject, {"Work/Job/Premiere Projects"}},
        {"c: version folders without an editor folder",
         {"Projects/Job/v1/Job.prproj", "Projects/Job/v2/Job.prproj", "Projects/Job/02_Footage"}, "Projects",
         "Projects/Job/v2/Job.prproj", "Projects/Job", kStandardStructure, {"Projects/Job/v1", "Projects/Job/v2"}},
        {"c: version folders without an editor folder, the root guessed",
         {"Projects/Job/v1/Job.prproj", "Projects/Job/v2/Job.prproj", "Projects/Job/02_Footage"}, "Projects/Job",
         "Projects/Job/v2/Job.prproj", "Projects/Job", kStandardStructure, {"Projects/Job/v1", "Projects/Job/v2"}},
        {"c: an edit folder with old versions and a dated archive",
         {"Projects/Job/Edit/Job.prproj", "Projects/Job/Edit/_Old/Job_v1.prproj",
          "Projects/Job/Archive/2023/Job 2023-05-01.prproj", "Projects/Job/03_Audio"},
         "Projects", "Projects/Job/Edit/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Edit", "Projects/Job/Archive"}},
        {"c: an edit folder, the root guessed from the report",
         {"Projects/Job/Edit/Job.prproj", "Projects/Job/Edit/_Old/Job_v1.prproj", "Projects/Job/03_Audio"},
         "Projects/Job", "Projects/Job/Edit/Job.prproj", "Projects/Job", kNewProject, {"Projects/Job/Edit"}},
        {"c: a project named like a version folder",
         {"Projects/Archive/Archive.prproj", "Projects/Other/Other.prproj", "Projects/Footage"}, "Projects",
         "Projects/Archive/Archive.prproj", "Projects/Archive", kNewProject, {"Projects/Other", "Projects/Footage"}},
        {"c: the project's file of the other editor",
         {"Projects/Job/Premiere/Job.prproj", "Projects/Job/Resolve/Job.drp", "Projects/Job/Footage"}, "Projects",
         "Projects/Job/Premiere/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/Premiere", "Projects/Job/Resolve"}},
        {"c: dated versions in project files, the root guessed",
         {"Projects/Job/Project Files/2024-05-01/Job.prproj", "Projects/Job/Project Files/2024-04-20/Job.prproj",
          "Projects/Job/Music"},
         "Projects/Job/Project Files", "Projects/Job/Project Files/2024-05-01/Job.prproj", "Projects/Job",
         with(kNewProject, {{AssetType::music, "Music/Mood/Happy"}, {AssetType::vo, "03_Audio/03_VO"}}),
         {"Projects/Job/Project Files"}},

        // d. The folders on the way to the project file are never a type folder.
        // A folder named like its project file is the project's own, whatever type its name says.
        {"d: a project named like a type beside a type folder", {"Projects/Band/Music/Music.prproj", "Projects/Band/Photos"},
         "Projects", "Projects/Band/Music/Music.prproj", "Projects/Band/Music", kNewProject, {"Projects/Band/Photos"}},
        {"d: a project named like footage beside a music folder",
         {"Projects/Acme/Footage/Footage.prproj", "Projects/Acme/Music"}, "Projects",
         "Projects/Acme/Footage/Footage.prproj", "Projects/Acme/Footage", kNewProject, {"Projects/Acme/Music"}},
        // A type's word beside an edit word names nothing: not a part of the project, and so its own.
        {"d: the project file in a folder named with a type's word",
         {"Projects/Job/Audio Edit/Job.prproj", "Projects/Job/02_Footage"}, "Projects",
         "Projects/Job/Audio Edit/Job.prproj", "Projects/Job/Audio Edit", kNewProject, {"Projects/Job/02_Footage"}},

        // e. A project whose folder is gone, or no longer a folder, fails.
        {"e: a removed project beside the client's shared music",
         {"Projects/Acme/Music/Mood/Happy", "Projects/Acme/Other/Other.prproj"}, "Projects",
         "Projects/Acme/Spring Ad/Spring Ad.prproj", "", {}, {}},
        {"e: a folder project replaced by a file", {"file:Projects/ProjB", "Projects/ProjA/03_Audio"}, "Projects",
         "Projects/ProjB", "", {}, {}},
        {"e: the editor folder holding the file removed", {"Projects/Job/03_Audio"}, "Projects",
         "Projects/Job/Premiere/Job.prproj", "", {}, {}},
        {"e: the editor folder replaced by a file", {"Projects/Job/03_Audio", "file:Projects/Job/Premiere"},
         "Projects", "Projects/Job/Premiere/Job.prproj", "", {}, {}},

        // f. The home folder and "/" are never a project's folder or root.
        {"f: a Resolve project whose root is the home folder", {"home/ed/04_SFX"}, "home/ed", "/resolve-project/Film",
         "", {}, {}, {}, Kind::noProjectFolder, {}, false},
        {"f: a project file in the home folder", {"home/ed/Edit.prproj", "home/ed/Music"}, "home", "home/ed/Edit.prproj",
         "", {}, {}, {}, Kind::noFolderOfItsOwn, {}, false},
        {"f: the home folder as a root", {"home/ed/Job/Job.prproj", "home/ed/Music"}, "home/ed", "home/ed/Job/Job.prproj",
         "home/ed/Job", kNewProject, {"home/ed/Music"}, {"home/ed", "home"}, Kind::projectGone, {}, false},

        // g. One project has one place when configured roots nest.
        {"g: nested roots, the project found in the outer one",
         {"Projects/Acme/Job/Job.prproj", "Projects/Acme/Music"}, "Projects", "Projects/Acme/Job/Job.prproj",
         "Projects/Acme/Job", kNewProject, {"Projects/Acme/Music"}, {"Projects", "Projects/Acme"}},
        {"g: nested roots, the project found in the inner one",
         {"Projects/Acme/Job/Job.prproj", "Projects/Acme/Music"}, "Projects/Acme", "Projects/Acme/Job/Job.prproj",
         "Projects/Acme/Job", kNewProject, {"Projects/Acme/Music"}, {"Projects", "Projects/Acme"}},

        // h. The program's structure is known by its folders' names.
        {"h: the whole structure", inJob(kStructure) + QStringList{"Projects/Job/01_Adobe/Job.prproj"}, "Projects",
         "Projects/Job/01_Adobe/Job.prproj", "Projects/Job", kStandardStructure, {"Projects/Job/01_Adobe"}},
        {"h: three of its folders kept",
         {"Projects/Job/Job.prproj", "Projects/Job/02_Footage", "Projects/Job/03_Audio", "Projects/Job/04_Graphics"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kStandardStructure},
        {"h: graphics and exports kept", {"Projects/Job/Job.prproj", "Projects/Job/04_Graphics", "Projects/Job/99_Exports"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kStandardStructure},
        {"h: numbered audio alone is no structure", {"Projects/Job/Job.prproj", "Projects/Job/03_Audio", "Projects/Job/Footage"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject},

        // n. The project's own folder of a kind takes that kind wherever it lies, stock footage and
        // motion graphics too; the editor's bin names it.
        {"n: the project's own B-roll beside its footage and music",
         {"Projects/Job/Job.prproj", "Projects/Job/Footage", "Projects/Job/B-Roll", "Projects/Job/Music"}, "Projects",
         "Projects/Job/Job.prproj", "Projects/Job",
         with(kNewProject, {{AssetType::music, "Music/Mood/Happy"}, {AssetType::stockFootage, "B-Roll"}})},
        {"n: numbered stock and animation folders one level down",
         {"Projects/Job/Job.prproj", "Projects/Job/Media/02_Stock Footage", "Projects/Job/Graphics/03_Animation"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job",
         with(kNewProject, {{AssetType::graphic, "Graphics"}, {AssetType::motionGraphic, "Graphics/03_Animation"},
                            {AssetType::stockFootage, "Media/02_Stock Footage"}})},
        {"n: the program's structure holding the user's B-roll and MOGRTs",
         inJob(kStructure) + QStringList{"Projects/Job/01_Adobe/Job.prproj", "Projects/Job/02_Footage/B-Roll",
                                         "Projects/Job/04_Graphics/MOGRT"},
         "Projects", "Projects/Job/01_Adobe/Job.prproj", "Projects/Job",
         with(kStandardStructure, {{AssetType::motionGraphic, "04_Graphics/MOGRT"},
                                   {AssetType::stockFootage, "02_Footage/B-Roll"}}),
         {"Projects/Job/01_Adobe"}},

        // i. Folders the system or a network disk fills by itself are never a type folder and never
        // searched into; nor is a folder named after one media file.
        {"i: a network share's metadata of loose clips",
         {"Projects/Job/Job.prproj", "Projects/Job/@eaDir/Drone Footage.mp4", "Projects/Job/@eaDir/Intro SFX.wav/Whoosh",
          "Projects/Job/Stills/@eaDir/Logo Graphics.png", "file:Projects/Job/Drone Footage.mp4/SYNOPHOTO_THUMB_M.jpg"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/@eaDir", "Projects/Job/Stills/@eaDir", "Projects/Job/Drone Footage.mp4"}},
        {"i: a share's recycle bin and snapshots",
         {"Projects/Job/Job.prproj", "Projects/Job/#recycle/03_Audio", "Projects/Job/#snapshot/GMT+01_2024-05-01/Graphics",
          "Projects/Job/@Recycle/Footage"},
         "Projects", "Projects/Job/Job.prproj", "Projects/Job", kNewProject,
         {"Projects/Job/#recycle", "Projects/Job/#snapshot", "Projects/Job/@Recycle"}},
        {"i: a project at a disk's top folder",
         {"Disk/Film.prproj", "Disk/System Volume Information/Music", "Disk/$RECYCLE.BIN/S-1-5-21/Footage",
          "Disk/lost+found/#1234/03_Audio", "Disk/RECYCLER/Graphics"},
         "Disk", "Disk/Film.prproj", "Disk", kNewProject,
         {"Disk/System Volume Information", "Disk/$RECYCLE.BIN", "Disk/lost+found", "Disk/RECYCLER"}},

        {"i: a share's metadata in the editor folder holding the project file",
         {"Projects/Job/Premiere/Job.prproj", "Projects/Job/Premiere/@eaDir/Job.prproj", "Projects/Job/@eaDir",
          "Projects/Job/Footage"},
         "Projects", "Projects/Job/Premiere/Job.prproj", "Projects/Job", with(kNewProject, {}),
         {"Projects/Job/Premiere", "Projects/Job/@eaDir", "Projects/Job/Premiere/@eaDir"}},
        {"i: a share's metadata beside the project file in a folder of its own",
         {"Projects/Job/Cut/Job.prproj", "Projects/Job/Cut/@eaDir/Job.prproj", "Projects/Job/Footage"}, "Projects",
         "Projects/Job/Cut/Job.prproj", "Projects/Job", kNewProject, {"Projects/Job/Cut/@eaDir"}},
        {"i: a share's metadata in a version folder above the project file",
         {"Projects/Job/Premiere Projects/v2/Job.prproj", "Projects/Job/Premiere Projects/@eaDir",
          "Projects/Job/Premiere Projects/v2/#recycle", "Projects/Job/Audio"},
         "Projects", "Projects/Job/Premiere Projects/v2/Job.prproj", "Projects/Job", with(kNewProject, {{AssetType::music, "Audio/Mood/Happy"}, {AssetType::vo, "Audio/03_VO"}}),
         {"Projects/Job/Premiere Projects", "Projects/Job/Premiere Projects/@eaDir"}},

        // j. A kind of material kept in a folder of its family, below a folder of its own.
        {"j: sound effects below the audio folder's own folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Audio/Sound Design/SFX"}, "Projects", "Projects/Job/Job.prproj",
         "Projects/Job",
         with(kNewProject, {{AssetType::music, "Audio/Mood/Happy"}, {AssetType::vo, "Audio/03_VO"},
                            {AssetType::sfx, "Audio/Sound Design/SFX/Whoosh"}})},
        {"j: graphics below the visuals' own folder",
         {"Projects/Job/Job.prproj", "Projects/Job/Visuals/Client/Graphics"}, "Projects", "Projects/Job/Job.prproj",
         "Projects/Job",
         with(kNewProject, {{AssetType::graphic, "Visuals/Client/Graphics"}, {AssetType::motionGraphic, "Visuals/Client/Graphics"},
                            {AssetType::stockFootage, "Visuals/StockFootage"}})},

        // k. A folder that cannot be read fails with the system's reason, or may hold another project.
        {"k: the project's folder cannot be read", {"Projects/Other/03_Audio", "unreadable:Projects/Job"}, "Projects",
         "Projects/Job/Job.prproj", "", {}, {}, {}, Kind::unreadable, {}, false},
        {"k: the climb never passes a folder it cannot read",
         {"Projects/Acme/Job/Job.prproj", "Projects/Acme/Music", "unreadable:Projects/Acme/Locked"}, "Projects",
         "Projects/Acme/Job/Job.prproj", "Projects/Acme/Job", kNewProject, {"Projects/Acme/Music", "Projects/Acme/Locked"},
         {}, Kind::projectGone, {}, false},
        {"k: nor one it cannot read above it",
         {"Projects/Acme/Job/Job.prproj", "unreadable:Projects/Acme"}, "Projects", "Projects/Acme/Job/Job.prproj",
         "Projects/Acme/Job", kNewProject, {}, {}, Kind::projectGone, {}, false},

        // l. The project's own folder lies above plain folders that hold only its editor folders, and a
        // root guessed from the project file's place never wins over a configured projects folder.
        {"l: editor folders in an editing folder, a stale guess and a configured root",
         {"Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep/Footage", "Projects/Deep/03_Audio",
          "Projects/Other/Other.prproj"},
         "Projects/Deep/Editing", "Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep",
         kNewProject, {"Projects/Deep/Editing", "Projects/Other"}, {"Projects"}},
        {"l: editor folders in an editing folder, only the stale guess",
         {"Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep/Footage", "Projects/Deep/03_Audio"},
         "Projects/Deep/Editing", "Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep",
         kNewProject, {"Projects/Deep/Editing"}},
        // A configured projects folder is never left, and entered only where it is named like the
        // file: one named otherwise may hold other jobs.
        {"l: editor folders in an editing folder configured as a projects folder",
         {"Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep/Footage"},
         "Projects/Deep/Editing", "Projects/Deep/Editing/Premiere/Versions/v12/Deep_v12.prproj",
         "Projects/Deep/Editing/Premiere", kNewProject, {"Projects/Deep/Editing/Premiere/Versions", "Projects/Deep/Footage"},
         {"Projects", "Projects/Deep/Editing"}},
        {"l: an editor folder in a projects folder named like the file",
         {"Projects/Deep/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep/Footage"}, "Projects/Deep",
         "Projects/Deep/Premiere/Versions/v12/Deep_v12.prproj", "Projects/Deep", kNewProject,
         {"Projects/Deep/Premiere/Versions"}, {"Projects", "Projects/Deep"}},
        {"l: a numbered edit folder with the structure beside it",
         {"Work/Spot/01_Edit/Premiere Pro/Spot.prproj", "Work/Spot/02_Footage", "Work/Spot/03_Audio"}, "Work/Spot/01_Edit",
         "Work/Spot/01_Edit/Premiere Pro/Spot.prproj", "Work/Spot", kStandardStructure, {"Work/Spot/01_Edit"}},
        {"l: a numbered edit folder, a configured root",
         {"Work/Spot/01_Edit/Premiere Pro/Spot.prproj", "Work/Spot/02_Footage", "Work/Spot/03_Audio",
          "Work/Teaser/Teaser.prproj"},
         "Work/Spot/01_Edit", "Work/Spot/01_Edit/Premiere Pro/Spot.prproj", "Work/Spot", kStandardStructure,
         {"Work/Spot/01_Edit", "Work/Teaser"}, {"Work"}},
        {"l: a post folder holding the project files",
         {"Films/Reel/Post/Projects/Reel.prproj", "Films/Reel/Post/Projects/Reel_v2.prproj", "Films/Reel/Rushes",
          "Films/Other/Other.prproj"},
         "Films", "Films/Reel/Post/Projects/Reel_v2.prproj", "Films/Reel",
         with(kNewProject, {{AssetType::footage, "Rushes"}}), {"Films/Reel/Post", "Films/Other"}, {"Films"}},
        {"l: two plain folders above the editor folder, no configured root",
         {"P/Job/Post/Editing/Premiere/Job.prproj", "P/Job/Music"}, "P/Job/Post/Editing",
         "P/Job/Post/Editing/Premiere/Job.prproj", "P/Job",
         with(kNewProject, {{AssetType::music, "Music/Mood/Happy"}, {AssetType::vo, "03_Audio/03_VO"}}), {"P/Job/Post"}},
        {"l: a client's folder holding only the project's editor folder is the project's",
         {"Clients/Acme/Premiere/Acme.prproj", "Clients/Beta/Beta.prproj"}, "Clients/Acme",
         "Clients/Acme/Premiere/Acme.prproj", "Clients/Acme", kNewProject, {"Clients/Acme/Premiere", "Clients/Beta"},
         {"Clients"}},

        // m. The climb never rises to a level that holds a folder it cannot read: it may hold another
        // project, whatever type folders lie beside it.
        {"m: a colleague's project beside the client's music, a configured root",
         {"Work/Acme/Spot/Spot.prproj", "unreadable:Work/Acme/Teaser", "Work/Acme/Music/Mood/Happy"}, "Work/Acme",
         "Work/Acme/Spot/Spot.prproj", "Work/Acme/Spot", kNewProject, {"Work/Acme/Music", "Work/Acme/Teaser"}, {"Work"},
         Kind::projectGone, {}, false},
        {"m: a colleague's project beside the client's music, the root guessed",
         {"Work/Acme/Spot/Spot.prproj", "unreadable:Work/Acme/Teaser", "Work/Acme/Music/Mood/Happy"}, "Work/Acme",
         "Work/Acme/Spot/Spot.prproj", "Work/Acme/Spot", kNewProject, {"Work/Acme/Music", "Work/Acme/Teaser"}, {},
         Kind::projectGone, {}, false},
        {"m: the project file in an editor folder, a colleague's project beside the footage",
         {"Work/Acme/Spot/Premiere/Spot_v3.prproj", "unreadable:Work/Acme/Teaser", "Work/Acme/Footage",
          "Work/Acme/03_Audio"},
         "Work/Acme/Spot", "Work/Acme/Spot/Premiere/Spot_v3.prproj", "Work/Acme/Spot", kNewProject,
         {"Work/Acme/Footage", "Work/Acme/03_Audio", "Work/Acme/Teaser", "Work/Acme/Spot/Premiere"}, {"Work"},
         Kind::projectGone, {}, false},
        {"m: an unreadable project two levels below the level above",
         {"Work/Acme/Spot/Premiere/Spot.prproj", "unreadable:Work/Acme/Old Clients/Beta", "Work/Acme/Music"}, "Work",
         "Work/Acme/Spot/Premiere/Spot.prproj", "Work/Acme/Spot", kNewProject,
         {"Work/Acme/Music", "Work/Acme/Old Clients", "Work/Acme/Spot/Premiere"}, {"Work"}, Kind::projectGone, {}, false},
        {"m: an unreadable folder in the folder named like the project, above its editing folder",
         {"Work/Acme/Spot/Editing/Premiere/Spot.prproj", "unreadable:Work/Acme/Spot/Locked", "Work/Acme/Spot/Footage"},
         "Work/Acme/Spot/Editing", "Work/Acme/Spot/Editing/Premiere/Spot.prproj", "Work/Acme/Spot",
         with(kNewProject, {{AssetType::footage, "Footage"}}), {"Work/Acme/Spot/Locked", "Work/Acme/Spot/Editing"},
         {"Work"}, Kind::projectGone, {}, false},

        // Roots and projects reached through links compare as the folders they are.
        {"a root through a link, the project by its real path",
         {"Share/Projects/Job/Premiere/Job.prproj", "Share/Projects/Job/03_Audio", "Home"}, "Home/Projects",
         "Share/Projects/Job/Premiere/Job.prproj", "Share/Projects/Job", kNewProject, {}, {}, Kind::projectGone,
         {{"Home/Projects", "Share/Projects"}}},
        {"the root by its real path, the project through a link",
         {"Share/Projects/Job/Premiere/Job.prproj", "Share/Projects/Job/03_Audio", "Home"}, "Share/Projects",
         "Home/Projects/Job/Premiere/Job.prproj", "Home/Projects/Job", kNewProject, {}, {}, Kind::projectGone,
         {{"Home/Projects", "Share/Projects"}}},
    };
}

// Turns a failed reading into an empty string, so a comparison with the expected folder fails with
// both values shown and the failed result is never dereferenced. The error's kind is lost, so rows
// that expect an error don't use this.
QString mainOf(const PathResolver& resolver, const ProjectInfo& project) {
    const auto main = resolver.mainFolder(project);
    return main ? *main : QString();
}

// Both arguments must have the same form, either full paths or paths relative to the tree, since
// they are compared as text. The check doesn't end the test, so one run reports every forbidden
// folder that was hit.
void expectNothingBelow(const QString& folder, const QStringList& untouchable) {
    // The added slash keeps the match to whole names: "Projects/Job/Backup/Music" lies below
    // "Projects/Job/Backup", but "Projects/Job/Backup2" does not. The equality covers landing in
    // the forbidden folder itself.
    for (const QString& forbidden : untouchable)
        EXPECT_FALSE(folder == forbidden || folder.startsWith(forbidden + "/")) << folder.toStdString();
}

}  // namespace

// Every layout read without the disk: the main folder, the folder each type lands in, its line and
// its bin, and that nothing lands in another project, in the editor's folders or outside.
TEST(ProjectPlacement, TheReadingOfAProjectsFoldersDecidesEveryDestination) {
    // An invented path that need not exist, because the folder source below answers for everything
    // under it.
    const QString base = "/t";
    for (const Layout& layout : layouts()) {
        if (!layout.links.isEmpty()) continue;  // links need the disk
        SCOPED_TRACE(layout.label);
        // A new source for each layout, so no folder of one row can be seen by the next.
        const auto source = std::make_shared<MemoryFolders>(base, layout.entries);
        const QStringList roots = below(base, layout.configuredRoots);
        // The default DeployConfig and the configured roots are handed over as callbacks, and
        // roots is captured by value, so the callback owns its copy. The last argument replaces
        // the disk with the table and declares "/t/home/ed" the home folder. That is the folder
        // the rows with "home/ed" are about.
        const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                    PathResolver::FolderReading{source, base + "/home/ed"});
        const ProjectInfo project = projectOf(layout, base);
        const auto main = resolver.mainFolder(project);
        if (layout.main.isEmpty()) {
            // An ASSERT leaves the whole test and so skips the layouts that remain. It is used
            // where the following lines read the error or the value, which exists only in the
            // matching case.
            ASSERT_FALSE(main.ok());
            EXPECT_EQ(main.error().kind, layout.error);
            // The destination has to fail for the same reason as the main folder, so a caller that
            // asks only for a destination learns the real cause. Music stands in for the types
            // here, as no landing is compared.
            const auto decision = resolver.decideDestination(
                test::placementRequest(project, AssetType::music), PlacementMode::plan);
            ASSERT_FALSE(decision.ok());
            EXPECT_EQ(decision.error().kind, layout.error);
            // Follows the reason from end to end: MemoryFolders put EACCES into the listing, and
            // the system's text for that number has to appear in the message.
            if (layout.error == Kind::unreadable)
                EXPECT_TRUE(decision.error().message().contains(systemErrorText(EACCES)))
                    << decision.error().message().toStdString();
            continue;
        }
        ASSERT_TRUE(main.ok()) << main.error().message().toStdString();
        EXPECT_EQ(*main, base + "/" + layout.main);
        for (AssetType type : kAllAssetTypes) {
            // The landing tables have no entry for unknown, so there is nothing to compare it
            // with.
            if (type == AssetType::unknown) continue;
            SCOPED_TRACE(rawValue(type).toStdString());
            const QString landing = layout.landings.value(type);
            // Only plans, so each type is decided against the layout exactly as written and no
            // type can influence another.
            const auto plan = resolver.decideDestination(test::placementRequest(project, type), PlacementMode::plan);
            ASSERT_TRUE(plan.ok()) << plan.error().message().toStdString();
            // For the project "Beta" in "Projects/02_Beta", a sound effect is expected in
            // "/t/Projects/02_Beta/04_SFX/Whoosh": the base, then the main folder, then the
            // landing.
            EXPECT_EQ(plan->folder, base + "/" + layout.main + "/" + landing);
            EXPECT_EQ(plan->line, test::lineAsFound(project, base + "/" + layout.main, plan->folder));
            // The bin is the planned folder's path below the main folder, so
            // "/t/Projects/Job/Extras/Raw" gives "Extras/Raw", the same text as the landing.
            EXPECT_EQ(resolver.binPathBelowMain(project, plan->folder), landing);
            // The planned folder is a full path, so the row's relative paths get the base first;
            // otherwise no comparison could ever match.
            expectNothingBelow(plan->folder, below(base, layout.untouchable));
        }
    }
}

// The same layouts on real folders, every type placed in turn by the processor (stock footage
// before footage): each lands where it was planned, the main folder never moves, the job's bin
// names the folders below it, and nothing is made outside the main folder or in what is not the
// project's to receive.
TEST(ProjectPlacement, ADownloadLandsInsideItsOwnProjectWhateverTheLayout) {
    // Declared first because the log and the history keep their files below it; locals are
    // destroyed in reverse order, so it outlasts both.
    test::TempHome home;
    Logger log(home.appSupport() + "/actions.log");
    // The clock always returns zero, so nothing in the history depends on when the test runs.
    ProcessingHistoryManager history(home.appSupport(), [] { return TimeStamp(0); });
    // Lies outside the layout trees, so the files waiting here never show up in a tree's list of
    // folders.
    QTemporaryDir downloads;
    for (const Layout& layout : layouts()) {
        if (!layout.onDisk) continue;
        SCOPED_TRACE(layout.label);
        // Made anew for each layout, so folders created by one row's placements can't serve as
        // type folders in the next.
        test::LayoutTree tree;
        for (const QString& entry : layout.entries) tree.add(entry);
        // Links come after the entries, because the folder that holds the link has to exist: the
        // entry "Home" is there so that "Home/Projects" can be created. A link that can't be made
        // ends the test, as the row would otherwise check a different layout.
        for (const auto& [link, target] : layout.links) ASSERT_TRUE(QFile::link(tree / target, tree / link));
        const QStringList roots = below(tree.path(), layout.configuredRoots);
        Config config = Config::defaultValue();
        // The processor takes its roots from the settings and the resolver below takes them from
        // its callback. Both need the same list, or the planned folder and the one the processor
        // works out could differ.
        config.projectRoots = roots;
        FileProcessor::Dependencies dependencies;
        dependencies.settings = std::make_shared<test::MemorySettings>(config);
        // The log and the history are passed as plain pointers to locals declared before the loop,
        // so they outlive every processor made in it.
        dependencies.moveLog = &log;
        dependencies.history = &history;
        const FileProcessor processor(std::move(dependencies));
        // Built without a FolderReading, so in contrast to the first test it reads the folders
        // that the tree has just created.
        const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; });
        const ProjectInfo project = projectOf(layout, tree.path());
        // Taken after the links are made and before the first decision. It is the reference for
        // both outcomes: a failing layout must leave the list unchanged, and a working one is
        // judged by what was added.
        const QStringList before = tree.allFolders();
        if (layout.main.isEmpty()) {
            // Neither the line nor the placement names a place, and nothing is made.
            for (auto mode : {PlacementMode::plan, PlacementMode::create}) {
                // Runs for planning and for creating, since creating is the mode that could leave
                // folders behind for a project that is gone.
                const auto decision = resolver.decideDestination(
                    test::placementRequest(project, AssetType::music), mode);
                EXPECT_FALSE(decision.ok()) << (decision.ok() ? decision->folder.toStdString() : std::string());
                // EXPECT_FALSE continues after a failure, so the error is read only when there is
                // one.
                if (!decision.ok()) EXPECT_EQ(decision.error().kind, layout.error);
            }
            EXPECT_EQ(tree.allFolders(), before);
            continue;
        }
        // Checked before anything is placed, so a wrong first reading is told apart from one that
        // moves because of new folders, which is checked after each placement.
        EXPECT_EQ(mainOf(resolver, project), tree / layout.main);

        // Gives each file of a layout its own name. Types can share a folder, as graphic and
        // motionGraphic do in "04_Visuals/01_Graphics", and equal names would collide there.
        int n = 0;
        // Runs backwards so that stock footage already has its folder when footage is planned. In
        // a new project "04_Visuals/StockFootage" exists by then, and footage must still go to
        // "Footage".
        for (auto type = kAllAssetTypes.rbegin(); type != kAllAssetTypes.rend(); ++type) {
            if (*type == AssetType::unknown) continue;
            SCOPED_TRACE(rawValue(*type).toStdString());
            const QString landing = layout.landings.value(*type);
            // Planned anew for each type, after the earlier placements have made their folders.
            // The expected landing is the same as in the untouched layout, so this also shows that
            // new folders don't redirect later types.
            const auto plan = resolver.decideDestination(test::placementRequest(project, *type), PlacementMode::plan);
            ASSERT_TRUE(plan.ok()) << plan.error().message().toStdString();
            EXPECT_EQ(plan->folder, tree / (layout.main + "/" + landing));
            EXPECT_EQ(plan->line, test::lineAsFound(project, tree / layout.main, plan->folder));

            DownloadItem item;
            item.id = QUuid::createUuid();
            item.predictedType = *type;
            // The name ends in .wav for every type, so the expected landing has to come from
            // predictedType and the planned path, not from the extension.
            item.path = downloads.path() + QString("/download%1.wav").arg(++n);
            QFile file(item.path);
            // Creates an empty file, or empties one left from an earlier layout; the numbers start
            // again for each layout, so names repeat in this folder.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Closed before placing, so the processor doesn't handle a file that the test still
            // holds open.
            file.close();
            item.targetProject = project;
            // Points to the planned folder, which may not exist yet; a file found there afterwards
            // shows that the placement made the folder that the plan had only named.
            item.targetPath = plan->folder + "/" + QFileInfo(item.path).fileName();
            const auto placed = processor.place(item, true);
            ASSERT_TRUE(placed.ok()) << placed.error().detail.toStdString();
            EXPECT_TRUE(QFileInfo::exists(*item.targetPath));
            // The job is optional, and the next line dereferences it.
            ASSERT_TRUE(placed->job.has_value());
            // The job's bin has to equal the landing, the same relation to the main folder that
            // the first test checks through binPathBelowMain().
            EXPECT_EQ(placed->job->premiereBinPath, landing);
            // Each placement can add folders such as "03_Audio" or "04_SFX", and folders like
            // these are what the reading goes by. Asking again after every file shows at which
            // type the main folder would start to move.
            EXPECT_EQ(mainOf(resolver, project), tree / layout.main) << "the main folder stays";
        }
        // Made only inside the main folder, never below what is not the project's to receive.
        const QSet<QString> had(before.cbegin(), before.cend());
        // The main folder relative to the tree, with links resolved on both sides. For the project
        // reached through "Home/Projects/Job" this gives "Share/Projects/Job", where the new
        // folders really lie. The tree's own path is resolved too, since a temporary folder can
        // itself sit behind a link and the relative path would then climb out of the tree.
        const QString real = QDir(QFileInfo(tree.path()).canonicalFilePath())
                                 .relativeFilePath(QFileInfo(tree / layout.main).canonicalFilePath());
        for (const QString& folder : tree.allFolders()) {
            // Folders that were there from the start are skipped. The untouchable ones are often
            // part of the layout, and their mere presence must not count as something made by a
            // placement.
            if (had.contains(folder)) continue;
            EXPECT_TRUE(folder == real || folder.startsWith(real + "/")) << folder.toStdString();
            // Both sides are relative to the tree here, so the row's paths are used without a
            // base.
            expectNothingBelow(folder, layout.untouchable);
        }
    }
}
