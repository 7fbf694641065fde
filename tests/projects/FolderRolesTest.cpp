#include "projects/FolderRoles.h"

#include "projects/TemplateDeployer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace kestrune;

namespace kestrune {
void PrintTo(const NamedType& named, std::ostream* out) {
    static const char* const kinds[] = {"audio", "music", "sfx", "vo", "visuals", "graphics", "motionGraphics",
                                        "stills", "grade", "vfx", "footage", "stockFootage", "videoDownloads",
                                        "subtitles", "documents", "exports", "photos", "productionAudio"};
    *out << kinds[int(named.type)] << (named.match == TypeMatch::wholeName ? " (whole name)" : " (words)");
}
}  // namespace kestrune

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace folder_roles_test {

using T = FolderType;
using M = TypeMatch;

struct NameRow {
    const char* name;
    std::optional<NamedType> named;
};

void expectRead(const NameRow& row) {
    EXPECT_EQ(folder_roles::typeOfName(QString::fromUtf8(row.name)), row.named) << row.name;
}

}  // namespace folder_roles_test

// One vocabulary read one way: a name names a kind when every part of it is a word of the
// vocabulary in its usual forms, a phrase it holds, a number, a date, a marker with its number, a
// listed qualifier, or a compound of such words, and the parts agree.
TEST(FolderRoles, ANameWhosePartsAreAllUnderstoodNamesItsKind) {
    using namespace folder_roles_test;
    const NameRow rows[] = {
        // Dutch: numbered and not, plurals, compounds, qualifiers.
        {"01_Beeldmateriaal", NamedType{T::footage, M::wholeName}},
        {"02_Geluid", NamedType{T::audio, M::wholeName}},
        {"Geluiden", NamedType{T::sfx, M::wholeName}},  // a form of "geluid" another word holds keeps its own kind
        {"Muziek", NamedType{T::music, M::wholeName}},
        {"Voice-over", NamedType{T::vo, M::wholeName}},
        {"Ingesproken tekst", NamedType{T::vo, M::wholeName}},
        {"Geluidseffecten", NamedType{T::sfx, M::wholeName}},
        {"Filmmateriaal", NamedType{T::footage, M::wholeName}},
        {"Achtergrondmuziek", NamedType{T::music, M::words}},
        {"03_Foto's", NamedType{T::photos, M::wholeName}},
        {"07_Video\u2019s", NamedType{T::footage, M::wholeName}},
        {"Afbeeldingen", NamedType{T::photos, M::wholeName}},
        {"Animaties", NamedType{T::motionGraphics, M::wholeName}},
        {"04_Export", NamedType{T::exports, M::wholeName}},
        {"03_Grafisch", NamedType{T::graphics, M::wholeName}},
        {"GRAFISCHE VORMGEVING", NamedType{T::graphics, M::words}},
        {"04_Visuele effecten", NamedType{T::vfx, M::wholeName}},
        {"Beeldmateriaal Dag 2", NamedType{T::footage, M::words}},
        // German.
        {"01_Videomaterial", NamedType{T::footage, M::words}},
        {"Tonmaterial", NamedType{T::audio, M::words}},
        {"01_Rohmaterial", NamedType{T::footage, M::wholeName}},
        {"02_Ton", NamedType{T::audio, M::wholeName}},
        {"Soundeffekte", NamedType{T::sfx, M::words}},
        {"Effekte", NamedType{T::sfx, M::wholeName}},
        {"Ger\u00e4usche", NamedType{T::sfx, M::wholeName}},
        {"03_Grafiken", NamedType{T::graphics, M::wholeName}},
        {"Hintergrundmusik", NamedType{T::music, M::words}},
        {"Hintergrund-Musik", NamedType{T::music, M::words}},
        {"Filmmusik", NamedType{T::music, M::words}},
        {"05_Visuelle Effekte", NamedType{T::vfx, M::wholeName}},
        {"Sprecher Take 4", NamedType{T::vo, M::words}},
        {"Video Drehtag 3", NamedType{T::footage, M::words}},
        {"Musik", NamedType{T::music, M::wholeName}},
        {"Bilder", NamedType{T::photos, M::wholeName}},
        // French.
        {"05_Effets visuels", NamedType{T::vfx, M::wholeName}},
        {"Effets sonores", NamedType{T::sfx, M::wholeName}},
        {"Graphique", NamedType{T::graphics, M::wholeName}},
        {"graphiques", NamedType{T::graphics, M::wholeName}},
        {"Musique de fond", NamedType{T::music, M::wholeName}},
        {"Voix off", NamedType{T::vo, M::wholeName}},
        {"Rushes Jour 1", NamedType{T::footage, M::words}},
        {"Vid\u00e9os", NamedType{T::footage, M::wholeName}},
        {"Sous-titres", NamedType{T::subtitles, M::wholeName}},
        // Spanish, with and without accents, composed or not.
        {"V\u00eddeos", NamedType{T::footage, M::wholeName}},
        {"Gr\u00e1ficos", NamedType{T::graphics, M::wholeName}},
        {"EFECTOS VISUALES", NamedType{T::vfx, M::wholeName}},
        {"Efectos de sonido", NamedType{T::sfx, M::wholeName}},
        {"M\u00fasica de fondo", NamedType{T::music, M::wholeName}},
        {"Mu\u0301sica", NamedType{T::music, M::wholeName}},
        {"Metraje D\u00eda 2", NamedType{T::footage, M::words}},
        {"Locuci\u00f3n", NamedType{T::vo, M::wholeName}},
        // English: phrases, plurals, markers, case, letters and numbers that count.
        {"Sound Effects", NamedType{T::sfx, M::wholeName}},
        {"SOUND_EFFECTS", NamedType{T::sfx, M::wholeName}},
        {"Visual Effects", NamedType{T::vfx, M::wholeName}},
        {"Stock Footage", NamedType{T::stockFootage, M::wholeName}},
        {"Stock Music", NamedType{T::music, M::wholeName}},
        {"Stockmuziek", NamedType{T::music, M::wholeName}},
        {"M\u00fasica de stock", NamedType{T::music, M::wholeName}},
        {"Stock", NamedType{T::stockFootage, M::wholeName}},
        {"B-Roll", NamedType{T::stockFootage, M::wholeName}},
        {"MotionGraphics", NamedType{T::motionGraphics, M::wholeName}},
        {"Cameras", NamedType{T::footage, M::wholeName}},
        {"Camera A", NamedType{T::footage, M::words}},
        {"VoiceOver Takes", NamedType{T::vo, M::words}},
        {"Footage Day 2", NamedType{T::footage, M::words}},
        {"Day01_Footage", NamedType{T::footage, M::words}},
        {"4K Footage", NamedType{T::footage, M::wholeName}},
        {"Background Music", NamedType{T::music, M::words}},
        {"RAW_files", NamedType{T::footage, M::words}},
        {"Rawfiles", NamedType{T::footage, M::words}},
        {"Audio SFX", NamedType{T::sfx, M::words}},
        {"music", NamedType{T::music, M::wholeName}},
        {"03_Sound", NamedType{T::audio, M::wholeName}},
        {"02_Production_Audio", NamedType{T::productionAudio, M::wholeName}},
    };
    for (const NameRow& row : rows) expectRead(row);
}

