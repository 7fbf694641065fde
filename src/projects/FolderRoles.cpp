#include "projects/FolderRoles.h"

#include "core/PathChecks.h"
#include "projects/FolderNames.h"
#include "projects/FolderVocabulary.h"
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

namespace fv = folder_vocabulary;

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

// Every part of the name is understood and is a word of `naming` (one at least), of `besides`, a
// number, a version mark or "Files": "Premiere Pro Projects", "Alte Versionen", "v2", "Edit v2".
bool namedOnlyBy(const QString& name, std::initializer_list<fv::Sense> naming,
                 std::initializer_list<fv::Sense> besides = {}) {
    const fv::NameReading reading = fv::read(name);
    if (!reading.understood) return false;
    const auto holds = [](std::initializer_list<fv::Sense> senses, fv::Sense sense) {
        return std::find(senses.begin(), senses.end(), sense) != senses.end();
    };
    bool named = false;
    for (const fv::Part& part : reading.parts) {
        if (holds(naming, part.sense)) named = true;
        else if (!holds(besides, part.sense) &&
                 !holds({fv::Sense::files, fv::Sense::number, fv::Sense::versionMarker}, part.sense))
            return false;
    }
    return named;
}

// Lower case, accents and every character that is no letter or digit gone.
QString comparable(const QString& text) {
    QString result = fv::withoutAccents(text).toLower();
    result.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
    return result;
}

bool isSeparator(QChar c) { return !c.isLetterOrNumber(); }

// A date ("2024-05-01", "2024_05", "11.12.2026", "12.2026") or a bare number ("2026", "03").
bool isDateOrNumber(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d+|\\d{4}([ _.\\-]?\\d{1,2}){1,2}|\\d{1,2}[ _.\\-]\\d{1,2}[ _.\\-]\\d{2,4}|\\d{1,2}[ _.\\-]\\d{4})$"));
    return pattern.match(name.trimmed()).hasMatch();
}

// The words dates and periods are written with, in the five languages, accents off.
enum class DateWord { month, week, quarter, joiner, ordinal };

const QHash<QString, DateWord>& dateWords() {
    static const QHash<QString, DateWord> words = [] {
        QHash<QString, DateWord> found;
        const auto add = [&](const char* list, DateWord word) {
            for (const QString& text : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) found.insert(text, word);
        };
        add("january february march april may june july august september october november december "
            "jan feb mar apr jun jul aug sep sept oct nov dec "
            "januari februari maart mei juni juli augustus oktober mrt okt "
            "januar janner februar marz maerz mai dezember dez "
            "janvier fevrier mars avril juin juillet aout septembre octobre novembre decembre janv fev fevr avr juil "
            "enero febrero marzo abril mayo junio julio agosto septiembre setiembre octubre noviembre diciembre "
            "ene abr ago dic",
            DateWord::month);
        add("week wk kw cw woche semaine sem semana", DateWord::week);
        add("q t quarter quartal kwartaal trimestre", DateWord::quarter);
        add("de del of", DateWord::joiner);
        add("st nd rd th er e", DateWord::ordinal);
        return found;
    }();
    return words;
}

// A name's runs of letters and of digits, lower case, accents off.
QStringList dateTokens(const QString& name) {
    QStringList tokens;
    QString current;
    for (const QChar c : fv::withoutAccents(name).toLower()) {
        const bool letter = c.isLetter();
        if (!letter && !c.isDigit()) {
            if (!current.isEmpty()) tokens.append(current);
            current.clear();
            continue;
        }
        if (!current.isEmpty() && current.back().isLetter() != letter) {
            tokens.append(current);
            current.clear();
        }
        current += c;
    }
    if (!current.isEmpty()) tokens.append(current);
    return tokens;
}

