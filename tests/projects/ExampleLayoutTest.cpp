/*
 * Checks which folders a new project gets and where its downloads land, for the standard and the
 * flat preset. Both tests collect the landings into a map keyed by asset type, so their listed
 * order plays no part.
 */
#include "projects/ExampleLayout.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

QMap<AssetType, QString> landingsOf(FolderStructurePreset preset) {
    QMap<AssetType, QString> folders;
    // Inserting replaces an existing key, so a type listed twice would keep its last folder and
    // count once.
    for (const ExampleLayout::Landing& landing : ExampleLayout::whereDownloadsGo({preset, std::nullopt}))
        folders.insert(landing.type, landing.folder);
    return folders;
}

}  // namespace

TEST(ExampleLayout, TheStandardLayoutIsANewProjectWithTheStandardStructure) {
    // A new project gets the structure's folders, and downloads go into them: footage in
    // 02_Footage, graphics in 04_Graphics, sound effects and voice-over in the audio folder.
    const ExampleLayout::Example example = ExampleLayout::newProject({FolderStructurePreset::standard, std::nullopt});
    EXPECT_EQ(example.folders, (QStringList{"01_Adobe", "02_Footage", "03_Audio", "04_Graphics", "05_Subs",
                                            "98_Documents", "99_Exports"}));
    const QMap<AssetType, QString> expected{
        {AssetType::music, "03_Audio"},
        {AssetType::vo, "03_Audio/03_VO"},
        {AssetType::sfx, "03_Audio/02_SFX"},
        {AssetType::footage, "02_Footage"},
        {AssetType::stockFootage, "02_Footage/StockFootage"},
        {AssetType::graphic, "04_Graphics"},
        {AssetType::motionGraphic, "04_Graphics"},
    };
    // Comparing whole maps also fails on a missing or extra type.
    EXPECT_EQ(landingsOf(FolderStructurePreset::standard), expected);
}

TEST(ExampleLayout, TheFlatLayoutPutsEveryTypeInTheProjectFolder) {
    const QMap<AssetType, QString> folders = landingsOf(FolderStructurePreset::flat);
    // Without this count, an empty map would pass the loop below unchecked.
    EXPECT_EQ(folders.size(), 7);
    EXPECT_TRUE(ExampleLayout::newProject({FolderStructurePreset::flat, std::nullopt}).folders.isEmpty());
    // A null and an empty QString compare equal, so either passes.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) EXPECT_EQ(it.value(), QString()) << qPrintable(rawValue(it.key()));
}
