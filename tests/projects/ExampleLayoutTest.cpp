#include "projects/ExampleLayout.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

QMap<AssetType, QString> landingsOf(FolderStructurePreset preset) {
    QMap<AssetType, QString> folders;
    for (const ExampleLayout::Landing& landing : ExampleLayout::whereDownloadsGo({preset, std::nullopt}))
        folders.insert(landing.type, landing.folder);
    return folders;
}

}  // namespace

TEST(ExampleLayout, TheStandardLayoutIsWhereThePlacementPutsEachType) {
    // What the placement makes of an empty project: music without a mood in the audio folder
    // itself, voice-over in 03_VO below it, footage in a folder of its own.
    const QMap<AssetType, QString> expected{
        {AssetType::music, "03_Audio"},
        {AssetType::vo, "03_Audio/03_VO"},
        {AssetType::sfx, "04_SFX"},
        {AssetType::footage, "Footage"},
        {AssetType::stockFootage, "04_Visuals/StockFootage"},
        {AssetType::graphic, "04_Visuals/01_Graphics"},
        {AssetType::motionGraphic, "04_Visuals/01_Graphics"},
    };
    EXPECT_EQ(landingsOf(FolderStructurePreset::standard), expected);
}

TEST(ExampleLayout, TheFlatLayoutPutsEveryTypeInTheProjectFolder) {
    const QMap<AssetType, QString> folders = landingsOf(FolderStructurePreset::flat);
    EXPECT_EQ(folders.size(), 7);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) EXPECT_EQ(it.value(), QString()) << qPrintable(rawValue(it.key()));
}
