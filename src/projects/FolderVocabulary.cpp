#include "projects/FolderVocabulary.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace kestrune {

namespace folder_vocabulary {

namespace {

using T = FolderType;

// One word or phrase: lower case, accents off, the words of a phrase apart. `endings` are the
// usual forms of its language, made from it by adding one ("effekt" "e": "Effekte"); a form
// another entry holds keeps that entry's sense ("geluiden" are sound effects, "geluid" is sound).
struct Term {
    const char* words;
    Sense sense;
    FolderType type;
    const char* endings;
};

constexpr Term kind(const char* words, FolderType type, const char* endings = "") {
    return {words, Sense::kind, type, endings};
}
constexpr Term word(const char* words, Sense sense, const char* endings = "") {
    return {words, sense, FolderType::audio, endings};
}
constexpr Term keeps(const char* words, FolderType type) { return {words, Sense::qualifier, type, ""}; }

// Every word a folder is known by, in English, Dutch, German, French and Spanish: the words of
// each kind of material, of the program's own structures and the placement's folders, and of the
// editor's own folders. One list, read one way by every writer and reader.
constexpr Term kTerms[] = {
    // The folder all sound goes in, and the sound recorded on set.
    kind("audio", T::audio, "s"), kind("sound", T::audio, "s"), kind("geluid", T::audio), kind("ton", T::audio),
    kind("son", T::audio, "s"), kind("sonido", T::audio, "s"),
    kind("production audio", T::productionAudio), kind("production sound", T::productionAudio),
    kind("location sound", T::productionAudio), kind("productie audio", T::productionAudio),
    kind("productie geluid", T::productionAudio), kind("locatie geluid", T::productionAudio),
    kind("o ton", T::productionAudio), kind("originalton", T::productionAudio),
    kind("son direct", T::productionAudio), kind("sonido directo", T::productionAudio),
    // Music.
    kind("music", T::music), kind("muziek", T::music), kind("musik", T::music), kind("musique", T::music, "s"),
    kind("musica", T::music, "s"), kind("soundtrack", T::music, "s"), kind("score", T::music, "s"),
    kind("track", T::music, "s"), kind("song", T::music, "s"), kind("stock music", T::music),
    kind("stock muziek", T::music), kind("stock musik", T::music), kind("musique de stock", T::music),
    kind("musica de stock", T::music), kind("musique de fond", T::music), kind("musique libre", T::music),
    kind("musiques libres", T::music), kind("musique libre de droits", T::music),
    kind("musiques libres de droits", T::music), kind("musica libre", T::music), kind("banda sonora", T::music),
    kind("bandas sonoras", T::music),
    kind("musiques de fond", T::music), kind("musica de fondo", T::music), kind("musique de film", T::music),
    kind("musiques de film", T::music), kind("musica de cine", T::music), kind("bande son", T::music),
    kind("bandes son", T::music), kind("royalty free music", T::music), kind("lizenzfreie musik", T::music),
    kind("musica libre de derechos", T::music), kind("rechtenvrije muziek", T::music),
    keeps("background", T::music), keeps("bg", T::music), keeps("achtergrond", T::music),
    keeps("hintergrund", T::music), keeps("film", T::music),
    // Sound effects. "Effects" alone are sound effects; the visual ones are phrases of their own.
    kind("sfx", T::sfx), kind("soundfx", T::sfx), kind("fx", T::sfx), kind("sound effect", T::sfx, "s"),
    kind("effect", T::sfx, "s|en"), kind("atmo", T::sfx, "s"),
    kind("foley", T::sfx), kind("geluidseffect", T::sfx, "en"), kind("geluiden", T::sfx),
    kind("effekt", T::sfx, "e"), kind("gerausch", T::sfx, "e"), kind("effet", T::sfx, "s"),
    kind("effet sonore", T::sfx), kind("effets sonores", T::sfx), kind("bruitage", T::sfx, "s"),
    kind("efecto", T::sfx, "s"), kind("efecto de sonido", T::sfx), kind("efectos de sonido", T::sfx),
    kind("efecto sonoro", T::sfx), kind("efectos sonoros", T::sfx),
    // Voice-over.
    kind("vo", T::vo), kind("voice", T::vo, "s"), kind("voice over", T::vo, "s"), kind("narration", T::vo, "s"),
    kind("dialogue", T::vo, "s"), kind("dialog", T::vo, "e"), kind("ingesproken", T::vo),
    kind("ingesproken tekst", T::vo, "en"), kind("spraak", T::vo), kind("sprecher", T::vo),
    kind("sprachaufnahme", T::vo, "n"), kind("voix", T::vo), kind("voix off", T::vo), kind("voz", T::vo),
    kind("voces", T::vo), kind("voz en off", T::vo), kind("locucion", T::vo, "es"), kind("narracion", T::vo, "es"),
    kind("stem", T::vo, "men"), kind("inspreekstem", T::vo, "men"),
    kind("dialogo", T::vo, "s"),
    // What is seen: the folder of graphics and stock footage, and its kinds.
    kind("visuals", T::visuals), kind("visuels", T::visuals), kind("visuales", T::visuals),
    kind("graphic", T::graphics, "s"), kind("design", T::graphics, "s"), kind("vormgeving", T::graphics),
    kind("grafiek", T::graphics, "en"), kind("grafisch", T::graphics, "e"), kind("grafik", T::graphics, "en"),
    kind("graphique", T::graphics, "s"), kind("graphisme", T::graphics, "s"), kind("grafico", T::graphics, "s"),
    kind("grafica", T::graphics, "s"), kind("gfx", T::graphics), kind("habillage", T::graphics, "s"),
    kind("grafismo", T::graphics, "s"), kind("rotulo", T::graphics, "s"), kind("rotulacion", T::graphics, "es"),
    kind("title", T::graphics, "s"), kind("titel", T::graphics, "s"), kind("titre", T::graphics, "s"),
    kind("titulo", T::graphics, "s"), kind("lower third", T::graphics, "s"), kind("logo", T::graphics, "s"),
    kind("motion", T::motionGraphics), kind("motion graphic", T::motionGraphics, "s"),
    kind("motion design", T::motionGraphics), kind("animation", T::motionGraphics, "s|en"),
    kind("animatie", T::motionGraphics, "s"), kind("animacion", T::motionGraphics, "es"),
    kind("mogrt", T::motionGraphics, "s"), kind("sjabloon", T::motionGraphics), kind("sjablonen", T::motionGraphics),
    kind("plantilla", T::motionGraphics, "s"), kind("mograph", T::motionGraphics, "s"), kind("template", T::motionGraphics, "s"),
    kind("vorlage", T::motionGraphics, "n"), kind("modele", T::motionGraphics, "s"),
    kind("bewegend", T::motionGraphics), kind("bewegend beeld", T::motionGraphics),
    kind("stills", T::stills),
    kind("photo", T::photos, "s"), kind("foto", T::photos, "s"), kind("picture", T::photos, "s"),
    kind("image", T::photos, "s"), kind("bilder", T::photos), kind("afbeelding", T::photos, "en"),
    kind("fotografie", T::photos), kind("photographie", T::photos, "s"), kind("fotografia", T::photos, "s"),
    kind("imagen", T::photos), kind("imagenes", T::photos),
    kind("grade", T::grade), kind("vfx", T::vfx), kind("visual effect", T::vfx, "s"),
    kind("visueel effect", T::vfx), kind("visuele effecten", T::vfx), kind("visuelle effekte", T::vfx),
    kind("visueller effekt", T::vfx), kind("effet visuel", T::vfx), kind("effets visuels", T::vfx),
    kind("efecto visual", T::vfx), kind("efectos visuales", T::vfx),
    // The camera's material.
    kind("footage", T::footage), kind("raw", T::footage), kind("raw footage", T::footage),
    kind("camera", T::footage, "s"), kind("cam", T::footage, "s"), kind("kamera", T::footage, "s"),
    kind("camara", T::footage, "s"),
    kind("rushes", T::footage), kind("dailies", T::footage), kind("video", T::footage, "s"),
    kind("materiaal", T::footage), kind("beeldmateriaal", T::footage), kind("filmmateriaal", T::footage),
    kind("ruw materiaal", T::footage), kind("rohmaterial", T::footage),
    kind("bildmaterial", T::footage), kind("filmmaterial", T::footage), kind("metraje", T::footage, "s"),
    kind("material en bruto", T::footage), kind("bruto", T::footage, "s"),
    // The picture beside the sound ("01_Bild/02_Ton", "Beeld/Geluid"), the drone's, the interviews.
    kind("bild", T::footage), kind("beeld", T::footage, "en"), kind("ruwe beelden", T::footage), kind("drone", T::footage, "s"),
    kind("drohne", T::footage, "n"), kind("dron", T::footage, "es"), kind("interview", T::footage, "s"),
    kind("drone shot", T::footage, "s"), kind("drohnenaufnahme", T::footage, "n"),
    kind("entrevista", T::footage, "s"), kind("aerial", T::footage, "s"), kind("luchtbeeld", T::footage, "en"),
    // What others filmed.
    kind("stock", T::stockFootage), kind("stock footage", T::stockFootage), kind("b roll", T::stockFootage, "s"),
    kind("shots", T::stockFootage), kind("clips", T::stockFootage), kind("stock video", T::stockFootage, "s"),
    kind("stock materiaal", T::stockFootage), kind("stock material", T::stockFootage),
    kind("videos de stock", T::stockFootage), kind("4k youtube downloader", T::videoDownloads),
    // The rest of the program's own structure. Renders and the final cut are what was exported:
    // "Video final" is footage and an export, and so neither.
    kind("subs", T::subtitles), kind("subtitle", T::subtitles, "s"), kind("ondertitel", T::subtitles, "s"),
    kind("ondertiteling", T::subtitles, "en"), kind("untertitel", T::subtitles), kind("sous titre", T::subtitles, "s"),
    kind("subtitulo", T::subtitles, "s"),
    kind("document", T::documents, "s|en"), kind("dokument", T::documents, "e"), kind("documento", T::documents, "s"),
    kind("export", T::exports, "s|e"), kind("exportacion", T::exports, "es"), kind("render", T::exports, "s"),
    kind("final", T::exports, "s"), kind("eind", T::exports), kind("deliverable", T::exports, "s"),

    // A day or a take of a shoot, with its number: "Tag 1", "Dag 2", "Jour 1", "Take 4".
    word("day", Sense::marker), word("dag", Sense::marker), word("tag", Sense::marker), word("jour", Sense::marker),
    word("dia", Sense::marker), word("drehtag", Sense::marker), word("draaidag", Sense::marker),
    word("opnamedag", Sense::marker), word("shoot day", Sense::marker), word("shooting day", Sense::marker),
    word("jour de tournage", Sense::marker), word("dia de rodaje", Sense::marker), word("take", Sense::marker),
    word("prise", Sense::marker), word("toma", Sense::marker), word("takes", Sense::takes),

    // Kept versions: "v2", "Version 3", "Fassung 2", "Revisions", "Old", "Alte Versionen".
    word("v", Sense::versionMarker), word("ver", Sense::versionMarker), word("rev", Sense::versionMarker),
    word("revision", Sense::versionMarker), word("revisions", Sense::version), word("iteration", Sense::version, "s"),
    word("version", Sense::version, "s|en|es"), word("versie", Sense::version, "s"),
    word("fassung", Sense::version, "en"),
    word("old", Sense::old), word("older", Sense::old),
    word("previous", Sense::old), word("archive", Sense::old, "s|d"), word("oud", Sense::old), word("alt", Sense::old),
    word("oude", Sense::old), word("vorige", Sense::old), word("eerdere", Sense::old),
    word("archief", Sense::old), word("alte", Sense::old), word("altere", Sense::old),
    word("fruhere", Sense::old), word("vorherige", Sense::old), word("archiv", Sense::old),
    word("ancien", Sense::old, "s"), word("ancienne", Sense::old, "s"), word("precedente", Sense::old, "s"),
    // A Spanish "Archivo" is an archive; its plural names files ("Archivos de audio").
    word("archivo", Sense::old), word("antiguo", Sense::old, "s"), word("antigua", Sense::old, "s"),
    word("anterior", Sense::old, "es"),

    // What the editor fills by itself: auto-saves, backups, previews, caches, proxies.
    word("auto save", Sense::editorCache, "s"), word("automatisch opslaan", Sense::editorCache),
    word("automatisch speichern", Sense::editorCache), word("automatische speicherung", Sense::editorCache),
    word("sauvegarde automatique", Sense::editorCache), word("sauvegardes automatiques", Sense::editorCache),
    word("enregistrement automatique", Sense::editorCache), word("guardado automatico", Sense::editorCache),
    word("autoguardado", Sense::editorCache),
    word("backup", Sense::editorCache, "s"), word("reservekopie", Sense::editorCache, "s|en"),
    word("sicherung", Sense::editorCache, "en"), word("sicherungskopie", Sense::editorCache, "n"),
    word("datensicherung", Sense::editorCache, "en"), word("sauvegarde", Sense::editorCache, "s"),
    word("copia de seguridad", Sense::editorCache), word("copias de seguridad", Sense::editorCache),
    word("respaldo", Sense::editorCache, "s"),
    word("cache", Sense::editorCache, "s"), word("media cache", Sense::editorCache), word("mediencache", Sense::editorCache),
    word("cache multimedia", Sense::editorCache), word("cache des medias", Sense::editorCache),
    word("cache de medios", Sense::editorCache), word("render cache", Sense::editorCache),
    word("cacheclip", Sense::editorCache), word("team projects cache", Sense::editorCache),
    word("peak files", Sense::editorCache), word("audio previews", Sense::editorCache),
    word("video previews", Sense::editorCache), word("preview files", Sense::editorCache),
    word("audiovorschau", Sense::editorCache, "en"), word("videovorschau", Sense::editorCache, "en"),
    word("vorschaudateien", Sense::editorCache), word("apercus audio", Sense::editorCache),
    word("apercus video", Sense::editorCache), word("previsualizaciones de audio", Sense::editorCache),
    word("previsualizaciones de video", Sense::editorCache), word("optimized media", Sense::editorCache),
    word("optimizedmedia", Sense::editorCache), word("proxy", Sense::editorCache), word("proxies", Sense::editorCache),
    word("proxy media", Sense::editorCache), word("conformed audio", Sense::editorCache),
    word("motion graphics template media", Sense::editorCache), word("adobe media encoder", Sense::editorCache),

    // Where an editor's project files are kept: "01_Adobe", "Premiere Pro Projects", "Projektdateien".
    word("adobe", Sense::editor), word("premiere", Sense::editor), word("premiere pro", Sense::editor),
    word("adobe premiere", Sense::editor), word("after effects", Sense::editor), word("davinci", Sense::editor),
    word("davinci resolve", Sense::editor), word("resolve", Sense::editor),
    word("adobe premiere pro", Sense::maker), word("adobe after effects", Sense::maker),
    word("avid", Sense::editor), word("media composer", Sense::editor), word("final cut", Sense::editor),
    word("final cut pro", Sense::editor), word("final cut pro x", Sense::editor), word("fcp", Sense::editor),
    word("fcpx", Sense::editor),
    // Where the cut is made, in the editor or beside it: read like the editor's own folders, never
    // as material. "Rough Cut" and "Cutdowns" hold words it does not know, and so name nothing.
    word("edit", Sense::edit, "s"), word("editing", Sense::edit), word("editorial", Sense::edit),
    word("cut", Sense::edit, "s"), word("offline", Sense::edit), word("online", Sense::edit), word("post", Sense::edit),
    word("post production", Sense::edit), word("postprod", Sense::edit), word("schnitt", Sense::edit, "e"),
    word("montage", Sense::edit, "s"), word("postproduktion", Sense::edit), word("nachbearbeitung", Sense::edit),
    word("montaje", Sense::edit, "s"), word("edicion", Sense::edit, "es"), word("postproduccion", Sense::edit),
    word("bewerking", Sense::edit, "en"), word("nabewerking", Sense::edit, "en"), word("postproductie", Sense::edit),
    // The editor's timelines, sequences and assemblies, as the editors and their users name them.
    word("timeline", Sense::edit, "s"), word("sequence", Sense::edit, "s"), word("assembly", Sense::edit),
    word("assemblies", Sense::edit), word("assemblage", Sense::edit, "s"), word("sequenz", Sense::edit, "en"),
    word("zeitleiste", Sense::edit, "n"), word("tijdlijn", Sense::edit, "en"), word("sequentie", Sense::edit, "s"),
    word("chronologie", Sense::edit, "s"), word("secuencia", Sense::edit, "s"), word("linea de tiempo", Sense::edit),
    word("lineas de tiempo", Sense::edit), word("ensamblaje", Sense::edit, "s"),
    word("project", Sense::projects, "s|en"), word("projekt", Sense::projects, "e"),
    word("projet", Sense::projects, "s"), word("proyecto", Sense::projects, "s"),
    word("fichiers de projet", Sense::projectFiles), word("archivos de proyecto", Sense::projectFiles),
    word("archivo de proyecto", Sense::projectFiles),
    word("prproj", Sense::projectFiles),
    word("file", Sense::files, "s"), word("bestand", Sense::files, "en"), word("datei", Sense::files, "en"),
    word("fichier", Sense::files, "s"), word("archivos", Sense::files), word("session", Sense::files, "s"),
    // German and Spanish "Material" is what the word before it says: "Videomaterial", "Tonmaterial".
    word("material", Sense::material, "ien"),
};

// The longest phrase, in words ("motion graphics template media").
constexpr qsizetype kPhraseWords = 5;
// Each part of a compound is a word this long at least: "Rawfiles" is raw files, "vo" is no part.
constexpr qsizetype kCompoundPartLetters = 3;
constexpr int kCompoundParts = 3;

using Forms = QHash<QString, const Term*>;

const Forms& forms() {
    static const Forms all = [] {
        Forms found;
        const auto joined = [](const Term& term) { return QString::fromLatin1(term.words).remove(u' '); };
        for (const Term& term : kTerms) found.insert(joined(term), &term);
        for (const Term& term : kTerms)
            for (const QString& ending : QString::fromLatin1(term.endings).split(u'|', Qt::SkipEmptyParts))
                if (const QString form = joined(term) + ending; !found.contains(form)) found.insert(form, &term);
        return found;
    }();
    return all;
}

const Term* termOf(const QString& text) {
    const auto& all = forms();
    const auto it = all.constFind(text);
    return it == all.cend() ? nullptr : *it;
}

Part partOf(const Term& term) { return {term.sense, term.type}; }

bool mayBeCompoundPart(Sense sense) {
    return sense != Sense::marker && sense != Sense::takes && sense != Sense::versionMarker;
}

struct Token {
    QString text;  // lower case
    bool number = false;
};

bool isApostrophe(QChar c) { return c == u'\'' || c == QChar(0x2019); }

// The words and numbers of a name: split at what is no letter or digit, between letters and
// digits, where a lower-case letter meets an upper-case one, and before the last capital of a
// run of them ("SFXLibrary": sfx, library). A Dutch plural's apostrophe stays in its word:
// "Foto's" is "fotos", where "l'audio" is "l" and "audio".
QList<Token> tokensOf(const QString& text) {
    QList<Token> tokens;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) tokens.append({current.toLower(), current.front().isDigit()});
        current.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        const QChar afterNext = i + 2 < text.size() ? text.at(i + 2) : QChar();
        if (isApostrophe(c) && !current.isEmpty() && current.back().isLetter() && next.toLower() == u's' &&
            !afterNext.isLetter())
            continue;
        const bool letter = c.isLetter();
        if (!letter && !c.isDigit()) {
            flush();
            continue;
        }
        if (!current.isEmpty()) {
            const QChar last = current.back();
            if (letter != last.isLetter() || (last.isLower() && c.isUpper()) ||
                (last.isUpper() && c.isUpper() && next.isLower()))
                flush();
        }
        current += c;
    }
    flush();
    return tokens;
}