// The names editors give folders every day read as what they keep in them: effects and
// atmospheres are sound, titles and logos graphics, the drone's and the interviews' clips footage.
// German "Bild" beside "Ton" is the picture, not photos.
TEST(FolderRoles, EverydayNamesReadAsWhatEditorsKeepInThem) {
    using namespace folder_roles_test;
    const NameRow rows[] = {
        {"FX", NamedType{T::sfx, M::wholeName}},
        {"02_FX", NamedType{T::sfx, M::wholeName}},
        {"Atmos", NamedType{T::sfx, M::wholeName}},
        {"Atmo", NamedType{T::sfx, M::wholeName}},
        {"GFX", NamedType{T::graphics, M::wholeName}},
        {"Titles", NamedType{T::graphics, M::wholeName}},
        {"Lower Thirds", NamedType{T::graphics, M::wholeName}},
        {"Logos", NamedType{T::graphics, M::wholeName}},
        {"Logo's", NamedType{T::graphics, M::wholeName}},
        {"Titel", NamedType{T::graphics, M::wholeName}},
        {"Titres", NamedType{T::graphics, M::wholeName}},
        {"T\u00edtulos", NamedType{T::graphics, M::wholeName}},
        {"Habillage", NamedType{T::graphics, M::wholeName}},
        {"MoGraph", NamedType{T::motionGraphics, M::wholeName}},
        {"Drone", NamedType{T::footage, M::wholeName}},
        {"Drone Footage", NamedType{T::footage, M::words}},
        {"DroneFootage", NamedType{T::footage, M::words}},
        {"Drohnen", NamedType{T::footage, M::wholeName}},
        {"Interviews", NamedType{T::footage, M::wholeName}},
        {"Entrevistas", NamedType{T::footage, M::wholeName}},
        {"Brutos", NamedType{T::footage, M::wholeName}},
        {"Beeld", NamedType{T::footage, M::wholeName}},
        {"01_Bild", NamedType{T::footage, M::wholeName}},
        {"Bilder", NamedType{T::photos, M::wholeName}},
        {"BG Music", NamedType{T::music, M::words}},
        {"Bande son", NamedType{T::music, M::wholeName}},
        {"Bande-son", NamedType{T::music, M::wholeName}},
        {"Musique de film", NamedType{T::music, M::wholeName}},
        {"M\u00fasica de cine", NamedType{T::music, M::wholeName}},
        {"Musique_Libre", NamedType{T::music, M::wholeName}},
        {"M\u00fasica libre", NamedType{T::music, M::wholeName}},
        {"Banda sonora", NamedType{T::music, M::wholeName}},
        {"Bandas Sonoras", NamedType{T::music, M::wholeName}},
        {"Drone Shots", NamedType{T::footage, M::wholeName}},
        {"Drohnenaufnahmen", NamedType{T::footage, M::wholeName}},
        {"Grafismo", NamedType{T::graphics, M::wholeName}},
        {"R\u00f3tulos", NamedType{T::graphics, M::wholeName}},
        {"03_Rotulos", NamedType{T::graphics, M::wholeName}},
        {"Beelden", NamedType{T::footage, M::wholeName}},
        {"01_Beelden", NamedType{T::footage, M::wholeName}},
        {"Ruwe beelden", NamedType{T::footage, M::wholeName}},
        {"Camerabeelden", NamedType{T::footage, M::words}},
        {"Dronebeelden", NamedType{T::footage, M::words}},
        {"Stem", NamedType{T::vo, M::wholeName}},
        {"Inspreekstem", NamedType{T::vo, M::wholeName}},
        {"Sjablonen", NamedType{T::motionGraphics, M::wholeName}},
        {"Plantillas", NamedType{T::motionGraphics, M::wholeName}},
        {"Musique libre de droits", NamedType{T::music, M::wholeName}},
        // Royalty-free music, aerial footage and templates, in each language that names them so.
        {"Royalty Free Music", NamedType{T::music, M::wholeName}},
        {"Lizenzfreie Musik", NamedType{T::music, M::wholeName}},
        {"M\u00fasica libre de derechos", NamedType{T::music, M::wholeName}},
        {"Rechtenvrije muziek", NamedType{T::music, M::wholeName}},
        {"Aerials", NamedType{T::footage, M::wholeName}},
        {"Luchtbeelden", NamedType{T::footage, M::wholeName}},
        {"Templates", NamedType{T::motionGraphics, M::wholeName}},
        {"Vorlagen", NamedType{T::motionGraphics, M::wholeName}},
        {"Mod\u00e8les", NamedType{T::motionGraphics, M::wholeName}},
        {"Royalty Free", std::nullopt},
        {"Lizenzfreie Bilder", std::nullopt},
        {"Stems", std::nullopt},
        // Still precision first: a word the vocabulary does not know beside them names nothing.
        {"FX Breakdown", std::nullopt},
        {"Drone Permits", std::nullopt},
        {"Interview Transcripts", std::nullopt},
        {"Logo Drafts", std::nullopt},
        {"BG Footage", std::nullopt},
        {"Titles and Music", std::nullopt},
        {"Bildschirm", std::nullopt},
        {"Banda sonora original", std::nullopt},
        {"Shots and Drone", std::nullopt},
    };
    for (const NameRow& row : rows) expectRead(row);
}

