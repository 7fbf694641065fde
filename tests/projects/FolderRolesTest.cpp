#include "projects/FolderRoles.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

const QStringList kFootage{"footage", "raw", "materiaal", "beeldmateriaal", "video"};
const QStringList kAudio{"audio", "sound", "geluid", "production_audio"};
const QStringList kPhotos{"photo", "photos", "stills", "foto", "pictures", "images"};

}  // namespace

// The card offload's words in a folder's name: long words anywhere, short ones only where a part
// of the name starts with them, and a part that starts a word when it is half of it at least.
TEST(FolderRoles, TheCardOffloadsWordsInAName) {
    const struct {
        const char* name;
        const QStringList& words;
        bool holds;
    } rows[] = {
        {"Filmmateriaal", kFootage, true}, {"DroneFootage", kFootage, true}, {"Videos", kFootage, true},
        {"01_Footage", kFootage, true},    {"Footage2024", kFootage, true},  {"RAW_files", kFootage, true},
        {"Rawfiles", kFootage, true},      {"Foot", kFootage, true},         {"RawFootage", kFootage, true},
        {"Video Edits", kFootage, true},   {"Drawings", kFootage, false},    {"Straw", kFootage, false},
        {"Beeld", kFootage, false},        {"Mate", kFootage, false},        {"01_", kFootage, false},
        {"ProRes", kFootage, false},       {"Prod", kAudio, false},          {"Pro", kAudio, false},
        {"Production", kAudio, true},      {"02_Sound", kAudio, true},       {"ProRes", kAudio, false},
        {"Fotos", kPhotos, true},          {"Stills", kPhotos, true},        {"Logo", kPhotos, false},
        // A network disk's folder named after one file holds no words.
        {"Drone Footage.mp4", kFootage, false}, {"Intro Sound.WAV", kAudio, false}, {"Stills.png", kPhotos, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folder_roles::holdsMaterialWord(row.name, row.words), row.holds) << row.name;
    EXPECT_EQ(folder_roles::nameParts("01_DroneFootage2"), (QStringList{"01", "drone", "footage", "2"}));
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