// A word the vocabulary lacks as the run of words it is made of, each known and each a word of
// its own: "Soundeffekte", "Achtergrondmuziek", "Videomaterial"; a Dutch or German linking "s"
// may join two ("Geluidseffecten"). Longer first parts are tried first.
std::optional<QList<Part>> compoundOf(const QString& text, int parts) {
    if (const Term* term = termOf(text); term && mayBeCompoundPart(term->sense)) return QList<Part>{partOf(*term)};
    if (parts < 2) return std::nullopt;
    for (qsizetype length = text.size() - kCompoundPartLetters; length >= kCompoundPartLetters; --length) {
        const QString head = text.left(length);
        const Term* term = termOf(head);
        if (!term && head.endsWith(u's') && length > kCompoundPartLetters) term = termOf(head.chopped(1));
        if (!term || !mayBeCompoundPart(term->sense)) continue;
        if (auto rest = compoundOf(text.mid(length), parts - 1)) {
            rest->prepend(partOf(*term));
            return rest;
        }
    }
    return std::nullopt;
}

// A qualifier stands before a word of the kind it keeps, a marker before its number, "material"
// after the kind it is.
bool inPlace(const QList<Part>& parts, qsizetype i) {
    const Part& part = parts[i];
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    switch (part.sense) {
    case Sense::unknown: return false;
    case Sense::material: return i > 0 && parts[i - 1].sense == Sense::kind;
    case Sense::qualifier: return next && next->sense == Sense::kind && next->type == part.type;
    case Sense::marker:
    case Sense::versionMarker: return next && next->sense == Sense::number;
    default: return true;
    }
}