// Precision first: words of two kinds, a word of another role, a word the vocabulary does not
// know, a word inside another word, a number alone, a marker without its number, a qualifier
// before another kind: none of them names a kind.
TEST(FolderRoles, ANameWithAPartNotUnderstoodOrOfTwoKindsNamesNothing) {
    using namespace folder_roles_test;
    for (const char* name : {
             "Raw Audio", "Music and SFX", "Sounddesign", "Videoeffekte", "Music Videos", "Fotomateriaal",
             "Drawings", "Straw", "Foot", "Mate", "Invoice", "Vocals", "Edit", "03_Edit", "Schnitt", "Montage",
             "03_", "03_2024", "2024", "Day 3", "Tag 1", "Dag 2", "Jour 1", "Take 4", "Footage Tag",
             "Background Footage", "Background", "Material", "Files", "Old Footage", "Music Backup",
             "Premiere Music", "Audio Previews", "Drone Footage.mp4", "Efectos de transici\u00f3n", "EFECTOS DE LUZ",
             "KAMERA BERICHTE", "Audio Recordings", "Rough Cut", "Cutdowns", "Final Cut", "Post", "Montaje",
         })
        expectRead({name, std::nullopt});
}

// The names users gave folders in which the earlier reading filed by one known word, each read as
// a kind before: a known word beside or inside one the vocabulary does not know names nothing, and
// a word of another kind (an export's "final", "Renders", "Eind") makes two kinds. The phrases of
// visual effects name visual effects, not sound effects.
TEST(FolderRoles, AKnownWordBesideOrInsideAnUnknownOneNamesNothing) {
    using namespace folder_roles_test;
    const NameRow rows[] = {
        // Named where the misfiling was found.
        {"03_Spezialeffekte", std::nullopt},
        {"Lichteffekte", std::nullopt},
        {"Screenshots", std::nullopt},
        {"Headshots", std::nullopt},
        {"Slow Motion", std::nullopt},
        {"Promotion", std::nullopt},
        {"05_Video final", std::nullopt},
        {"V\u00eddeo final", std::nullopt},
        {"fertige videos", std::nullopt},
        {"07_Eindvideo's", std::nullopt},
        {"Video Renders", std::nullopt},
        {"05_Effets visuels", NamedType{T::vfx, M::wholeName}},
        {"05_Visuelle Effekte", NamedType{T::vfx, M::wholeName}},
        {"04_Visuele effecten", NamedType{T::vfx, M::wholeName}},
        // English.
        {"Music Licenses", std::nullopt},
        {"Camera Reports", std::nullopt},
        {"SOUND REPORTS", std::nullopt},
        {"Photo Releases", std::nullopt},
        {"Motion Tracking", std::nullopt},
        {"Audio Transcripts", std::nullopt},
        {"03_Voice Casting", std::nullopt},
        {"Final Audio", std::nullopt},
        // Dutch.
        {"Lichteffecten", std::nullopt},
        {"04_Overgangseffecten", std::nullopt},
        {"Schermafbeeldingen", std::nullopt},
        {"muziek licenties", std::nullopt},
        {"Eindmontage Video", std::nullopt},
        // German.
        {"Bildschirmfotos", std::nullopt},
        {"\u00dcbergangseffekte", std::nullopt},
        {"02_Partikeleffekte", std::nullopt},
        {"Musik Lizenzen", std::nullopt},
        {"FOTO FREIGABEN", std::nullopt},
        // French.
        {"Effets de transition", std::nullopt},
        {"03_Effets de lumi\u00e8re", std::nullopt},
        {"Vid\u00e9o finale", std::nullopt},
        {"droits musique", std::nullopt},
        // Spanish.
        {"Audio descripci\u00f3n", std::nullopt},
        {"Capturas de v\u00eddeo", std::nullopt},
        {"V\u00eddeos finales", std::nullopt},
        {"Licencias de m\u00fasica", std::nullopt},
    };
    for (const NameRow& row : rows) expectRead(row);
}

// The names the program itself makes, in its structures and its placement, are read back as the
// kind they were made for.
TEST(FolderRoles, TheProgramsOwnFolderNamesAreReadAsTheirKinds) {
    using namespace folder_roles_test;
    const struct {
        QString name;
        FolderType type;
    } made[] = {
        {"02_Footage", T::footage},          {"03_Audio", T::audio},           {"04_Graphics", T::graphics},
        {"05_Subs", T::subtitles},           {"98_Documents", T::documents},   {"99_Exports", T::exports},
        {"01_Music", T::music},              {"04_SFX", T::sfx},               {"02_SFX", T::sfx},
        {"03_VO", T::vo},                    {"VoiceOver", T::vo},             {"04_Visuals", T::visuals},
        {"01_Graphics", T::graphics},        {"02_MotionGraphics", T::motionGraphics},
        {"03_Stills", T::stills},            {"04_Grade", T::grade},           {"05_VFX", T::vfx},
        {"Raw", T::footage},                 {"Materiaal", T::footage},        {folder_roles::kStockFootageName, T::stockFootage},
        {folder_roles::kVideoDownloadsName, T::videoDownloads},                {"01_Footage", T::footage},
        {"02_Production_Audio", T::productionAudio},                           {"06_Photos", T::photos},
    };
    for (const auto& folder : made)
        EXPECT_EQ(folder_roles::typeOfName(folder.name), (NamedType{folder.type, M::wholeName})) << folder.name.toStdString();
    for (const auto& [key, names] : folder_roles::languageMapping())
        for (const QString& name : names) EXPECT_TRUE(folder_roles::typeOfName(name)) << name.toStdString();
    for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate())
        EXPECT_TRUE(folder_roles::typeOfName(entry.name) || folder_roles::isEditorFolderName(entry.name))
            << entry.name.toStdString();
}

