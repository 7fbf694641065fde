#pragma once

#include "core/AssetType.h"
#include "core/DetectedSource.h"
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
        missingFolder,       // a folder on the way does not exist (the walk that creates nothing)
    };
    Kind kind;
    QString subject;  // the name or folder at fault
    QString reason;   // the check's or the file system's explanation

    QString message() const;
};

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
    // same walk but creating nothing: none when a folder on the way is missing.
    std::optional<QString> findTargetFolder(const ProjectInfo& project, AssetType assetType, MusicMode musicMode,
                                            std::optional<DetectedSource> source) const;

    // Display text of the destination with fixed names ("Film → Audio → VO"); touches nothing.
    QString previewRelativePath(const ProjectInfo& project, AssetType assetType, const QString& subfolder,
                                MusicMode musicMode, const QString& sfxCategory) const;

    // The project's main folder: the folder holding its numbered or audio folders, found by walking
    // up from the project file (or from a project folder itself) inside the configured root.
    // Creates nothing.
    static QString findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath);

    static QString normalizeFolderName(const QString& name);

    const std::map<QString, QStringList>& languageMapping() const { return m_languageMapping; }
    const QString& youtube4KSubfolderName() const { return m_youtube4KSubfolderName; }

private:
    using FolderResult = Result<QString, PathResolverError>;

    // The walk of both: `create` false makes no folder and fails at the first missing one.
    FolderResult resolve(const ProjectInfo& project, AssetType assetType, const QString& subfolder,
                         MusicMode musicMode, std::optional<DetectedSource> source, bool create) const;
    FolderResult resolveStandard(const QString& main, AssetType assetType, const QString& subfolder,
                                 MusicMode musicMode, std::optional<DetectedSource> source, bool create) const;
    FolderResult resolveTargetWithCustomTemplate(const QString& main, AssetType assetType,
                                                 const QString& subfolder, MusicMode musicMode,
                                                 const CustomFolderTemplate& folderTemplate, bool create) const;
    FolderResult findOrCreateFolder(const QString& parent, const QStringList& names, const QString& main,
                                    bool create) const;
    static std::optional<QString> findExistingFolder(const QString& folder, const QStringList& normalizedNames,
                                                     int maxDepth);
    static std::optional<QString> findExistingAudioFolder(const QString& main);
    QStringList folderNames(const QString& key) const;

    FolderSettingsReader m_folderSettings;
    const std::map<QString, QStringList> m_languageMapping;
    const QString m_youtube4KSubfolderName;
};

}  // namespace kestrune
