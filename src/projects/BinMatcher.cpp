/*
 * Looks for an existing folder whose name suggests a given kind of asset. A lookup takes the
 * type's keywords from a table that is filled in the constructor and const afterwards, then passes
 * them to a recursive search. Within one folder all subfolder names are compared before any is
 * entered; after that the branches are followed one by one, each to its full depth.
 */
#include "projects/BinMatcher.h"

#include "projects/FolderNames.h"

namespace kestrune {

namespace {

// Only folder names are normalised before comparison; keywords are used as written, so a new one
// must already have the normalised form. A type without an entry, such as unknown, never matches.
std::map<AssetType, QStringList> builtInKeywords() {
    return {
        {AssetType::music,
         {"muziek", "music", "audio", "sound", "soundtrack", "score", "tracks", "songs", "musik", "musique",
          QStringLiteral("música")}},
        {AssetType::sfx,
         {"sfx", "soundfx", "sound effects", "geluidseffecten", "foley", "effects", "effecten", "geluiden",
          "effekte", "effets"}},
        {AssetType::vo,
         {"vo", "voice", "voiceover", "voice-over", "voice over", "ingesproken", "ingesproken tekst",
          "narration", "dialogue", "spraak", "sprecher", "voix"}},
        {AssetType::graphic,
         {"graphics", "graphic", "vormgeving", "design", "stills", "afbeeldingen", "images", "fotos", "photos",
          "bilder", "grafik"}},
        {AssetType::motionGraphic,
         {"motion", "motion graphics", "motiongraphics", "animatie", "animation", "mogrt", "templates",
          "bewegend"}},
        {AssetType::footage, {"footage", "raw", "materiaal", "beeldmateriaal", "camera", "rushes", "dailies"}},
        {AssetType::stockFootage,
         {"stock", "stockfootage", "stock footage", "b-roll", "broll", "shots", "visuals", "clips"}},
    };
}

bool matchesKeyword(const QString& name, const QString& keyword) {
    // An empty name (a folder called "2024_") is inside every text; it names no kind of asset.
    if (name.isEmpty()) return false;
    // Containment counts both ways, so one name can fit several types: "sound" equals a music
    // keyword and also lies inside the sfx keyword "soundfx".
    return name == keyword || name.contains(keyword) || keyword.contains(name);
}

// Editor-owned folders (caches, auto-saves, previews) are never searched inside.
bool isSkippedForDescent(const QString& name) {
    // Tests the name as on disk, not the normalised one. A skipped folder can still be returned as
    // a match itself; only its contents are left out.
    const QString lower = name.toLower();
    for (const char* part : {"adobe", "premiere", "davinci", "resolve", "auto-save", "audio previews"})
        if (lower.contains(QLatin1String(part))) return true;
    return lower.startsWith(QLatin1String("01_")) || lower.startsWith(u'.');
}

}  // namespace

BinMatcher::BinMatcher() : m_categoryKeywords(builtInKeywords()) {}

BinMatcher& BinMatcher::shared() {
    static BinMatcher instance;
    return instance;
}

QString BinMatcher::normalizeName(const QString& name) { return normalizeFolderName(name); }

std::optional<QString> BinMatcher::findMatchingFolder(AssetType type, const QString& folder,
                                                      int maxDepth) const {
    const auto it = m_categoryKeywords.find(type);
    if (it == m_categoryKeywords.end()) return std::nullopt;
    return findMatchingFolderRecursive(it->second, folder, maxDepth);
}

std::optional<QString> BinMatcher::findMatchingFolderRecursive(const QStringList& keywords,
                                                               const QString& folder, int maxDepth) const {
    // A folder that yields no list counts as having no subfolders, so its branch ends without a
    // match and the search goes on elsewhere.
    const QStringList names = subfolderNames(folder).value_or(QStringList());
    for (const QString& name : names) {
        const QString normalized = normalizeName(name);
        for (const QString& keyword : keywords)
            if (matchesKeyword(normalized, keyword)) return name;
    }
    // Checked after the comparison, so 0 still covers the folder's own subfolders. With 2, the
    // calls run with 2, 1 and 0 and reach three levels.
    if (maxDepth < 1) return std::nullopt;
    for (const QString& name : names) {
        if (isSkippedForDescent(name)) continue;
        if (auto found = findMatchingFolderRecursive(keywords, childPath(folder, name), maxDepth - 1)) return found;
    }
    return std::nullopt;
}

}  // namespace kestrune