// Kept versions, the editor's auto-saves, backups and caches, and the folders its project files
// are kept in are known by their words in the five languages, read the same way.
TEST(FolderRoles, VersionAutoSaveAndCacheFoldersAreKnownInEveryLanguage) {
    enum Role { version, cache, editor, none };
    const struct {
        const char* name;
        Role role;
    } rows[] = {
        {"Old", version},
        {"_Old", version},
        {"Old Versions", version},
        {"v2", version},
        {"Version 3", version},
        {"2024-05-01", version},
        {"Oude versies", version},
        {"Versies", version},
        {"Versionen", version},
        {"Alte Versionen", version},
        {"\u00c4ltere Versionen", version},
        {"Anciennes versions", version},
        {"Versions pr\u00e9c\u00e9dentes", version},
        {"Versiones", version},
        {"Versiones anteriores", version},
        {"Adobe Premiere Pro Auto-Save", cache},
        {"Adobe Premiere Pro Captured Audio", cache},
        {"Autosave", cache},
        {"Job Backup 2", cache},
        {"Automatisch opslaan", cache},
        {"Reservekopie\u00ebn", cache},
        {"Automatisch speichern", cache},
        {"Sicherungen", cache},
        {"Sauvegarde automatique", cache},
        {"Aper\u00e7us audio", cache},
        {"Guardado autom\u00e1tico", cache},
        {"Copias de seguridad", cache},
        {"Media Cache Files", cache},
        {"Proxies", cache},
        {"Premiere Pro Projects", editor},
        {"01_Adobe", editor},
        {"Adobe Premiere Pro Projects", editor},
        {"Project Files", editor},
        {"Projectbestanden", editor},
        {"Projektdateien", editor},
        {"Fichiers de projet", editor},
        {"Archivos de proyecto", editor},
        {"Revisions", version},
        {"Iteration 2", version},
        {"Iterations", version},
        // Where the cut is made, read like the editor's own folders, in the five languages.
        {"Edit", editor},
        {"01_Edit", editor},
        {"Edits", editor},
        {"Editing", editor},
        {"Editorial", editor},
        {"Cut", editor},
        {"Cuts", editor},
        {"Offline", editor},
        {"Online Edit", editor},
        {"Post", editor},
        {"Post Production", editor},
        {"Postproduction", editor},
        {"Post-Production", editor},
        {"Postprod", editor},
        {"Schnitt", editor},
        {"Schnitte", editor},
        {"Montage", editor},
        {"Postproduktion", editor},
        {"Nachbearbeitung", editor},
        {"Montages", editor},
        {"Montaje", editor},
        {"Montajes", editor},
        {"Edici\u00f3n", editor},
        {"Ediciones", editor},
        {"Postproducci\u00f3n", editor},
        {"Bewerking", editor},
        {"Bewerkingen", editor},
        {"Nabewerking", editor},
        {"Postproductie", editor},
        {"Avid", editor},
        {"Media Composer", editor},
        {"Final Cut", editor},
        {"Final Cut Pro", editor},
        {"Final Cut Pro X", editor},
        {"FCP", editor},
        {"FCPX", editor},
        // Timelines, sequences and assemblies, alone or with a version mark.
        {"Timeline", editor},
        {"Timelines", editor},
        {"Sequences", editor},
        {"Assembly", editor},
        {"Edit v2", editor},
        {"Schnitt_02", editor},
        {"Sequenzen", editor},
        {"S\u00e9quences", editor},
        {"Secuencias", editor},
        {"Tijdlijnen", editor},
        {"L\u00ednea de tiempo", editor},
        {"Fassung 2", version},
        {"Fassungen", version},
        {"Versi\u00f3n 2", version},
        {"Versie 2", version},
        {"Image Sequences", none},
        {"Timeline Exports", none},
        {"Old Footage", none},
        {"Music.Old", none},
        {"Versions of Music", none},
        {"Backgrounds", none},
        {"Files", none},
        // Words the vocabulary does not know, beside an edit word; a bare year.
        {"Rough Cut", none},
        {"Cutdowns", none},
        {"Director's Cut", none},
        {"Cutaways", none},
        {"Montage Musik", none},
        {"Final Cuts", none},
        {"2025", none},
        {"Sessions", none},
        {"Projektmaterial", none},
        {"10", none},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        EXPECT_EQ(folder_roles::isVersionFolderName(name), row.role == version) << row.name;
        EXPECT_EQ(folder_roles::isEditorCacheName(name), row.role == cache) << row.name;
        EXPECT_EQ(folder_roles::isEditorFolderName(name), row.role == editor) << row.name;
        if (row.role != none) EXPECT_EQ(folder_roles::typeOfName(name), std::nullopt) << row.name;
    }
}

