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
        refusedName,         // a subfolder or mapping piece that is not a single plain folder name
        outsideProject,      // a folder to create would lie outside the project's main folder
        cannotCreateFolder,  // the file system's error
    };
    Kind kind;
    QString subject;  // the name or folder at fault
    QString reason;   // the check's or the file system's explanation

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

// `plan` touches nothing and names the folders that `create` makes.
enum class PlacementMode { plan, create };

// Decides, for one classified asset and one project, the folder the asset goes into, and creates
// the missing folders on the way. Follows the folder-structure preset of the settings: standard
// (numbered or plain folders found by name, in several languages), flat, or a custom template.
// Keeps no state between calls: the settings are read and the disk is searched anew every time.
// The application owns the one instance and hands it to its users.
class PathResolver {
public:
    // The folder-template settings, read afresh at every call.
    using FolderSettingsReader = std::function<DeployConfig()>;

    static constexpr int kSearchDepth = 3;
    static inline const QString kPreviewSeparator = QStringLiteral(" \u2192 ");
    static inline const QString kResolveProjectPrefix = QStringLiteral("/resolve-project/");

    // No reader means the standard preset.
    explicit PathResolver(FolderSettingsReader folderSettings);
    // Reads the preset and template from the settings' current snapshot; `settings` must outlive this.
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
    // chosen by hand, an earlier resolution), else the decision for its project. None without a
    // project, for an unknown type, or when no destination can be decided.
    std::optional<QString> destinationPreview(const DownloadItem& item, const Config& config) const;

    // "<project> → <the folder's path below the project's main folder>".
    static QString destinationLine(const ProjectInfo& project, const QString& folder);

    // The editor bin for a folder of the project: the folders from the project's main folder down
    // to it ("04_Visuals/01_Graphics"), or the main folder's own name. None for a folder outside it.
    static std::optional<QString> binPathBelowMain(const ProjectInfo& project, const QString& folder);

    // See findProjectMainFolder() of ProjectMainFolder.h.
    static QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath);

    static QString normalizeFolderName(const QString& name);

    const std::map<QString, QStringList>& languageMapping() const { return m_languageMapping; }
    const QString& youtube4KSubfolderName() const { return m_youtube4KSubfolderName; }

private:
    using FolderResult = Result<QString, PathResolverError>;

    // The walk of all: `create` false makes no folder and names those it would make. `main` gets
    // the project's main folder.
    FolderResult resolve(const DeployConfig& settings, const ProjectInfo& project, AssetType assetType,
                         const QString& subfolder, MusicMode musicMode, std::optional<DetectedSource> source,
                         bool create, QString* main = nullptr) const;
    static QString lineBelow(const QString& projectName, const QString& main, const QString& folder);
    FolderResult resolveStandard(const QString& main, AssetType assetType, const QString& subfolder,
                                 MusicMode musicMode, std::optional<DetectedSource> source, bool create) const;
    FolderResult resolveTargetWithCustomTemplate(const QString& main, AssetType assetType,
                                                 const QString& subfolder, MusicMode musicMode,
                                                 const CustomFolderTemplate& folderTemplate, bool create) const;
    FolderResult findOrCreateFolder(const QString& parent, const QStringList& names, const QString& main,
                                    bool create) const;
    static QStringList normalizedNames(const QStringList& names);
    static std::optional<QString> findExistingFolder(const QString& folder, const QStringList& normalizedNames,
                                                     int maxDepth);
    static std::optional<QString> findExistingAudioFolder(const QString& main);
    QStringList folderNames(const QString& key) const;
    DeployConfig folderSettings() const;

    FolderSettingsReader m_folderSettings;
    const std::map<QString, QStringList> m_languageMapping;
    const QString m_youtube4KSubfolderName;
};

}  // namespace kestrune