NameReading readAnew(const QString& name) {
    NameReading reading;
    const QList<Token> tokens = tokensOf(withoutAccents(name));
    int lookups = 0;
    bool compound = false;
    for (qsizetype i = 0; i < tokens.size();) {
        // The longest phrase first: "Stock Footage" is stock footage, not stock and footage.
        qsizetype taken = 0;
        for (qsizetype n = std::min(kPhraseWords, tokens.size() - i); n >= 1; --n) {
            if (n == 1 && tokens[i].number) break;
            QString joined;
            for (qsizetype k = i; k < i + n; ++k) joined += tokens[k].text;
            if (const Term* term = termOf(joined)) {
                reading.parts.append(partOf(*term));
                taken = n;
                break;
            }
        }
        if (taken) {
            i += taken;
            ++lookups;
            continue;
        }
        const Token& token = tokens[i++];
        if (token.number) {
            // "4K", "1080p": still a number.
            if (i < tokens.size() && (tokens[i].text == u"k" || tokens[i].text == u"p")) ++i;
            reading.parts.append({Sense::number, FolderType::audio, int(token.text.size())});
        } else if (token.text.size() == 1) {
            reading.parts.append({Sense::number, FolderType::audio});  // a letter that counts: "Camera A"
        } else if (auto parts = compoundOf(token.text, kCompoundParts)) {
            reading.parts.append(*parts);
            compound = true;
        } else {
            reading.parts.append({Sense::unknown, FolderType::audio});
        }
    }
    reading.understood = !reading.parts.isEmpty();
    for (qsizetype i = 0; i < reading.parts.size() && reading.understood; ++i) reading.understood = inPlace(reading.parts, i);
    const qsizetype numbersBefore = reading.parts.size() == 2 && reading.parts.front().sense == Sense::number ? 1 : 0;
    reading.whole = reading.understood && !compound && lookups == 1 && reading.parts.size() == 1 + numbersBefore;
    return reading;
}

// Names read lately, per thread: a placement asks about the same folders in every search and for
// every role.
constexpr qsizetype kRememberedNames = 4096;

}  // namespace

NameReading read(const QString& name) {
    thread_local QHash<QString, NameReading> remembered;
    if (const auto it = remembered.constFind(name); it != remembered.cend()) return *it;
    if (remembered.size() >= kRememberedNames) remembered.clear();
    return *remembered.insert(name, readAnew(name));
}

QString withoutAccents(const QString& name) {
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; })) return name;
    QString text = name.normalized(QString::NormalizationForm_D);
    text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return text.normalized(QString::NormalizationForm_C);
}

}  // namespace folder_vocabulary

}  // namespace kestrune