// What the system or a network disk fills by itself is known by name on every disk; a folder
// named after a media file names no type, whatever its words.
TEST(FolderRoles, FoldersTheSystemFillsAndFoldersNamedAfterAFile) {
    for (const char* name : {"@eaDir", "#recycle", "#snapshot", "@Recycle", ".Trash-1000", ".Trashes", "lost+found",
                             "System Volume Information", "$RECYCLE.BIN", "$Recycle.Bin", "RECYCLER",
                             "Network Trash Folder", ".AppleDouble"})
        EXPECT_TRUE(folder_roles::isSystemFolderName(name)) << name;
    for (const char* name : {"eaDir", "recycle", "Trash", "Footage", "System", "Recycled Footage", "Snapshots 2024"})
        EXPECT_FALSE(folder_roles::isSystemFolderName(name)) << name;

    for (const char* name : {"Drone Footage.mp4", "Intro SFX.wav", "Logo Graphics.png", "A001C003.MOV", "Take.BRAW"}) {
        EXPECT_TRUE(folder_roles::isMediaFileName(name)) << name;
        EXPECT_EQ(folder_roles::typeOfName(name), std::nullopt) << name;
    }
    for (const char* name : {"Footage", "v1.2", "Music.Old", ".mp4", "Sound Effects"})
        EXPECT_FALSE(folder_roles::isMediaFileName(name)) << name;
    EXPECT_EQ(folder_roles::typeOfName("Sound Effects"), (NamedType{FolderType::sfx, TypeMatch::wholeName}));
}

// A folder was laid out with a structure when it holds a name only the program's structure makes,
// or two of the user's own structure's names (the placement's own names, which any project may
// have, aside), in whatever case or Unicode form.
// Both project lists (the card wizard's and the active-project selector) leave these out.
TEST(FolderRoles, FoldersEveryProjectHoldsAreNoProjects) {
    EXPECT_EQ(folder_roles::normalizedFolderName("01_Footage"), "footage");
    EXPECT_EQ(folder_roles::normalizedFolderName(" 01_Adobe"), "01_adobe") << "the prefix goes before trimming";
    EXPECT_EQ(folder_roles::normalizedFolderName(QString("Adobe") + QChar(0x00A0)), "adobe");
    EXPECT_EQ(folder_roles::normalizedFolderName("Adobe\n"), "adobe\n") << "line breaks stay";
    struct Case {
        QString name;
        bool templateFolder;
    };
    const Case cases[] = {
        {"2024_Adobe", true}, {"99_Exports", true}, {"MUZIEK", true}, {"Production_Audio", true},
        {"RAW", false},       {"Footage 2", false}, {"Spot", false},  {"01_02_Footage", false},
    };
    for (const Case& c : cases) EXPECT_EQ(folder_roles::isTemplateFolderName(c.name), c.templateFolder) << c.name.toStdString();
}

