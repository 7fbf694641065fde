#include "projects/FolderRoles.h"

#include "core/PathChecks.h"
#include "projects/FolderNames.h"
#include "projects/TemplateDeployer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kestrune {

namespace folder_roles {

const QString kStockFootageName = QStringLiteral("StockFootage");
const QString kVideoDownloadsName = QStringLiteral("4KYoutube downloader");

namespace {

// The names that say a type whole, after bareFolderName: "03_Audio", "Sound Effects", "Stock-Footage".
const QHash<QString, FolderType>& wholeNames() {
    static const QHash<QString, FolderType> names = {
        {"audio", FolderType::audio},
        {"music", FolderType::music},
        {"muziek", FolderType::music},
        {"musik", FolderType::music},
        {"sfx", FolderType::sfx},
        {"soundeffects", FolderType::sfx},
        {"geluidseffecten", FolderType::sfx},
        {"vo", FolderType::vo},
        {"voiceover", FolderType::vo},
        {"visuals", FolderType::visuals},
        {"graphics", FolderType::graphics},
        {"vormgeving", FolderType::graphics},
        {"motiongraphics", FolderType::motionGraphics},
        {"stills", FolderType::stills},
        {"grade", FolderType::grade},
        {"vfx", FolderType::vfx},
        {"footage", FolderType::footage},
        {"raw", FolderType::footage},
        {"rawfootage", FolderType::footage},
        {"materiaal", FolderType::footage},
        {"stockfootage", FolderType::stockFootage},
        {"4kyoutubedownloader", FolderType::videoDownloads},
        {"subs", FolderType::subtitles},
        {"subtitles", FolderType::subtitles},
        {"documents", FolderType::documents},
        {"export", FolderType::exports},
        {"exports", FolderType::exports},
        {"photos", FolderType::photos},
        {"foto", FolderType::photos},
        {"fotos", FolderType::photos},
        {"productionaudio", FolderType::productionAudio},
    };
    return names;
}

// The placement's own names, found also as words of a longer name ("VoiceOver Takes") or as the
// start of one ("Stock" for "StockFootage"). Two-letter names count only whole.
const QList<QPair<QString, FolderType>>& wordNames() {
    static const QList<QPair<QString, FolderType>> names = {
        {"audio", FolderType::audio},          {"music", FolderType::music},
        {"muziek", FolderType::music},         {"sfx", FolderType::sfx},
        {"geluidseffecten", FolderType::sfx},  {"voiceover", FolderType::vo},
        {"visuals", FolderType::visuals},      {"graphics", FolderType::graphics},
        {"motiongraphics", FolderType::motionGraphics}, {"stills", FolderType::stills},
        {"grade", FolderType::grade},          {"vfx", FolderType::vfx},
        {"footage", FolderType::footage},      {"raw", FolderType::footage},
        {"materiaal", FolderType::footage},    {"stockfootage", FolderType::stockFootage},
        {"4kyoutubedownloader", FolderType::videoDownloads},
    };
    return names;
}

}  // namespace

namespace {

// holdsWords with the name's lower case at hand.
bool holdsLoweredWords(const QString& name, const QString& lower, const QString& wanted) {
    if (lower.size() != name.size()) return lower.contains(wanted);  // a letter whose lower case is longer
    const auto wordStart = [&](qsizetype i) {
        return i == 0 || !name.at(i - 1).isLetter() || (name.at(i - 1).isLower() && name.at(i).isUpper());
    };
    const auto wordEnd = [&](qsizetype end) {
        return end == name.size() || !name.at(end).isLetter() || (name.at(end - 1).isLower() && name.at(end).isUpper());
    };
    for (qsizetype i = lower.indexOf(wanted); i >= 0; i = lower.indexOf(wanted, i + 1))
        if (wordStart(i) && wordEnd(i + wanted.size())) return true;
    return false;
}

// namesWidely with the name's lower case and bare form, and the wanted name's bare form, at hand:
// a folder's name is read once however many names it is held against.
bool namesWidelyPrepared(const QString& name, const QString& lower, const QString& bare, const QString& wanted,
                         const QString& wantedBare) {
    if (bare.size() <= 2 || wanted.size() <= 2) return false;
    return wantedBare.startsWith(bare) || holdsLoweredWords(name, lower, wanted);
}

}  // namespace

bool mayHold(FolderType folder, FolderType wanted) {
    using T = FolderType;
    static const QList<QSet<FolderType>> families = {
        {T::audio, T::music, T::sfx, T::vo, T::productionAudio},
        {T::visuals, T::graphics, T::motionGraphics, T::stills, T::photos, T::vfx, T::grade, T::stockFootage,
         T::videoDownloads},
        {T::footage, T::stockFootage, T::videoDownloads},
    };
    if (folder == wanted) return true;
    for (const QSet<FolderType>& family : families)
        if (family.contains(folder) && family.contains(wanted)) return true;
    return false;
}

bool holdsWords(const QString& name, const QString& wanted) { return holdsLoweredWords(name, name.toLower(), wanted); }

bool namesWidely(const QString& name, const QString& wanted) {
    if (isMediaFileName(name)) return false;
    return namesWidelyPrepared(name, name.toLower(), bareFolderName(name), wanted, bareFolderName(wanted));
}

const std::map<QString, QStringList>& languageMapping() {
    static const std::map<QString, QStringList> mapping = {
        {"Audio", {"03_Audio", "Audio"}},
        {"Music", {"01_Music", "Muziek"}},
        {"SFX", {"04_SFX", "02_SFX", "SFX", "Geluidseffecten"}},
        {"VO", {"03_VO", "VoiceOver"}},
        {"Visuals", {"04_Visuals", "Visuals"}},
        {"Graphics", {"01_Graphics", "Graphics"}},
        {"MotionGraphics", {"02_MotionGraphics", "MotionGraphics"}},
        {"Stills", {"03_Stills", "Stills"}},
        {"Grade", {"04_Grade", "Grade"}},
        {"VFX", {"05_VFX", "VFX"}},
    };
    return mapping;
}

const QStringList& footageNames() {
    static const QStringList names = {"Footage", "Raw", "Materiaal"};
    return names;
}

std::optional<NamedType> typeOfName(const QString& name) {
    if (isMediaFileName(name)) return std::nullopt;
    const QString bare = bareFolderName(name);
    if (const auto whole = wholeNames().constFind(bare); whole != wholeNames().cend())
        return NamedType{*whole, TypeMatch::wholeName};
    std::optional<FolderType> found;
    bool several = false;
    const QString lower = name.toLower();
    for (const auto& [word, type] : wordNames()) {
        // The words are bare already.
        if (!namesWidelyPrepared(name, lower, bare, word, word)) continue;
        if (found && *found != type) several = true;
        found = type;
    }
    if (several) return std::nullopt;
    if (found) return NamedType{*found, TypeMatch::words};
    // "03_" alone makes the audio folder of a numbered layout ("03_Sound").
    if (name.startsWith(QLatin1String("03_"))) return NamedType{FolderType::audio, TypeMatch::words};
    return std::nullopt;
}

bool isEditorCacheName(const QString& name) {
    static const QStringList parts = {
        "auto-save",    "autosave",        "backup",        "audio previews", "video previews",
        "preview files", "media cache",    "peak files",    "cacheclip",      "optimizedmedia",
        "optimized media", "proxymedia",   "proxy media",   "render cache",   "rendercache",
        "conformed audio", "motion graphics template media", "team projects cache",
    };
    const QString lower = name.toLower();
    for (const QString& part : parts)
        if (lower.contains(part)) return true;
    // Whatever else Adobe's programs make beside a project ("... Captured Audio") is theirs too;
    // only a folder named for the project files is the user's.
    static const QStringList makers = {"adobe premiere pro ", "adobe after effects ", "adobe media encoder"};
    for (const QString& maker : makers)
        if (lower.startsWith(maker) && !isEditorFolderName(name)) return true;
    const QString bare = bareFolderName(name);
    return bare == u"proxies" || bare == u"proxy";
}

bool isEditorFolderName(const QString& name) {
    static const QStringList editors = {"adobe", "adobepremiere", "adobepremierepro", "premiere", "premierepro",
                                        "davinci", "davinciresolve", "resolve"};
    static const QStringList kinds = {"", "file", "files", "project", "projects", "projectfiles", "sessions"};
    const QString bare = bareFolderName(name);
    if (bare == u"project" || bare == u"projects" || bare == u"projectfiles") return true;
    for (const QString& editor : editors)
        if (bare.startsWith(editor) && kinds.contains(bare.mid(editor.size()))) return true;
    return false;
}

bool isVersionFolderName(const QString& name) {
    static const QRegularExpression numbered(
        QStringLiteral("^(v|ver|version|versie|rev|revision)[ _.\\-]*\\d+([ _.\\-]\\d+)*$"));
    static const QRegularExpression dated(QStringLiteral("^\\d{4}([ _.\\-]?\\d{1,2}){0,2}$"));
    static const QSet<QString> words = {"old", "oud", "archive", "archief", "archiv", "versions", "versies",
                                        "previous", "oldversions"};
    const QString lower = name.trimmed().toLower();
    // Every such name holds a digit or is one of the words: most names need neither pattern.
    if (std::any_of(lower.cbegin(), lower.cend(), [](QChar c) { return c.isDigit(); }) &&
        (numbered.match(lower).hasMatch() || dated.match(lower).hasMatch()))
        return true;
    QString bare = lower;
    bare.removeIf([](QChar c) { return c == u' ' || c == u'_' || c == u'.' || c == u'-'; });
    return words.contains(bare);
}

QString projectStem(const QString& fileName) {
    static const QRegularExpression extension(QStringLiteral("\\.(prproj|drp)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mark(
        QStringLiteral("[ _.\\-]*(\\(\\d+\\)|v\\d+|version ?\\d+|\\d+|copy|kopie|old|final|backup|bak)$"));
    // The editor's auto-saves append an id and a time: "Job--<uuid>-2024-05-01_10-00-00".
    static const QRegularExpression autoSave(QStringLiteral("--[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}-.*$"));
    QString stem = fileName.toLower();
    stem.remove(extension);
    stem.remove(autoSave);
    QString shortened = stem;
    for (QRegularExpressionMatch match = mark.match(shortened); match.hasMatch() && match.capturedStart() > 0;
         match = mark.match(shortened))
        shortened.truncate(match.capturedStart());
    return bareFolderName(shortened.isEmpty() ? stem : shortened);
}

bool isStructureName(const QString& name) {
    static const QSet<QString> names = [] {
        QSet<QString> placementNames;
        for (const auto& [key, list] : languageMapping())
            for (const QString& folder : list) placementNames.insert(folder.toLower());
        QSet<QString> own;
        for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate())
            if (!isEditorFolderName(entry.name) && !placementNames.contains(entry.name.toLower()))
                own.insert(entry.name.toLower());
        return own;
    }();
    return names.contains(name.toLower());
}

bool laidOutWithAStructure(const QStringList& folderNames, const QStringList& custom) {
    if (std::any_of(folderNames.cbegin(), folderNames.cend(), isStructureName)) return true;
    // The user's own structure: its names the placement would not make by itself, each counted once.
    static const QSet<QString> placementNames = [] {
        QSet<QString> names;
        for (const auto& [key, list] : languageMapping())
            for (const QString& folder : list) names.insert(bareFolderName(folder));
        for (const QString& folder : footageNames()) names.insert(bareFolderName(folder));
        names.insert(bareFolderName(kStockFootageName));
        names.insert(bareFolderName(kVideoDownloadsName));
        return names;
    }();
    const auto comparable = [](const QString& name) {
        return name.normalized(QString::NormalizationForm_C).trimmed().toCaseFolded();
    };
    QSet<QString> own;
    for (const QString& name : custom)
        if (!placementNames.contains(bareFolderName(name)) && !isEditorFolderName(name)) own.insert(comparable(name));
    if (own.size() < 2) return false;
    int held = 0;
    QSet<QString> seen;
    for (const QString& name : folderNames) {
        const QString folder = comparable(name);
        if (own.contains(folder) && !seen.contains(folder)) {
            seen.insert(folder);
            if (++held == 2) return true;
        }
    }
    return false;
}

bool isSystemFolderName(const QString& name) {
    static const QSet<QString> names = {
        // Network disks: Synology, QNAP, Samba, NetApp.
        "@eadir", "#recycle", "#snapshot", "@recycle", "@recently-snapshot", "@sharebin", "@tmp", "@__thumb",
        ".@__thumb", ".recycle", ".snapshot", ".snapshots", "~snapshot",
        // Linux, Windows and macOS disks.
        "lost+found", ".trash", ".trashes", "system volume information", "$recycle.bin", "recycler", "recycled",
        ".spotlight-v100", ".fseventsd", ".temporaryitems", ".documentrevisions-v100", ".appledouble", ".appledb",
        ".appledesktop", "network trash folder", "temporary items",
    };
    const QString lower = name.toLower();
    return names.contains(lower) || lower.startsWith(QLatin1String(".trash-"));
}

QString normalizedFolderName(const QString& name) {
    static const QRegularExpression numbering(QStringLiteral("^\\d+_"));
    QString normalized = name.toLower();
    normalized.remove(numbering);  // one leading run only: the pattern is anchored
    return PathChecks::trimSpacesAndTabs(normalized);
}

bool isTemplateFolderName(const QString& name) {
    static const QSet<QString> names = [] {
        QSet<QString> folders{"adobe",      "footage", "audio",     "graphics", "subs",   "documents",
                              "exports",    "vfx",     "sfx",       "visuals",  "music",  "materiaal",
                              "vormgeving", "muziek",  "subtitles", "export",   "photos", "stills",
                              "production_audio",      "foto",      "video"};
        for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate())
            folders.insert(normalizedFolderName(entry.name));
        return folders;
    }();
    return names.contains(normalizedFolderName(name));
}

