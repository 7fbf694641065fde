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

// The words dates and periods are written with, in the five languages, accents off.
enum class DateWord {
    month,         // "Dezember", "Dec", "mrt": alone too
    weekday,       // "Monday", "Montag", "lundi": alone too
    weekdayShort,  // "Mo", "Di", "lun", "wo": only beside a date, alone they are other words
    week,          // "KW", "Week", "W" in "2026-W50": with its number
    quarter,       // "Q4", "T4", "Quartal 4"
    half,          // "H2", "Halbjahr 2"
    fiscal,        // "FY27", "FY2026"
    period,        // "P12", "Periode 12"
    joiner,        // "11 de diciembre de 2026"
    ordinal,       // "1er", "11th", "2e"
};

const QHash<QString, DateWord>& dateWords() {
    static const QHash<QString, DateWord> words = [] {
        QHash<QString, DateWord> found;
        const auto add = [&](const char* list, DateWord word) {
            for (const QString& text : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) found.insert(text, word);
        };
        // Short weekdays first: where a month's abbreviation is spelled alike ("mar"), the month wins.
        add("mon tue tues wed thu thur thurs fri sat sun mo di mi do fr sa so lun mar mer jeu ven sam dim "
            "mie jue vie sab dom ma wo vr za zo",
            DateWord::weekdayShort);
        add("january february march april may june july august september october november december "
            "jan feb mar apr jun jul aug sep sept oct nov dec "
            "januari februari maart mei juni juli augustus oktober mrt okt "
            "januar janner februar marz maerz mrz mai dezember dez "
            "janvier fevrier mars avril juin juillet aout septembre octobre novembre decembre janv fev fevr avr juil "
            "enero febrero marzo abril mayo junio julio agosto septiembre setiembre octubre noviembre diciembre "
            "ene abr ago dic",
            DateWord::month);
        add("monday tuesday wednesday thursday friday saturday sunday "
            "montag dienstag mittwoch donnerstag freitag samstag sonnabend sonntag "
            "lundi mardi mercredi jeudi vendredi samedi dimanche "
            "lunes martes miercoles jueves viernes sabado domingo "
            "maandag dinsdag woensdag donderdag vrijdag zaterdag zondag",
            DateWord::weekday);
        add("w week wk kw cw woche semaine sem semana", DateWord::week);
        add("q t quarter quartal kwartaal trimestre", DateWord::quarter);
        add("h hj half halbjahr halfjaar semestre", DateWord::half);
        add("fy gj bj", DateWord::fiscal);
        add("p period periode periodo", DateWord::period);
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

// How a name is written as a date: not at all, a bare number, in numbers alone, or with words.
enum class DateShape { none, number, numbers, words };

// The one reader of dates and periods, in numbers and in the words of the five languages.
DateShape dateShape(const QString& name) {
    const QStringList tokens = dateTokens(name);
    if (tokens.isEmpty()) return DateShape::none;
    const auto isNumber = [&](qsizetype i) { return i >= 0 && i < tokens.size() && tokens[i].front().isDigit(); };
    const auto allNumbers = [&] {
        for (qsizetype i = 0; i < tokens.size(); ++i)
            if (!isNumber(i)) return false;
        return true;
    };
    if (allNumbers()) {
        // A bare number ("0142", "20261211"), or a date's two to four numbers in any order and
        // separator: a day and month without their year ("14.12."), a range of days
        // ("11-13.12.2026"). Days, months and short years have two digits at most; a year of four
        // stands first or last.
        if (tokens.size() == 1) return DateShape::number;
        if (tokens.size() > 4) return DateShape::none;
        int years = 0;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const qsizetype digits = tokens[i].size();
            if (digits == 4 && (i == 0 || i + 1 == tokens.size()) && ++years == 1) continue;
            if (digits > 2) return DateShape::none;
        }
        return DateShape::numbers;
    }
    // In words: every word a date's, each in its place, one at least naming a month, a day, a week
    // or a period ("Dezember", "Mo 14.12.", "2026-W50", "H2 2026", "FY2026 Q3", "11 de diciembre de
    // 2026"). A letter or an abbreviation counts only with its number right after it ("P12", not
    // "1080p"); a week's or a period's full word may follow its number ("2. Halbjahr").
    const bool numbered = std::any_of(tokens.cbegin(), tokens.cend(), [](const QString& t) { return t.front().isDigit(); });
    bool named = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        if (isNumber(i)) {
            if (token.size() > 4) return DateShape::none;
            continue;
        }
        const auto word = dateWords().constFind(token);
        if (word == dateWords().cend()) return DateShape::none;
        const auto ordinalAt = [&](qsizetype k) {
            const auto found = dateWords().constFind(tokens.value(k));
            return found != dateWords().cend() && *found == DateWord::ordinal;
        };
        const bool numberBefore = isNumber(i - 1) || (ordinalAt(i - 1) && isNumber(i - 2));
        switch (*word) {
        case DateWord::month:
        case DateWord::weekday: named = true; break;
        case DateWord::weekdayShort:
            if (!numbered) return DateShape::none;
            named = true;
            break;
        case DateWord::week:
        case DateWord::quarter:
        case DateWord::half:
        case DateWord::fiscal:
        case DateWord::period:
            if (!isNumber(i + 1) && (token.size() <= 2 || !numberBefore)) return DateShape::none;
            named = true;
            break;
        case DateWord::joiner:
            if (i == 0 || i + 1 == tokens.size()) return DateShape::none;
            break;
        case DateWord::ordinal:
            if (!isNumber(i - 1)) return DateShape::none;
            break;
        }
    }
    return named ? DateShape::words : DateShape::none;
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
    // A date in numbers is a kept state of the project: "2024-05-01", "2024_05". A bare year is
    // not: it is the year's folder of the projects made in it.
    return dateShape(name) == DateShape::numbers ||
           namedOnlyBy(name, {fv::Sense::version, fv::Sense::versionMarker, fv::Sense::old});
}