TEST(FolderRoles, AFolderLaidOutWithAStructureIsKnownByItsNames) {
    const QStringList own{"Camera", "Sound", "Design"};
    const QStringList generic{"Footage", "Audio", "Music", "Design"};
    const struct {
        QStringList folders;
        QStringList custom;
        bool laidOut;
    } rows[] = {
        {{"02_Footage"}, {}, true},
        {{"99_Exports", "Notes"}, {}, true},
        {{"03_Audio", "Footage"}, {}, false},
        {{"Camera", "Sound", "Design"}, own, true},
        {{"Camera", "Sound"}, own, true},
        {{"Sound", "Design", "Music"}, own, true},
        {{"camera", "DESIGN"}, own, true},
        {{"Camera"}, own, false},
        {{"Camera", "Camera"}, own, false},
        {{"Cafe\u0301", "Sound"}, {"Caf\u00e9", "Sound"}, true},
        {{"Footage", "Audio", "Music"}, generic, false},
        {{"Footage", "Design"}, generic, false},
        {{"Camera", "Sound"}, {}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::laidOutWithAStructure(row.folders, row.custom), row.laidOut)
            << row.folders.join(", ").toStdString() << " / " << row.custom.join(", ").toStdString();
}

// A project's files and folders are named alike when only a version or copy mark tells them apart;
// a year, a date, a job, edition or episode number is part of the name, in brackets too.
TEST(FolderRoles, ProjectsAreNamedAlikeOnlyWithoutTheirVersionMarks) {
    const struct {
        const char* a;
        const char* b;
        bool alike;
    } rows[] = {
        {"Spot_v3.prproj", "Spot", true},
        {"Spot V03.prproj", "spot", true},
        {"Spot (2).prproj", "Spot", true},
        {"Messe (9).prproj", "Messe", true},
        {"Spot copy.prproj", "Spot", true},
        {"Spot--0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0-2024-05-01_10-00-00.prproj", "Spot", true},
        {"Imagefilm Fassung 2.prproj", "Imagefilm", true},
        {"Campa\u00f1a Final.prproj", "Campana", true},
        {"Gala_2026.drp", "Gala 2026", true},
        {"\u00c9pisode 12.prproj", "Episode-12", true},
        {"Gala 2026.prproj", "Gala", false},
        {"Gala 2026.prproj", "Gala 2025", false},
        {"Harbour Life 02.prproj", "Harbour Life 01", false},
        {"Acme 0142.prproj", "Job 0142", false},
        {"Acme 0142.prproj", "Acme 0141", false},
        {"Morning Show 2026-12-11.prproj", "Morning Show", false},
        {"Spot 2.prproj", "Spot", false},
        {"Lichtblick_v4.prproj", "Lichtblick Winter", false},
        // A copy mark is one digit in brackets: more is an edition, a year or a job number.
        {"Messe (12).prproj", "Messe", false},
        {"Sommerfest (2026).prproj", "Sommerfest", false},
        {"Acme (0142).prproj", "Acme", false},
        {"Messe (12) (2).prproj", "Messe (12)", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::projectName(QString::fromUtf8(row.a)) == folder_roles::projectName(QString::fromUtf8(row.b)),
                  row.alike)
            << row.a << " / " << row.b;
}

// What a folder's name says it is to the project below it, in the five languages.
TEST(FolderRoles, AFoldersNameSaysWhichPartOfAProjectItIs) {
    using P = folder_roles::ProjectPart;
    const struct {
        const char* name;
        const char* file;
        P part;
    } rows[] = {
        {"Premiere", "Spot.prproj", P::editor},
        {"01_Edit", "Spot.prproj", P::editor},
        {"Edit v2", "Spot.prproj", P::editor},
        {"Schnitt_02", "Film.prproj", P::editor},
        {"Premiere Pro Projects", "Spot.prproj", P::editor},
        {"Project Files", "Spot.prproj", P::editor},
        {"Projektdateien", "Spot.prproj", P::editor},
        {"Prproj", "Spot.prproj", P::editor},
        {"Timelines", "Reel.prproj", P::editor},
        {"Montaje", "Feria 2026.prproj", P::editor},
        {"Fichiers de projet", "Pub.prproj", P::editor},
        {"Archivos de proyecto", "Boda.prproj", P::editor},
        {"Schnitt 2026", "Film.prproj", P::none},
        {"Edit 11.12.2026", "Film.prproj", P::none},
        // The project's name joined to an edit word is no part of the project: it can be the job.
        {"Spot_Edit", "Spot_v2.prproj", P::none},
        {"Edit - Spot", "Spot.prproj", P::none},
        {"Gala 2026 Schnitt", "Gala 2026.prproj", P::none},
        {"Hochzeit Schnitt", "Hochzeit_v2.prproj", P::none},
        {"Campa\u00f1a Final_Montaje", "Campa\u00f1a Final.prproj", P::none},
        {"Gala Edit", "Gala 2026.prproj", P::none},
        {"v2", "Spot.prproj", P::version},
        {"V03", "Spot.prproj", P::version},
        {"Fassung 2", "Spot.prproj", P::version},
        {"Versi\u00f3n 2", "Spot.prproj", P::version},
        {"v1.2", "Spot.prproj", P::version},
        {"Timelines 2", "Spot.prproj", P::editor},
        {"Montage v1.2", "Spot.prproj", P::editor},
        {"Revisions", "Spot.prproj", P::older},
        {"Archivo", "Boda.prproj", P::older},
        {"Archivos", "Boda.prproj", P::none},
        {"Alte Versionen", "Spot.prproj", P::older},
        {"Old", "Spot.prproj", P::older},
        {"Alt", "Spot.prproj", P::older},
        {"Oud", "Spot.prproj", P::older},
        {"Ancien", "Spot.prproj", P::older},
        {"Anterior", "Spot.prproj", P::older},
        {"Archive", "Spot.prproj", P::older},
        {"Adobe Premiere Pro Auto-Save", "Spot.prproj", P::cache},
        {"Backups", "Spot.prproj", P::cache},
        {"2024-05-01", "Spot.prproj", P::dated},
        {"11.12.2026", "Spot.prproj", P::dated},
        {"2026", "Spot.prproj", P::dated},
        {"0142", "Bodega Sur.prproj", P::dated},
        {"Projects", "Spot.prproj", P::projects},
        {"Projekte", "Spot.prproj", P::projects},
        {"Proyectos", "Boda.prproj", P::projects},
        {"Spot", "Spot_v3.prproj", P::named},
        {"Gala 2026", "Gala 2026.prproj", P::named},
        {"Cut", "Cut.prproj", P::named},
        {"SPOT v2", "Spot.prproj", P::namedVersion},
        {"Launch_v07", "Launch_v07.prproj", P::namedVersion},
        {"Spot (2)", "Spot.prproj", P::namedVersion},
        // A year or a job number in brackets is part of the name, not a copy mark.
        {"Sommerfest (2026)", "Sommerfest (2026).prproj", P::named},
        {"Sommerfest", "Sommerfest (2026).prproj", P::none},
        {"Acme", "Acme (0142).prproj", P::none},
        // Named otherwise: can be the job itself.
        {"Gala", "Gala 2026.prproj", P::none},
        {"Rough Cut", "Spot.prproj", P::none},
        {"Ep 02", "Harbour Life 02.prproj", P::none},
        {"Footage", "Spot.prproj", P::none},
        {"Spot 2026", "Orion.prproj", P::none},
        {"Gala 2026", "Gala.prproj", P::none},
        {"Spot 2024-05-01", "Spot.prproj", P::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::projectPartOfName(QString::fromUtf8(row.name), folder_roles::projectName(QString::fromUtf8(row.file))),
                  row.part)
            << row.name << " for " << row.file;
}

// Dates and periods as people write them, in numbers and in words in the five languages; names that
// hold another word, a week's or a period's word without its number, or a short weekday alone are none.
TEST(FolderRoles, DatesAndPeriodsAreKnownInNumbersAndInWords) {
    const struct {
        const char* form;
        std::vector<const char*> names;
    } dates[] = {
        {"a day in numbers, any order and separator", {"2026-12-11", "11.12.2026", "12-11-26", "2026_12_11", "20261211"}},
        {"a month of a year", {"2026_12", "12.2026", "2026-12"}},
        {"a day and month without their year", {"14.12.", "14-12", "14.12"}},
        {"a range of days", {"11-13.12.2026", "11.-13.12.", "2026-12-11-13"}},
        {"a bare number", {"0142", "104", "03"}},
        {"a month alone",
         {"Dezember", "December", "Dec", "d\u00e9cembre", "Diciembre", "dic", "mrt", "M\u00e4rz", "Mei", "juillet"}},
        {"a month with a day or year",
         {"11 Dec 2026", "Dec 11, 2026", "Dezember 2026", "11 de diciembre de 2026", "1er d\u00e9cembre 2026",
          "11th December", "Mei 2026", "14. Dezember"}},
        {"a weekday alone", {"Monday", "Montag", "lundi", "Mi\u00e9rcoles", "Woensdag"}},
        {"a weekday with a date", {"Mo 14.12.", "Mon 14 Dec", "lun. 14 d\u00e9c.", "Vr 18-12", "Jue 17.12.2026", "Montag, 14.12."}},
        {"a week", {"KW 50", "KW50", "Week 50", "Wk50", "Semaine 50", "Semana 50", "2026-W50", "2026 KW 50", "Woche 50"}},
        {"a quarter or half", {"Q4 2026", "T4", "T4 2026", "H2 2026", "H1", "2. Halbjahr 2026", "4e kwartaal", "Quartal 4"}},
        {"a fiscal period", {"FY27", "FY2026 Q3", "FY 2026", "P12", "Periode 12", "P\u00e9riode 3", "Periodo 12", "Period 12"}},
    };
    for (const auto& group : dates)
        for (const char* name : group.names)
            EXPECT_TRUE(folder_roles::isDateOrPeriod(QString::fromUtf8(name))) << group.form << ": " << name;
    for (const char* name : {"Week", "KW", "Q", "P", "FY", "H", "Marketing 2026", "May Day", "Job 0142", "Gala 2026",
                             "Edit 2026", "2026-12-11 Gala", "of 2026", "Week Dec", "Mo", "Sam", "Do", "1080p", "Teaser 2",
                             "12345-12", "2026-12-11-13-14", "11.12.2026.2026", "120-12", "Montag Team", "Dezember Final"})
        EXPECT_FALSE(folder_roles::isDateOrPeriod(QString::fromUtf8(name))) << name;
}

// The climb to a project's own folder passes a folder only where its name cannot be the job's own:
// each row a folder, the folder it is kept in and the one above that, and the project file.
TEST(FolderRoles, TheClimbPassesOnlyNamesThatCannotBeAJobsOwn) {
    const struct {
        const char* name;
        const char* above;
        const char* twoAbove;
        const char* file;
        bool passed;
    } rows[] = {
        // Bare editor, edit and project-file words, anywhere.
        {"Premiere", "Acme", "Clients", "Spot.prproj", true},
        {"01_Adobe", "Olden", "Work", "Olden.prproj", true},
        {"Montage", "Sommerfest (2026)", "Sommerfest", "Sommerfest (2026).prproj", true},
        {"Schnitt", "11.12.2026", "Lichtblick", "Lichtblick.prproj", true},
        {"Prproj", "Job", "Work", "Job.prproj", true},
        {"Edit v2", "Job", "Work", "Job.prproj", true},
        {"Schnitt 2026", "Film", "Work", "Film.prproj", false},
        // Version folders with a number, anywhere.
        {"v2", "Acme", "Clients", "Spot.prproj", true},
        {"Versie 3", "Bakker", "Klanten", "Bakker.prproj", true},
        // A date, a year or a number is the job, unless an edit or version folder holds it.
        {"2026-12-11", "Magazin", "Shows", "Magazin.prproj", false},
        {"11.12.2026", "Lichtblick", "Kunden", "Lichtblick.prproj", false},
        {"0142", "Bodega Sur", "Clientes", "Bodega Sur.prproj", false},
        {"2026", "Gala", "Events", "Gala.prproj", false},
        {"104", "Harbour Life", "Shows", "Harbour Life.prproj", false},
        {"2026-12-11", "Edit", "Job", "Job.prproj", true},
        {"11 Dec 2026", "Edit", "Job", "Job.prproj", true},
        {"Dezember 2026", "Schnitt", "Job", "Job.prproj", true},
        {"KW 50", "Schnitt", "Job", "Job.prproj", true},
        {"T4 2026", "Fichiers de projet", "Job", "Job.prproj", true},
        {"Semaine 50", "Montage", "Job", "Job.prproj", true},
        {"Semana 50", "Montaje", "Job", "Job.prproj", true},
        {"Week 50", "v2", "Job", "Job.prproj", true},
        // Only directly inside such a folder: a day inside a month is the dated version's own.
        {"2026-12-11", "2026-12", "Edit", "Job.prproj", false},
        {"2026-12-11", "2026-12", "Job", "Job.prproj", false},
        // The project's name joined to an edit word is the job, unless a folder so named holds it.
        {"Hochzeit Schnitt", "Projekte", "Work", "Hochzeit_v2.prproj", false},
        {"Wedding Edit", "Jobs", "Work", "Wedding.prproj", false},
        {"Boda Montaje", "Sol", "Clientes", "Boda.prproj", false},
        {"Reel Cut", "Sam", "Team", "Reel.prproj", false},
        {"Spot_Edit", "Spot", "Work", "Spot.prproj", false},
        {"Acme Edit", "Acme", "Clients", "Acme.prproj", false},
        {"2026-12-11", "Spot_Edit", "Spot", "Spot.prproj", false},
        {"Projects", "Wedding Edit", "Jobs", "Wedding.prproj", false},
        // Named like the file: the job, even inside a folder so named (a client's or show's first
        // job named after it); with a version mark, passed in an edit folder or a passed "Projects".
        {"Job", "Job", "Work", "Job.prproj", false},
        {"Lichtblick", "Lichtblick", "Kunden", "Lichtblick.prproj", false},
        {"Magazin", "Magazin", "Shows", "Magazin.prproj", false},
        {"Launch_v07", "Launch", "Jobs", "Launch_v07.prproj", false},
        {"Launch_v07", "Proyectos", "Launch", "Launch_v07.prproj", true},
        {"Launch_v07", "Proyectos", "Jobs", "Launch_v07.prproj", false},
        {"Launch_v07", "Edit", "Launch", "Launch_v07.prproj", true},
        {"Launch", "Edit", "Jobs", "Launch.prproj", false},
        {"Sommerfest (2026)", "Sommerfest", "Events", "Sommerfest (2026).prproj", false},
        {"Acme (0142)", "Acme", "Clients", "Acme (0142).prproj", false},
        // Older versions: in the job named like the file or in an edit or version folder.
        {"Old", "Job", "Work", "Job.prproj", true},
        {"Old", "01_Adobe", "Olden", "Olden.prproj", true},
        {"Archive", "Edit", "Job", "Job.prproj", true},
        {"Oud", "Bakker", "Klanten", "Bakker.prproj", true},
        {"Old", "Work", "Home", "Job.prproj", false},
        // A bare "Projects" only inside an editor or version folder or one named like the file.
        {"Projects", "Premiere", "Spot", "Spot.prproj", true},
        {"Projects", "Spot", "Work", "Spot.prproj", true},
        {"Projects", "Spot 30s", "Work", "Acme TV.prproj", false},
        {"Projects", "Projects", "Spot", "Spot.prproj", false},
        // What a passed "Projects" holds directly is passed as in an edit folder; what one that is
        // not passed holds is not.
        {"2026-12-11", "Projects", "Launch", "Launch.prproj", true},
        {"Alt", "Projekte", "Launch", "Launch.prproj", true},
        {"Dezember", "Projekte", "Schnitt", "Imagefilm.prproj", true},
        {"2026-12-11", "Projects", "Spot 30s", "Acme TV.prproj", false},
        {"Old", "Projects", "Jobs", "Job.prproj", false},
        {"2026-12-11", "Projects", "Projects", "Job.prproj", false},
        // The editor's own saves, anywhere; a bare "Backups" may hold whole jobs.
        {"Adobe Premiere Pro Auto-Save", "Job", "Work", "Job.prproj", true},
        {"Backups", "Work", "Home", "Job.prproj", false},
        {"Backup", "Resolve", "Job", "Job.prproj", true},
        {"Backups", "Job", "Work", "Job.prproj", true},
        // An edition number in brackets is part of the name, not a copy mark.
        {"Messe (12)", "Messe", "Events", "Messe (12).prproj", false},
        // Clients', shows' and events' names.
        {"Acme", "Clients", "Work", "Acme_v4.prproj", false},
        {"Gala", "Events", "Work", "Gala 2026.prproj", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::isPartOfTheWay(QString::fromUtf8(row.name), QString::fromUtf8(row.above),
                                               QString::fromUtf8(row.twoAbove),
                                               folder_roles::projectName(QString::fromUtf8(row.file))),
                  row.passed)
            << row.name << " in " << row.above << " in " << row.twoAbove << " for " << row.file;
}

// In each of the five languages, every way a date or a period is written, a bare number, an
// older-versions folder and the file's name with a version mark are passed directly inside an edit
// folder, a version folder and a passed "Projects"; directly inside the job named like its file only
// an older-versions folder is, and inside a client's folder or a "Projects" of a job named
// otherwise nothing is: there each can be the job itself.
TEST(FolderRoles, DatesAndVersionsArePassedOnlyDirectlyInsideAPassedFolder) {
    const struct {
        const char* language;
        const char* edit;
        const char* version;
        const char* projects;
        const char* older;
        const char* client;
        std::vector<const char*> dates;
    } languages[] = {
        {"en", "Edit", "v2", "Projects", "Old", "Acme",
         {"2026-12-11", "14-12", "11-13.12.2026", "December", "Dec 2026", "Monday", "Mon 14.12.", "Week 50", "Wk50",
          "2026-W50", "Q4 2026", "H2 2026", "FY27", "FY2026 Q3", "P12", "03"}},
        {"de", "Schnitt", "Fassung 2", "Projekte", "Alt", "Lichtblick",
         {"11.12.2026", "14.12.", "Dezember", "14. Dezember 2026", "Montag", "Mo 14.12.", "KW 50", "2. Halbjahr 2026",
          "Periode 12", "0142"}},
        {"fr", "Montage", "Version 2", "Projets", "Ancien", "Maison Lune",
         {"11.12.2026", "d\u00e9cembre", "1er d\u00e9cembre 2026", "lundi", "lun. 14 d\u00e9c.", "Semaine 50", "T4",
          "P\u00e9riode 12", "12"}},
        {"es", "Montaje", "Versi\u00f3n 2", "Proyectos", "Anterior", "Bodega Sur",
         {"11-12-26", "diciembre", "11 de diciembre de 2026", "lunes", "Lun 14.12.", "Semana 50", "T4 2026",
          "Periodo 12", "104"}},
        {"nl", "Bewerking", "Versie 2", "Projecten", "Oud", "Bakker",
         {"2026_12_11", "december", "14 dec 2026", "maandag", "ma 14-12", "Week 50", "4e kwartaal", "Periode 12", "7"}},
    };
    const QString file = "Launch.prproj";
    const QString project = folder_roles::projectName(file);
    const auto passed = [&](const QString& name, const QString& above, const QString& twoAbove) {
        return folder_roles::isPartOfTheWay(name, above, twoAbove, project);
    };
    for (const auto& lang : languages) {
        const QString edit = QString::fromUtf8(lang.edit), version = QString::fromUtf8(lang.version),
                      projects = QString::fromUtf8(lang.projects), client = QString::fromUtf8(lang.client);
        QStringList names;
        for (const char* date : lang.dates) names.append(QString::fromUtf8(date));
        names << QString::fromUtf8(lang.older) << "Launch_v07" << "Launch v03";
        for (const QString& name : names) {
            const std::string told = std::string(lang.language) + ": " + name.toStdString();
            EXPECT_TRUE(passed(name, edit, "Launch")) << told << " in " << lang.edit;
            EXPECT_TRUE(passed(name, version, "Launch")) << told << " in " << lang.version;
            EXPECT_TRUE(passed(name, projects, "Launch")) << told << " in " << lang.projects << " in Launch";
            EXPECT_TRUE(passed(name, projects, edit)) << told << " in " << lang.projects << " in " << lang.edit;
            EXPECT_FALSE(passed(name, client, "Clients")) << told << " in " << lang.client;
            EXPECT_FALSE(passed(name, projects, "Spot 30s")) << told << " in " << lang.projects << " in Spot 30s";
            EXPECT_FALSE(passed(name, projects, projects)) << told << " in " << lang.projects << " twice";
            const bool older = name == QString::fromUtf8(lang.older);
            EXPECT_EQ(passed(name, "Launch", "Jobs"), older) << told << " in Launch";
        }
        // The folders that pass, passed where the rule passes them.
        EXPECT_TRUE(passed(projects, "Launch", "Jobs")) << lang.language;
        EXPECT_TRUE(passed(projects, edit, "Launch")) << lang.language;
        EXPECT_FALSE(passed(projects, client, "Clients")) << lang.language;
    }
}
