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

// Every word a kind of folder is known by, in the languages the program speaks, lower case and
// without accents; the words of a phrase apart. One word names one kind: "audio" and "sound" the
// folder all sound goes in, "stills" and "images" photos, "visuals" the folder of graphics and
// stock footage.
struct Term {
    const char* words;
    FolderType type;
};
constexpr Term kTerms[] = {
    // The folder all sound goes in, and its kinds.
    {"audio", FolderType::audio}, {"sound", FolderType::audio}, {"geluid", FolderType::audio},
    {"production audio", FolderType::productionAudio},
    {"music", FolderType::music}, {"muziek", FolderType::music}, {"musik", FolderType::music},
    {"musique", FolderType::music}, {"musica", FolderType::music}, {"soundtrack", FolderType::music},
    {"score", FolderType::music}, {"tracks", FolderType::music}, {"songs", FolderType::music},
    {"sfx", FolderType::sfx}, {"soundfx", FolderType::sfx}, {"sound effects", FolderType::sfx},
    {"geluidseffecten", FolderType::sfx}, {"foley", FolderType::sfx}, {"effects", FolderType::sfx},
    {"effecten", FolderType::sfx}, {"geluiden", FolderType::sfx}, {"effekte", FolderType::sfx},
    {"effets", FolderType::sfx},
    {"vo", FolderType::vo}, {"voice", FolderType::vo}, {"voiceover", FolderType::vo}, {"voice over", FolderType::vo},
    {"ingesproken", FolderType::vo}, {"ingesproken tekst", FolderType::vo}, {"narration", FolderType::vo},
    {"dialogue", FolderType::vo}, {"spraak", FolderType::vo}, {"sprecher", FolderType::vo}, {"voix", FolderType::vo},
    // What is seen.
    {"visuals", FolderType::visuals},
    {"graphics", FolderType::graphics}, {"graphic", FolderType::graphics}, {"vormgeving", FolderType::graphics},
    {"design", FolderType::graphics}, {"grafik", FolderType::graphics},
    {"motion", FolderType::motionGraphics}, {"motion graphics", FolderType::motionGraphics},
    {"animatie", FolderType::motionGraphics}, {"animation", FolderType::motionGraphics},
    {"mogrt", FolderType::motionGraphics}, {"templates", FolderType::motionGraphics},
    {"bewegend", FolderType::motionGraphics},
    {"stills", FolderType::stills},
    {"photo", FolderType::photos}, {"photos", FolderType::photos}, {"foto", FolderType::photos},
    {"fotos", FolderType::photos}, {"pictures", FolderType::photos}, {"images", FolderType::photos},
    {"bilder", FolderType::photos}, {"afbeeldingen", FolderType::photos},
    {"grade", FolderType::grade}, {"vfx", FolderType::vfx}, {"visual effects", FolderType::vfx},
    // The camera's material, and what others filmed.
    {"footage", FolderType::footage}, {"raw", FolderType::footage}, {"raw footage", FolderType::footage},
    {"materiaal", FolderType::footage}, {"beeldmateriaal", FolderType::footage}, {"camera", FolderType::footage},
    {"rushes", FolderType::footage}, {"dailies", FolderType::footage}, {"video", FolderType::footage},
    {"stock", FolderType::stockFootage}, {"stockfootage", FolderType::stockFootage},
    {"stock footage", FolderType::stockFootage}, {"b roll", FolderType::stockFootage},
    {"broll", FolderType::stockFootage}, {"shots", FolderType::stockFootage}, {"clips", FolderType::stockFootage},
    {"4k youtube downloader", FolderType::videoDownloads},
    // The rest of the program's own structure.
    {"subs", FolderType::subtitles}, {"subtitles", FolderType::subtitles}, {"documents", FolderType::documents},
    {"export", FolderType::exports}, {"exports", FolderType::exports},
};

// A word this long is also read as the last part of a compound ("Beeldmateriaal", "Soundeffekte");
// a shorter one only whole ("raw" is not in "Drawings").
constexpr qsizetype kCompoundWordLetters = 5;
// Before it, a compound holds a word of its own: "Invoice" holds no voice.
constexpr qsizetype kCompoundHeadLetters = 3;
// The longest phrase, in words.
constexpr qsizetype kPhraseWords = 3;

struct Vocabulary {
    QHash<QString, FolderType> whole;                // each term with its words run together: "soundeffects"
    QList<QPair<QString, FolderType>> compoundEnds;  // the long ones, longest first
};

const Vocabulary& vocabulary() {
    static const Vocabulary words = [] {
        Vocabulary v;
        for (const Term& term : kTerms) v.whole.insert(QString::fromLatin1(term.words).remove(u' '), term.type);
        for (auto it = v.whole.cbegin(); it != v.whole.cend(); ++it)
            if (it.key().size() >= kCompoundWordLetters) v.compoundEnds.append({it.key(), it.value()});
        std::sort(v.compoundEnds.begin(), v.compoundEnds.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first < b.first;
        });
        return v;
    }();
    return words;
}

