#pragma once

#include "core/AssetType.h"
#include "core/Config.h"
#include "core/DetectedSource.h"
#include "core/DownloadItem.h"
#include "core/FolderTemplate.h"
#include "core/MusicMode.h"
#include "core/ProjectInfo.h"
#include "core/SettingsSource.h"
#include "platform/Result.h"
#include "projects/ProjectFolders.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

namespace kestrune {

// The folder an asset is moved into.
struct TargetFolder {
    QUrl url;
    QString relativePath;  // the folder's full path (url's path), despite the name
};

struct PathResolverError {
    enum class Kind {
        unknownAssetType,
        noProjectFolder,     // no absolute folder to place into (a relative path, a Resolve project without root)
        noFolderOfItsOwn,    // a project file loose in the home folder or "Downloads" (`subject`)
        projectGone,         // the project's folder is not there, or no longer a folder
        unreadable,          // the project's folder is there but cannot be read
        refusedName,         // a subfolder or mapping piece that is not a single plain folder name
        outsideProject,      // a folder to create would lie outside the project's main folder
        cannotCreateFolder,  // the file system's error
    };
    Kind kind;
    QString subject;  // the name or folder at fault
    QString reason;   // the check's or the file system's explanation
    int systemError = 0;  // the file system's error number, when it gave one

    QString message() const;
};

// What decides where a download lands.
struct PlacementRequest {
    ProjectInfo project;
    AssetType assetType = AssetType::unknown;
    std::optional<QString> subfolder;  // the user's choice (queue row, picker); present wins over the labels
    std::optional<QString> mood;
    std::optional<QString> genre;
    std::optional<QString> sfxCategory;
    MusicMode musicMode = MusicMode::mood;
    bool useSfxSubfolders = true;
    std::optional<DetectedSource> source;

    // A queued item's request into `project` under the user's settings.
    static PlacementRequest forItem(const DownloadItem& item, const ProjectInfo& project, const Config& config);
};

// Where it lands.
struct PlacementDecision {
    QString folder;                    // absolute; the download goes in under its own name
    std::optional<QString> subfolder;  // the subfolder the request came to: the user's or a label
    QString line;                      // what the queue shows: "Film → 03_Audio → Mood → Happy"
};

// A queued item's line: where it lands, or why it does not.
struct DestinationLine {
    QString text;
    PreviewKind kind = PreviewKind::destination;
    friend bool operator==(const DestinationLine&, const DestinationLine&) = default;
};

// `plan` touches nothing and names the folders that `create` makes.
enum class PlacementMode { plan, create };

// Where a camera card's footage, audio and photos go in a project that has folders for them,
// relative to its main folder; none of a kind the project has no folder for. Where it has none,
// the folder the placement would make for it, so that every writer makes the same one.
struct MaterialFolders {
    QString main;
    FileSystemKind fileSystem = FileSystemKind::posix;
    std::optional<QString> footage;
    std::optional<QString> audio;
    std::optional<QString> photos;
    std::optional<QString> newFootage;  // where the first footage download makes its folder
    std::optional<QString> newAudio;    // where the audio folder all sound goes in is made
};


// Decides, for one classified asset and one project, the folder the asset goes into, and creates
// the missing folders on the way. Follows the folder-structure preset of the settings: standard
// (numbered or plain folders found by name, in several languages), flat, or a custom template.
// Keeps no state between calls: the settings are read and the project's folders anew every time,
// once a call (ProjectFolders), and every folder is judged by its role in that reading.
// The application owns the one instance and hands it to its users.
class PathResolver {
public:
    // The folder-template settings and the configured project roots, read afresh at every call.
    using FolderSettingsReader = std::function<DeployConfig()>;
    using RootsReader = std::function<QStringList()>;

    static constexpr int kSearchDepth = 3;
    static inline const QString kPreviewSeparator = QStringLiteral(" \u2192 ");
    static inline const QString kResolveProjectPrefix = QStringLiteral("/resolve-project/");

    // Where the project's folders are read from: the disk and the user's home folder unless given,
    // and the folders the program watches besides the user's own.
    struct FolderReading {
        std::shared_ptr<const FolderSource> source;
        QString home;
        QStringList watched = {};
    };

    // No reader means the standard preset, or no configured roots.
    explicit PathResolver(FolderSettingsReader folderSettings, RootsReader roots = {},
                          std::optional<FolderReading> reading = std::nullopt);
    // Reads the preset, template, roots and watched folders from the settings' current snapshot;
    // `settings` must outlive this.
    explicit PathResolver(const SettingsSource& settings);

