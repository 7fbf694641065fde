/*
 * Fills the screen's state from the config and ties each on/off setting to its places in both. One
 * table holds, per flag, the state member, the config member and an optional feature name, so
 * loading, editing and naming all use the same row. A new switch needs its row at the position of
 * its enum value.
 */
#include "ui/settings/SettingsState.h"

#include "platform/Paths.h"

#include <QDir>

namespace kestrune {

namespace {

// Pointers to members name a field without an object; the same row therefore works for any
// SettingsState and any Config.
struct FlagRow {
    bool SettingsState::*state;
    bool Config::*config;
    const char* feature;
};

// In the order of SettingsFlag.
constexpr FlagRow kFlags[] = {
    {&SettingsState::showPopupAfterDownload, &Config::showPopupAfterDownload, "show_popup"},
    {&SettingsState::bringPremiereToFront, &Config::bringPremiereToFront, nullptr},
    {&SettingsState::bringResolveToFront, &Config::bringResolveToFront, nullptr},
    {&SettingsState::resolveAutoImport, &Config::resolveAutoImport, "resolve_auto_import"},
    {&SettingsState::showPetalAnimation, &Config::showPetalAnimation, nullptr},
    {&SettingsState::autoOpenBridgePanel, &Config::autoOpenBridgePanel, nullptr},
    {&SettingsState::startAtLogin, &Config::startAtLogin, "start_at_login"},
    {&SettingsState::useClaudeClassification, &Config::useClaudeClassification, "claude_classification"},
    {&SettingsState::useWebScraping, &Config::useWebScraping, "web_scraping"},
    {&SettingsState::useGenreMoodDetection, &Config::useGenreMoodDetection, "genre_mood_detection"},
    {&SettingsState::useSfxSubfolders, &Config::useSfxSubfolders, "sfx_subfolders"},
    {&SettingsState::filterServerProjectsToLocal, &Config::filterServerProjectsToLocal, nullptr},
    {&SettingsState::autoAddActiveProjectRoot, &Config::autoAddActiveProjectRoot, nullptr},
    {&SettingsState::analyticsEnabled, &Config::analyticsEnabled, nullptr},
};

// The enum value is used directly as the index, with no range check: value 0 gives the
// showPopupAfterDownload row and value 3 the resolveAutoImport row. A row out of order would make
// a switch edit another setting.
const FlagRow& flagRow(SettingsFlag flag) { return kFlags[static_cast<int>(flag)]; }

}  // namespace

// newRoot is not touched, so a path still being typed survives a reload from the config.
void SettingsState::load(const Config& config) {
    projectRoots = config.projectRoots;
    musicMode = config.musicClassification;
    customStockWebsites = config.customStockWebsites();
    blacklistedWebsites = config.blacklistedWebsites;
    // A custom folder is taken exactly as stored; only the default goes through the trimming
    // below.
    downloadsFolder = config.customDownloadsFolder.value_or(defaultDownloadsFolder());
    for (const FlagRow& entry : kFlags) this->*entry.state = config.*entry.config;
    appLanguage = config.appLanguage;
    folderStructurePreset = config.folderStructurePreset;
}

// Returns a reference into the given state, so it serves for writing as well as reading and is
// valid only as long as that state.
bool& flagValue(SettingsState& state, SettingsFlag flag) { return state.*flagRow(flag).state; }
bool Config::*configFlag(SettingsFlag flag) { return flagRow(flag).config; }

// A flag without a feature name gives a null string, which callers can test with isEmpty().
QString trackedFeatureName(SettingsFlag flag) {
    const char* name = flagRow(flag).feature;
    return name ? QString::fromLatin1(name) : QString();
}

// Gives the path without a closing slash, so /Users/me/Downloads/ becomes /Users/me/Downloads. The
// length test keeps a bare / from being cut down to nothing.
QString defaultDownloadsFolder() {
    QString folder = QDir::cleanPath(Paths::downloads());
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

}  // namespace kestrune
