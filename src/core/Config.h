#pragma once

#include "core/CardkeepRecords.h"
#include "core/FolderSyncRecords.h"
#include "core/FolderTemplate.h"
#include "core/JsonValues.h"
#include "core/LoadFolderPreset.h"
#include "core/MusicMode.h"
#include "platform/Result.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kestrune {

// Address of the local job server.
struct NetworkConfig {
    static constexpr const char* kDefaultPremiereBridgeUrl = "http://127.0.0.1:17890";

    QString premiereBridgeUrl = kDefaultPremiereBridgeUrl;

    bool operator==(const NetworkConfig&) const = default;
};

struct DiscoveredProjectStructure {
    QMap<QString, QString> discoveredPaths;
    std::optional<QString> namingConvention;
    TimeStamp lastScannedDate = 0;

    bool operator==(const DiscoveredProjectStructure&) const = default;
};

// Per-project folder-to-bin mapping; read, never changed, carried through load and save.
struct ProjectMapping {
    QMap<QString, QString> finderToPremiere;  // Finder folder path -> NLE bin path
    QMap<QString, QString> preferences;
    std::optional<DiscoveredProjectStructure> discoveredStructure;

    bool operator==(const ProjectMapping&) const = default;
};

// Every persisted user setting. Fields in file order; a default-constructed Config holds the
// defaults except anonymousId, which only defaultValue() (or the decoder) generates.
struct Config {
    QStringList projectRoots;
    MusicMode musicClassification = MusicMode::mood;
    QStringList language{"nl", "en"};
    QString appLanguage = "en";
    std::int64_t recentProjectsCacheSize = 50;
    QMap<QString, ProjectMapping> mappings;  // project file path -> mapping
    NetworkConfig network;
    QStringList stockWebsites = builtInStockWebsites();
    QStringList blacklistedWebsites;
    std::optional<QString> customDownloadsFolder;
    bool showPopupAfterDownload = true;
    bool bringPremiereToFront = true;
    bool autoOpenBridgePanel = true;
    bool startAtLogin = false;
    bool useMLXClassification = false;
    std::optional<QString> mlxModelPath;
    QString mlxModelName = "TinyLlama/TinyLlama-1.1B-Chat-v1.0";
    bool useWebScraping = true;
    bool useGenreMoodDetection = true;
    bool useSfxSubfolders = true;
    QList<FolderSync> folderSyncs;
    std::optional<QString> youtube4KDownloaderFolder;
    bool analyticsEnabled = false;
    QString anonymousId;
    std::optional<QString> termsAcceptedVersion;
    std::optional<TimeStamp> termsAcceptedDate;
    bool filterServerProjectsToLocal = true;
    bool autoAddActiveProjectRoot = true;
    bool useClaudeClassification = false;
    FolderStructurePreset folderStructurePreset = FolderStructurePreset::standard;
    std::optional<CustomFolderTemplate> customFolderTemplate;
    QStringList cloudStorageWebsites = builtInCloudStorageWebsites();
    QList<LoadFolderPreset> loadFolderPresets;
    bool bringResolveToFront = true;
    bool resolveAutoImport = true;
    bool showPetalAnimation = true;
    QStringList selectedNLEs{"premiere", "resolve"};
    QMap<QString, CardkeepShootConfig> cardkeepConfigs;
    QStringList starredProjects;

    // The defaults, computed once per process: every use carries the same generated anonymousId.
    static const Config& defaultValue();

    static const QStringList& builtInStockWebsites();
    static const QStringList& builtInCloudStorageWebsites();

    // Entries of stockWebsites that are not in the built-in list (case-sensitive), in their order.
    QStringList customStockWebsites() const;
    // The folders the program watches for downloads besides the user's Downloads folder: the
    // custom Downloads folder and the video downloader's, as set.
    QStringList watchedFolders() const;

    bool operator==(const Config&) const = default;
};

// All keys in file order, optional ones left out when absent.
OrderedJson toJson(const Config& config);
// Compact JSON bytes of toJson().
QByteArray encodeConfig(const Config& config);

// Missing or null keys take their defaults; a wrong type, an unknown enumeration value, a
// fractional integer or a nested record that fails makes the whole decoding fail. The error
// names the offending key.
Result<Config, QString> configFromJson(const Json& json);
Result<Config, QString> decodeConfig(const QByteArray& bytes);

}  // namespace kestrune
