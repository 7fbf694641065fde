#include "projects/FolderRoles.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

// One vocabulary read one way: the words of every language the program speaks, whole, as
// phrases, in the plural, a long word also as the last part of a compound, a short one only whole;
// a name with words of two kinds, or only unknown words, names no kind whatever its number.
TEST(FolderRoles, AFoldersNameIsReadByTheOneVocabulary) {
    using T = FolderType;
    using M = TypeMatch;
    const struct {
        const char* name;
        std::optional<NamedType> named;
    } rows[] = {
        // Dutch, numbered and not, compounds.
        {"01_Beeldmateriaal", NamedType{T::footage, M::wholeName}},
        {"02_Geluid", NamedType{T::audio, M::wholeName}},
        {"Muziek", NamedType{T::music, M::wholeName}},
        {"Voice-over", NamedType{T::vo, M::wholeName}},
        {"Ingesproken tekst", NamedType{T::vo, M::wholeName}},
        {"Geluidseffecten", NamedType{T::sfx, M::wholeName}},
        {"Filmmateriaal", NamedType{T::footage, M::words}},
        {"Achtergrondmuziek", NamedType{T::music, M::words}},
        {"03_Foto's", NamedType{T::photos, M::words}},
        {"Afbeeldingen", NamedType{T::photos, M::wholeName}},
        {"Animatie", NamedType{T::motionGraphics, M::wholeName}},
        {"04_Export", NamedType{T::exports, M::wholeName}},
        {"03_Grafisch", std::nullopt},
        {"Fotomateriaal", std::nullopt},  // a photo's material and camera material: two kinds
        // German, French, Spanish, with and without their accents.
        {"Soundeffekte", NamedType{T::sfx, M::words}},
        {"Musik", NamedType{T::music, M::wholeName}},
        {"Sprecher", NamedType{T::vo, M::wholeName}},
        {"Bilder", NamedType{T::photos, M::wholeName}},
        {"Musique", NamedType{T::music, M::wholeName}},
        {"Effets sonores", NamedType{T::sfx, M::words}},
        {"Voix off", NamedType{T::vo, M::words}},
        {"Vid\u00e9os", NamedType{T::footage, M::wholeName}},
        {"M\u00fasica", NamedType{T::music, M::wholeName}},
        {"Mu\u0301sica", NamedType{T::music, M::wholeName}},
        {"Musica", NamedType{T::music, M::wholeName}},
        // English: phrases, plurals, words among others, case.
        {"Sound Effects", NamedType{T::sfx, M::wholeName}},
        {"SOUND_EFFECTS", NamedType{T::sfx, M::wholeName}},
        {"Stock Footage", NamedType{T::stockFootage, M::wholeName}},
        {"B-Roll", NamedType{T::stockFootage, M::wholeName}},
        {"MotionGraphics", NamedType{T::motionGraphics, M::wholeName}},
        {"Visual Effects", NamedType{T::vfx, M::wholeName}},
        {"Cameras", NamedType{T::footage, M::wholeName}},
        {"VoiceOver Takes", NamedType{T::vo, M::words}},
        {"Footage Day 2", NamedType{T::footage, M::words}},
        {"DroneFootage", NamedType{T::footage, M::words}},
        {"Dronefootage", NamedType{T::footage, M::words}},
        {"RAW_files", NamedType{T::footage, M::words}},
        {"Audio SFX", NamedType{T::sfx, M::words}},
        {"beeldmateriaal", NamedType{T::footage, M::wholeName}},
        {"GELUID", NamedType{T::audio, M::wholeName}},
        // Two kinds, or no word the vocabulary knows.
        {"Raw Audio", std::nullopt},
        {"Music and SFX", std::nullopt},
        {"Sounddesign", std::nullopt},
        {"Videoeffekte", std::nullopt},
        {"Music Videos", std::nullopt},
        {"Drawings", std::nullopt},
        {"Straw", std::nullopt},
        {"Rawfiles", std::nullopt},
        {"Foot", std::nullopt},
        {"Mate", std::nullopt},
        {"Invoice", std::nullopt},
        {"Vocals", std::nullopt},
        {"Edit", std::nullopt},
        // A number guesses only where nothing else is known of the name.
        {"03_", NamedType{T::audio, M::words}},
        {"03_Pictures", NamedType{T::photos, M::wholeName}},
        {"03_Images", NamedType{T::photos, M::wholeName}},
        {"03_Video", NamedType{T::footage, M::wholeName}},
        {"03_Edit", std::nullopt},
        {"03_Sound", NamedType{T::audio, M::wholeName}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::typeOfName(QString::fromUtf8(row.name)), row.named) << row.name;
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