bool isMediaFileName(const QString& name) {
    static const QSet<QString> extensions = {
        "wav", "mp3", "aif", "aiff", "flac", "ogg", "m4a", "aac", "mp4", "mov", "m4v", "mxf", "avi", "mkv",
        "webm", "mts", "m2ts", "braw", "r3d", "ari", "dng", "jpg", "jpeg", "png", "tif", "tiff", "gif", "webp",
        "heic", "psd",
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

QStringList nameParts(const QString& name) {
    enum class Kind { separator, lower, upper, digit };
    const auto kindOf = [](QChar c) {
        if (c.isDigit()) return Kind::digit;
        if (c.isLetter()) return c.isUpper() ? Kind::upper : Kind::lower;
        return Kind::separator;
    };
    QStringList parts;
    QString current;
    Kind previous = Kind::separator;
    for (const QChar c : name.normalized(QString::NormalizationForm_C)) {
        const Kind kind = kindOf(c);
        const bool boundary = kind == Kind::separator || previous == Kind::separator ||
                              (kind == Kind::digit) != (previous == Kind::digit) ||
                              (previous == Kind::lower && kind == Kind::upper);
        if (boundary && !current.isEmpty()) {
            parts.append(current.toLower());
            current.clear();
        }
        if (kind != Kind::separator) current += c;
        previous = kind;
    }
    if (!current.isEmpty()) parts.append(current.toLower());
    return parts;
}

bool holdsMaterialWord(const QString& name, const QStringList& words) {
    if (isMediaFileName(name)) return false;
    const auto letters = [](const QString& text) {
        return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
    };
    const QString lower = name.normalized(QString::NormalizationForm_C).toLower();
    const QStringList parts = nameParts(name);
    for (const QString& word : words) {
        if (word.isEmpty()) continue;
        if (letters(word) >= 5 && lower.contains(word)) return true;
        for (const QString& part : parts) {
            if (part.startsWith(word)) return true;
            if (letters(part) >= 3 && word.startsWith(part) && part.size() * 2 >= word.size()) return true;
        }
    }
    return false;
}

}  // namespace folder_roles

}  // namespace kestrune