    // The destination folder, created as needed. An empty subfolder means none.
    Result<TargetFolder, PathResolverError> resolveTarget(const ProjectInfo& project, AssetType assetType,
                                                          const QString& subfolder, MusicMode musicMode,
                                                          std::optional<DetectedSource> source) const;

    // The folder resolveTarget would give for the type's own folder (no subfolder), found by the
    // same walk but creating nothing: where it is, or where it would be made.
    std::optional<QString> findTargetFolder(const ProjectInfo& project, AssetType assetType, MusicMode musicMode,
                                            std::optional<DetectedSource> source) const;

    // The one rule for where a download lands, which the queue's placement, its rows' destination
    // lines, the project picker and the onboarding's example layout all ask. The subfolder is the
    // user's choice, else the mood (mood mode) or genre (genre mode) of music, else the category of
    // a sound effect while sound-effect subfolders are on. Music goes below its audio folder in
    // "Mood" or "Genre" and that subfolder, a sound effect below its folder in the subfolder, any
    // other type in the subfolder as one plain folder below its own; the flat layout keeps all in
    // the project's main folder. `plan` gives exactly the folder `create` would make.
    Result<PlacementDecision, PathResolverError> decideDestination(const PlacementRequest& request,
                                                                    PlacementMode mode) const;

    // Where a queued item will land, as its row shows it: the destination it carries (a folder
    // chosen by hand, an earlier resolution), else the decision for its project; when the
    // project's folder is gone, or a project file has no folder of its own, that reason. None
    // without a project, for an unknown type, or when no destination can be decided. `read`, when
    // given, gets the folders the answer was read from: a change in any of them may change it.
    std::optional<DestinationLine> destinationPreview(const DownloadItem& item, const Config& config,
                                                      QSet<QString>* read = nullptr) const;

    // The project's folders for a camera card's material, from the same reading as every download
    // (the card offload is a second writer into the project), each only when that folder is there:
    // footage where footage downloads go; audio and photos in the folder of their kind the
    // placement's search finds below the main folder (audio never in a music folder), photos also
    // among the footage folder's own folders ("Footage/Stills"). Photos go to the custom
    // structure's photo folder first, made when missing. Never the editor's folders, its caches, a
    // version folder, another project or a folder the system fills.
    Result<MaterialFolders, PathResolverError> materialFolders(const ProjectInfo& project) const;

    // The one reading of the project's folders that every decision reads, as it is now.
    Result<ProjectFolders, PathResolverError> projectFolders(const ProjectInfo& project) const;
    // The project's main folder, where its type folders sit or are made.
    Result<QString, PathResolverError> mainFolder(const ProjectInfo& project) const;

    // The project's own folder (`main`) is named like the project's file (folder_roles::projectName):
    // the project's name alone says where it is. A folder project is its own folder; a Resolve
    // project is compared by its name.
    static bool namedLikeProject(const ProjectInfo& project, const QString& main);
    // A place in the project named as the user finds it in the file manager: the project's name,
    // then the name of its own folder (`main`) wherever that is not named like the project, then
    // the folders down to `path`. A place outside it is named whole.
    static QStringList placeNames(const ProjectInfo& project, const QString& main, const QString& path);
    // Those names as a line: "Spot → 2026-12-04 → Footage".
    static QString destinationLine(const ProjectInfo& project, const QString& main, const QString& folder);

    // The editor bin for a folder of the project: the folders from the project's main folder down
    // to it ("04_Visuals/01_Graphics"), or the main folder's own name. None for a folder outside it.
    std::optional<QString> binPathBelowMain(const ProjectInfo& project, const QString& folder) const;

    // The main folder of a project with one configured root; empty when the project's folder is
    // gone or holds far more than projects. See ProjectFolders.
    static QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath);

private:
    struct Plan;
    using FolderResult = Result<QString, PathResolverError>;

    // `listed`, when given, gets every folder the reading lists.
    Result<ProjectFolders, PathResolverError> readFolders(const ProjectInfo& project, const DeployConfig& settings,
                                                          QSet<QString>* listed = nullptr) const;
    Result<PlacementDecision, PathResolverError> decide(const PlacementRequest& request, PlacementMode mode,
                                                        QSet<QString>* listed) const;
    // The walk of all, over one reading: `create` false makes no folder and names those it would make.
    // `makes`, when given, tells whether the folder would be made.
    FolderResult resolve(const DeployConfig& settings, const ProjectFolders& folders, AssetType assetType,
                         const QString& subfolder, MusicMode musicMode, std::optional<DetectedSource> source,
                         bool create, bool* makes = nullptr) const;
    DeployConfig folderSettings() const;

    FolderSettingsReader m_folderSettings;
    RootsReader m_roots;
    RootsReader m_watched;
    std::optional<FolderReading> m_reading;
};

}  // namespace kestrune