// The name with the project's name, and a version mark after it, taken from its start or end
// ("Spot_Edit", "Edit - Spot", "Spot v2 Edit"); the name itself when it holds no such part.
QString withoutProjectName(const QString& name, const QString& project) {
    if (project.isEmpty()) return name;
    QString rest = name;
    // The longest part before or after a separator that is named like the project.
    for (qsizetype i = name.size() - 1; i > 0; --i) {
        if (!isSeparator(name.at(i)) || isSeparator(name.at(i - 1))) continue;
        if (projectName(name.left(i)) == project) {
            rest = name.mid(i);
            break;
        }
    }
    if (rest == name) {
        for (qsizetype i = 1; i < name.size(); ++i) {
            if (!isSeparator(name.at(i - 1)) || isSeparator(name.at(i))) continue;
            if (projectName(name.mid(i)) == project) {
                rest = name.left(i);
                break;
            }
        }
    }
    qsizetype from = 0, to = rest.size();
    while (from < to && isSeparator(rest.at(from))) ++from;
    while (to > from && isSeparator(rest.at(to - 1))) --to;
    return rest.mid(from, to - from);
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
    const fv::NameReading reading = fv::read(name);
    if (!reading.understood) return std::nullopt;
    QList<FolderType> kinds;
    for (const fv::Part& part : reading.parts) {
        switch (part.sense) {
        case fv::Sense::kind: kinds.append(part.type); break;
        case fv::Sense::version:
        case fv::Sense::old:
        case fv::Sense::editorCache:
        case fv::Sense::editor:
        case fv::Sense::edit:
        case fv::Sense::maker:
        case fv::Sense::projectFiles:
        case fv::Sense::projects: return std::nullopt;  // a folder of another role's words
        default: break;
        }
    }
    const auto kind = oneKind(kinds);
    if (!kind) return std::nullopt;
    return NamedType{*kind, reading.whole ? TypeMatch::wholeName : TypeMatch::words};
}

bool isEditorCacheName(const QString& name) {
    const fv::NameReading reading = fv::read(name);
    // One such word says it, whatever else the name holds ("Job Backup 2", "Music Backup").
    if (std::any_of(reading.parts.cbegin(), reading.parts.cend(),
                    [](const fv::Part& part) { return part.sense == fv::Sense::editorCache; }))
        return true;
    // Whatever else Adobe's programs make beside a project ("... Captured Audio") is theirs too;
    // only a folder named for the project files is the user's.
    return reading.parts.size() > 1 && reading.parts.front().sense == fv::Sense::maker && !isEditorFolderName(name);
}

bool isEditorFolderName(const QString& name) {
    return namedOnlyBy(name, {fv::Sense::editor, fv::Sense::edit, fv::Sense::maker, fv::Sense::projectFiles,
                              fv::Sense::projects});
}

bool isEditFolderName(const QString& name) { return namedOnlyBy(name, {fv::Sense::edit}); }

bool isVersionFolderName(const QString& name) {
    // A date is a kept state of the project: "2024-05-01", "2024_05". A bare year is not: it is the
    // year's folder of the projects made in it.
    const QString trimmed = name.trimmed();
    const bool bareNumber = std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    return (isDateOrNumber(trimmed) && !bareNumber) ||
           namedOnlyBy(name, {fv::Sense::version, fv::Sense::versionMarker, fv::Sense::old});
}

