#pragma once

#include "core/Config.h"
#include "core/FolderTemplate.h"
#include "core/MusicMode.h"
#include "ui/settings/SettingsTab.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// The result of the last test of the language-model key; never stored.
struct ClaudeConnectionStatus {
    enum class Kind { unknown, testing, connected, failed };
    Kind kind = Kind::unknown;
    QString message;  // with failed

    bool operator==(const ClaudeConnectionStatus&) const = default;
};

// The settings screen's working values: a copy of the settings, filled each time the screen is
// shown, plus what drives editing. The start values are those of a new screen.
struct SettingsState {
    QStringList projectRoots;
    QString newRoot;
    MusicMode musicMode = MusicMode::mood;
    QStringList customStockWebsites;
    QStringList blacklistedWebsites;
    QString newStockWebsite;
    QString newBlacklistedWebsite;
    QString downloadsFolder;
    bool showPopupAfterDownload = true;
    bool bringPremiereToFront = true;
    bool bringResolveToFront = true;
    bool resolveAutoImport = true;
    bool showPetalAnimation = true;
    bool autoOpenBridgePanel = true;
    bool startAtLogin = false;
    bool useClaudeClassification = false;
    QString claudeAPIKey;
    ClaudeConnectionStatus claudeConnectionStatus;
    bool useWebScraping = true;
    bool useGenreMoodDetection = true;
    bool useSfxSubfolders = true;
    QString appLanguage = QStringLiteral("en");
    bool analyticsEnabled = false;
    bool filterServerProjectsToLocal = true;
    bool autoAddActiveProjectRoot = true;
    FolderStructurePreset folderStructurePreset = FolderStructurePreset::standard;
    SettingsTab selectedTab = SettingsTab::general;
    bool showLanguageChangeAlert = false;
    std::optional<QString> pendingLanguage;

    // Copies the mirrored values from the settings (not the key: it comes from the key store).
    void load(const Config& config);
};

// The switches of the screen; each mirrors the settings key of its name.
enum class SettingsFlag {
    showPopupAfterDownload,
    bringPremiereToFront,
    bringResolveToFront,
    resolveAutoImport,
    showPetalAnimation,
    autoOpenBridgePanel,
    startAtLogin,
    useClaudeClassification,
    useWebScraping,
    useGenreMoodDetection,
    useSfxSubfolders,
    filterServerProjectsToLocal,
    autoAddActiveProjectRoot,
    analyticsEnabled,
};

bool& flagValue(SettingsState& state, SettingsFlag flag);
bool Config::*configFlag(SettingsFlag flag);
// The feature name a change is reported under ("show_popup"); empty for switches not reported.
QString trackedFeatureName(SettingsFlag flag);

// The user's Downloads folder as the screen shows it: cleaned, without a trailing "/".
QString defaultDownloadsFolder();

}  // namespace kestrune