// The word as a term, or its plural ("Videos", "Cameras"; never a short word's: "Vos").
std::optional<FolderType> termOf(const QString& word) {
    const auto& whole = vocabulary().whole;
    if (const auto it = whole.constFind(word); it != whole.cend()) return *it;
    if (word.size() > 4 && word.endsWith(u's'))
        if (const auto it = whole.constFind(word.chopped(1)); it != whole.cend()) return *it;
    return std::nullopt;
}

// Accents off, in one Unicode form, so that "Música" and "Musica", composed or not, read alike.
QString withoutAccents(const QString& name) {
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; })) return name;
    QString text = name.normalized(QString::NormalizationForm_D);
    text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return text.normalized(QString::NormalizationForm_C);
}

// The words of a name, lower case: split at what is no letter or digit, between letters and
// digits, and where a lower-case letter meets an upper-case one ("01_DroneFootage2": drone,
// footage). Numbers are no words.
QStringList wordsOf(const QString& name) {
    QStringList words;
    QString current;
    const auto flush = [&] {
        if (std::any_of(current.cbegin(), current.cend(), [](QChar c) { return c.isLetter(); }))
            words.append(current.toLower());
        current.clear();
    };
    QChar previous;
    for (const QChar c : name) {
        const bool letter = c.isLetter();
        if (!letter && !c.isDigit()) flush();
        else if (!current.isEmpty() && (letter != previous.isLetter() || (previous.isLower() && c.isUpper()))) flush();
        if (letter || c.isDigit()) current += c;
        previous = c;
    }
    flush();
    return words;
}

// The kinds a name's words give, one per word or phrase; a compound whose first part names a
// kind of another family gives both ("Sounddesign": sound and design).
QList<FolderType> kindsOf(const QStringList& words) {
    QList<FolderType> kinds;
    for (qsizetype i = 0; i < words.size();) {
        // The longest phrase first: "Stock Footage" is stock footage, not stock and footage.
        qsizetype taken = 0;
        for (qsizetype n = std::min(kPhraseWords, words.size() - i); n >= 1 && !taken; --n) {
            QString joined;
            for (qsizetype k = i; k < i + n; ++k) joined += words[k];
            if (const auto type = termOf(joined)) {
                kinds.append(*type);
                taken = n;
            }
        }
        if (taken) {
            i += taken;
            continue;
        }
        const QString& word = words[i++];
        for (const auto& [end, type] : vocabulary().compoundEnds) {
            if (word.size() - end.size() < kCompoundHeadLetters || !word.endsWith(end)) continue;
            kinds.append(type);
            // A linking "s" joins Dutch and German compounds: "Geluidseffecten".
            const QString head = word.chopped(end.size());
            auto headType = termOf(head);
            if (!headType && head.endsWith(u's')) headType = termOf(head.chopped(1));
            if (headType && !mayHold(*headType, type)) kinds.append(*headType);
            break;
        }
    }
    return kinds;
}

// One kind, or none: a folder named for all sound and a kind of sound is that kind ("Audio SFX"),
// and so for visuals; words of two kinds ("Music and SFX", "Raw Audio") name none.
std::optional<FolderType> oneKind(QList<FolderType> kinds) {
    if (kinds.isEmpty()) return std::nullopt;
    for (FolderType parent : {FolderType::audio, FolderType::visuals}) {
        const bool narrowed = std::any_of(kinds.cbegin(), kinds.cend(), [&](FolderType t) { return t != parent; }) &&
                              std::all_of(kinds.cbegin(), kinds.cend(), [&](FolderType t) {
                                  return t == parent || (t != FolderType::audio && t != FolderType::visuals &&
                                                         mayHold(parent, t));
                              });
        if (narrowed) kinds.removeAll(parent);
    }
    const FolderType first = kinds.first();
    if (std::any_of(kinds.cbegin(), kinds.cend(), [&](FolderType t) { return t != first; })) return std::nullopt;
    return first;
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
    const QString plain = withoutAccents(name);
    if (const auto whole = termOf(bareFolderName(plain))) return NamedType{*whole, TypeMatch::wholeName};
    const QStringList words = wordsOf(plain);
    if (const auto kind = oneKind(kindsOf(words))) return NamedType{*kind, TypeMatch::words};
    // A number alone guesses the audio folder of a numbered layout only where no word says more.
    if (words.isEmpty() && name.startsWith(QLatin1String("03_"))) return NamedType{FolderType::audio, TypeMatch::words};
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
    static const QStringList editors = {"adobe",   "adobepremiere", "adobepremierepro", "premiere",
                                        "premierepro", "aftereffects", "adobeaftereffects", "davinci",
                                        "davinciresolve", "resolve"};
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

}  // namespace folder_roles

}  // namespace kestrune