QString projectName(const QString& fileOrFolderName) {
    static const QRegularExpression extension(QStringLiteral("\\.(prproj|drp)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The editor's auto-saves append an id and a time: "Job--<uuid>-2024-05-01_10-00-00".
    static const QRegularExpression autoSave(QStringLiteral("--[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}-.*$"));
    // A version or copy mark after the name: "_v3", " Version 2", " Fassung 2", " (2)", " copy". A
    // year or a job number in brackets is part of the name: "Sommerfest (2026)", "Acme (0142)".
    static const QRegularExpression mark(
        QStringLiteral("([ _.\\-]+(v|ver|rev|revision|version|versie|fassung|iteration)[ _.\\-]?\\d+|[ _.\\-]*\\([1-9]\\d?\\)|"
                       "[ _.\\-]+(copy|kopie|copie|copia|old|final|backup|bak))$"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = fv::withoutAccents(fileOrFolderName);
    name.remove(extension);
    name.remove(autoSave);
    for (QRegularExpressionMatch found = mark.match(name); found.hasMatch() && found.capturedStart() > 0;
         found = mark.match(name))
        name.truncate(found.capturedStart());
    return comparable(name);
}

bool isDateOrPeriod(const QString& name) {
    const QStringList tokens = dateTokens(name);
    if (tokens.isEmpty()) return false;
    const auto isNumber = [](const QString& token) { return token.front().isDigit(); };
    if (std::all_of(tokens.cbegin(), tokens.cend(), isNumber)) return isDateOrNumber(name);
    // In words: every word a date's, a number after each week and quarter, a month, a week or a
    // quarter named, and a number besides ("Dezember 2026", "KW 50", "11 de diciembre de 2026").
    bool named = false;
    bool numbered = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        if (isNumber(token)) {
            if (token.size() > 4) return false;
            numbered = true;
            continue;
        }
        const auto word = dateWords().constFind(token);
        if (word == dateWords().cend()) return false;
        switch (*word) {
        case DateWord::month: named = true; break;
        case DateWord::week:
        case DateWord::quarter:
            if (i + 1 == tokens.size() || !isNumber(tokens[i + 1])) return false;
            named = true;
            break;
        case DateWord::joiner:
            if (i == 0 || i + 1 == tokens.size()) return false;
            break;
        case DateWord::ordinal:
            if (i == 0 || !isNumber(tokens[i - 1])) return false;
            break;
        }
    }
    return named && numbered;
}

namespace {

// The number at `i` is a version mark's, or continues one: "v2", "Version 3", "v1.2".
bool continuesAVersionMark(const QList<fv::Part>& parts, qsizetype i) {
    for (qsizetype k = i - 1; k >= 0; --k) {
        if (parts[k].sense == fv::Sense::versionMarker || parts[k].sense == fv::Sense::version) return true;
        if (parts[k].sense != fv::Sense::number) return false;
    }
    return false;
}

// Every part an editor's, edit, post-production or project-file word ("Projects" beside one), a
// version mark, or one sequence number of one or two digits: "01_Adobe", "Edit v2", "Schnitt_02",
// "Premiere Pro Projects". A year or a date with it names a job: "Schnitt 2026".
bool namedByTheEditorAlone(const QString& name) {
    const fv::NameReading reading = fv::read(name);
    if (!reading.understood) return false;
    bool named = false;
    bool projects = false;
    bool files = false;
    int sequences = 0;
    for (qsizetype i = 0; i < reading.parts.size(); ++i) {
        const fv::Part& part = reading.parts[i];
        switch (part.sense) {
        case fv::Sense::editor:
        case fv::Sense::edit:
        case fv::Sense::maker:
        case fv::Sense::projectFiles: named = true; break;
        case fv::Sense::projects: projects = true; break;
        case fv::Sense::files: files = true; break;
        case fv::Sense::versionMarker: break;
        case fv::Sense::version:
            if (i + 1 == reading.parts.size() || reading.parts[i + 1].sense != fv::Sense::number) return false;
            break;
        case fv::Sense::number:
            if (continuesAVersionMark(reading.parts, i)) break;
            if (part.digits > 2 || ++sequences > 1) return false;
            break;
        default: return false;
        }
    }
    return named || (projects && files);
}

// The editor's own saves, named by it: "Adobe Premiere Pro Auto-Save", "Resolve Project Backups".
// A bare "Backups" may be the user's folder of whole jobs.
bool isEditorsOwnSaveFolder(const QString& name) {
    const fv::NameReading reading = fv::read(name);
    if (std::any_of(reading.parts.cbegin(), reading.parts.cend(), [](const fv::Part& part) {
            return part.sense == fv::Sense::editor || part.sense == fv::Sense::maker;
        }))
        return true;
    static const QRegularExpression autoSave(
        QStringLiteral("autosave|automatisch(opslaan|speichern|espeicherung)|sauvegardesautomatiques|"
                       "sauvegardeautomatique|enregistrementautomatique|guardadoautomatico|autoguardado"));
    return autoSave.match(comparable(name)).hasMatch();
}

// Only a version word with a number: "v2", "V03", "Version 3", "Fassung 2", "v1.2".
bool isNumberedVersion(const QString& name) {
    const fv::NameReading reading = fv::read(name);
    if (!reading.understood) return false;
    bool numbered = false;
    for (qsizetype i = 0; i < reading.parts.size(); ++i) {
        const fv::Sense sense = reading.parts[i].sense;
        if (sense == fv::Sense::number) {
            if (!continuesAVersionMark(reading.parts, i)) return false;
            numbered = true;
        } else if (sense != fv::Sense::version && sense != fv::Sense::versionMarker) {
            return false;
        }
    }
    return numbered;
}

// Where older versions are kept, with no number: "Old", "Archive", "Alte Versionen", "Revisions".
bool isOlderVersionsName(const QString& name) {
    const fv::NameReading reading = fv::read(name);
    if (!reading.understood) return false;
    bool named = false;
    for (const fv::Part& part : reading.parts) {
        if (part.sense == fv::Sense::old || part.sense == fv::Sense::version) named = true;
        else if (part.sense != fv::Sense::files) return false;
    }
    return named;
}

}  // namespace

ProjectPart projectPartOfName(const QString& name, const QString& project) {
    if (!project.isEmpty() && projectName(name) == project)
        return comparable(fv::withoutAccents(name)) == project ? ProjectPart::named : ProjectPart::namedVersion;
    if (namedByTheEditorAlone(name)) return ProjectPart::editor;
    // Only the editor's words may be joined to the project's name: "Gala 2026" in "Gala" is a job of
    // its own, not the gala's dated version.
    if (const QString rest = withoutProjectName(name, project); rest != name && namedByTheEditorAlone(rest))
        return ProjectPart::joined;
    if (namedOnlyBy(name, {fv::Sense::projects})) return ProjectPart::projects;
    if (isEditorCacheName(name)) return ProjectPart::cache;
    if (isNumberedVersion(name)) return ProjectPart::version;
    if (isOlderVersionsName(name)) return ProjectPart::older;
    if (isDateOrPeriod(name)) return ProjectPart::dated;
    return ProjectPart::none;
}

bool isPartOfTheWay(const QString& name, const QString& above, const QString& twoAbove, const QString& project) {
    using P = ProjectPart;
    const P up = projectPartOfName(above, project);
    // A name joined to the project's may be the job itself ("Wedding Edit"): only a bare editor, edit
    // or version folder is surely a part of it.
    const auto editOrVersion = [](P part) { return part == P::editor || part == P::version; };
    const auto named = [](P part) { return part == P::named || part == P::namedVersion; };
    switch (projectPartOfName(name, project)) {
    case P::editor:
    case P::version: return true;
    // The editor's own saves anywhere; a bare "Backup" only where the editor keeps it.
    case P::cache: return isEditorsOwnSaveFolder(name) || editOrVersion(up) || named(up);
    case P::projects:
    case P::older:
    case P::namedVersion: return editOrVersion(up) || named(up);
    case P::named:
    case P::joined: return named(up);
    // A day inside a month inside an edit folder: "Edit/2026-12/2026-12-11".
    case P::dated: return editOrVersion(up) || (up == P::dated && editOrVersion(projectPartOfName(twoAbove, project)));
    case P::none: break;
    }
    return false;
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