QString projectName(const QString& fileOrFolderName) {
    static const QRegularExpression extension(QStringLiteral("\\.(prproj|drp)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The editor's auto-saves append an id and a time: "Job--<uuid>-2024-05-01_10-00-00".
    static const QRegularExpression autoSave(QStringLiteral("--[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}-.*$"));
    // A version or copy mark after the name: "_v3", " Version 2", " Fassung 2", " (2)", " copy". A
    // copy mark is one digit: a year, an edition or a job number in brackets is part of the name
    // ("Sommerfest (2026)", "Messe (12)", "Acme (0142)").
    static const QRegularExpression mark(
        QStringLiteral("([ _.\\-]+(v|ver|rev|revision|version|versie|fassung|iteration)[ _.\\-]?\\d+|[ _.\\-]*\\(\\d\\)|"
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

bool isDateOrPeriod(const QString& name) { return dateShape(name) != DateShape::none; }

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
    // Passed by their names wherever they lie: a bare editor, edit or project-file word, a numbered version.
    const auto passedAnywhere = [](P part) { return part == P::editor || part == P::version; };
    const auto namedLike = [](P part) { return part == P::named || part == P::namedVersion; };
    // A bare "Projects" is passed only directly inside one of those or a folder named like the file.
    const auto abovePassed = [&] {
        if (passedAnywhere(up)) return true;
        if (up != P::projects) return false;
        const P twoUp = projectPartOfName(twoAbove, project);
        return passedAnywhere(twoUp) || namedLike(twoUp);
    };
    switch (projectPartOfName(name, project)) {
    case P::editor:
    case P::version: return true;
    case P::projects: return passedAnywhere(up) || namedLike(up);
    // The editor's own saves anywhere; a bare "Backup" only where the editor keeps it.
    case P::cache: return isEditorsOwnSaveFolder(name) || passedAnywhere(up) || namedLike(up);
    // Dated, numbered and per-version folders of the editor's: "Edit/2026-12-11", "Projects/Launch_v07".
    case P::dated:
    case P::namedVersion: return abovePassed();
    case P::older: return abovePassed() || namedLike(up);
    // A folder named like the file, alone or with an edit word, can be the job itself: "Kunden/
    // Lichtblick/Lichtblick" is a client's first job named after the client.
    case P::named:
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
