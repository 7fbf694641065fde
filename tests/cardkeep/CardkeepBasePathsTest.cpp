#include "cardkeep/CardkeepStructureBuilder.h"
#include "projects/TemplateDeployer.h"

#include "CardkeepFixture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using Paths = CardkeepStructureBuilder::BasePaths;

namespace {

std::optional<Paths> fromFolders(const QStringList& folders, const QStringList& files = {}) {
    const QTemporaryDir project;
    for (const QString& f : folders) QDir().mkpath(project.path() + "/" + f);
    for (const QString& f : files) test::writeFile(project.path() + "/" + f, "x");
    return CardkeepStructureBuilder::shared().resolveFromExistingProject(project.path());
}

FolderNode folder(const QString& name, const QString& path, std::vector<FolderNode> children = {}) {
    return {newUuid(), name, path, std::move(children)};
}

}  // namespace

TEST(CardkeepBasePaths, ExistingProjectFolders) {
    EXPECT_EQ(fromFolders({"01_Footage", "02_Sound", "03_Stills"}), (Paths{"01_Footage", "02_Sound", "03_Stills", false}));
    // No audio folder: the card's sound goes where the downloads' audio folder will be made.
    EXPECT_EQ(fromFolders({"Footage"}), (Paths{"Footage", "03_Audio", "Footage", true}));
    // The photographer's stills kept with the clips take the card's photos.
    EXPECT_EQ(fromFolders({"Footage/Day 1", "Footage/Stills"}), (Paths{"Footage", "03_Audio", "Footage/Stills", true}));
    EXPECT_EQ(fromFolders({"Audio", "Photos"}), std::nullopt);
    EXPECT_EQ(fromFolders({"Drawings", "Footage"})->footagePath, "Footage");
    EXPECT_EQ(fromFolders({"Raw", "Footage"})->footagePath, "Footage");  // code-point order, not keyword order
    EXPECT_EQ(fromFolders({"Raw", "footage"})->footagePath, "Raw");
    EXPECT_EQ(fromFolders({"ProRes", "Sound", "Footage"})->audioPath, "Sound");
    // Dutch "Beeld" is the picture beside the sound; "Straw" holds "raw" only as a guess would.
    EXPECT_EQ(fromFolders({"Prod", "Beeld", "Straw"})->footagePath, "Beeld");
    // A word found inside another word is a guess, and a guess sends no clip anywhere.
    EXPECT_EQ(fromFolders({"Prod", "Mate", "Foot"}), std::nullopt);
    EXPECT_EQ(fromFolders({".Footage"}, {"Footage"}), std::nullopt);  // hidden folders and files never match
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveFromExistingProject("/nonexistent/project"), std::nullopt);
}

// Without a footage folder the card's footage goes where the first footage download makes its
// folder, and the audio and photo folders the project has are kept: one folder of each kind,
// whichever writer comes first.
TEST(CardkeepBasePaths, AProjectWithoutFootageGetsTheFoldersTheDownloadsMake) {
    const struct {
        QStringList folders;
        Paths expected;
    } rows[] = {
        {{"Audio", "Photos"}, {"Footage", "Audio", "Photos", false}},
        {{"02_Sound"}, {"Footage", "02_Sound", "Footage", true}},
        {{"Stills", "Music"}, {"Footage", "03_Audio", "Stills", false}},
        {{"Sound Effects", "Images"}, {"Footage", "03_Audio", "Images", false}},
        {{}, {"Footage", "03_Audio", "Footage", true}},
        // Laid out with the program's structure: its footage folder, as a download makes it.
        {{"04_Graphics", "99_Exports"}, {"02_Footage", "03_Audio", "02_Footage", true}},
    };
    for (const auto& row : rows) {
        const QTemporaryDir project;
        for (const QString& f : row.folders) QDir().mkpath(project.path() + "/" + f);
        Paths paths = CardkeepStructureBuilder::shared().resolveBasePaths(FolderStructurePreset::standard, std::nullopt,
                                                                         project.path());
        paths.fileSystem = FileSystemKind::posix;
        EXPECT_EQ(paths, row.expected) << row.folders.join(", ").toStdString();
    }
}

TEST(CardkeepBasePaths, PresetsFollowTheDeployedTemplate) {
    const Paths standard = CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::standard, std::nullopt);
    EXPECT_EQ(standard, (Paths{"02_Footage", "03_Audio", "02_Footage", true}));
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::custom, std::nullopt), standard);
    const QTemporaryDir project;
    ASSERT_TRUE(TemplateDeployer::deploy(project.path(), DeployConfig{}));
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveFromExistingProject(project.path()), standard);
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::flat, std::nullopt),
              (Paths{"Footage", "Audio", "Photos", false}));
    // A project path without a footage folder falls back to the preset.
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePaths(FolderStructurePreset::flat, std::nullopt, QString("/nonexistent")).footagePath,
              "Footage");
}

TEST(CardkeepBasePaths, CustomTemplates) {
    CustomFolderTemplate t;
    t.folderTree = folder("Drawings", "", {folder("Edit", "Edit"), folder("Media", "Media", {folder("RAW", "Media/RAW")}),
                                           folder("Footage", "Footage"), folder("Sound FX", "Sound FX")});
    // Read as the placement reads it: the footage folder directly in the project before one below
    // it; a folder of sound effects takes no recordings; the root's own name says nothing.
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::custom, t),
              (Paths{"Footage", "Audio", "Footage", true}));

    t.mapping.rawFootagePath = "Media/RAW";
    t.mapping.photoPath = "Stills";
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::custom, t),
              (Paths{"Media/RAW", "Audio", "Stills", false}));

    // No raw footage mapped and an empty stock footage path: footage goes where the placement
    // makes its folder, with or without that path.
    CustomFolderTemplate bare;
    bare.folderTree = folder("Sample", "", {folder("Edit", "Edit")});
    bare.mapping.stockFootagePath = "";
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::custom, bare),
              (Paths{"Footage", "Audio", "Footage", true}));
    bare.mapping.stockFootagePath.reset();
    EXPECT_EQ(CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(FolderStructurePreset::custom, bare),
              (Paths{"Footage", "Audio", "Footage", true}));
}

TEST(CardkeepShootDays, AssignmentAcrossZones) {
    for (const char* zone : {"UTC", "Pacific/Auckland"}) {
        const test::ScopedTimeZone scoped(zone);
        const CardkeepShootDay day1{newUuid(), 1, test::localTime(2024, 3, 1), std::nullopt};
        const CardkeepShootDay day2{newUuid(), 2, test::localTime(2024, 3, 2), std::nullopt};
        const auto a = test::cardFile("A.MP4", 1, test::localTime(2024, 3, 1, 23, 59));
        const auto b = test::cardFile("B.MP4", 1, test::localTime(2024, 3, 2, 0, 1));
        const auto late = test::cardFile("C.MP4", 1, test::localTime(2024, 3, 5, 12));
        const auto later = test::cardFile("D.MP4", 1, test::localTime(2024, 3, 9, 12));
        auto mtimeOnly = test::cardFile("E.MP4", 1);
        mtimeOnly.modificationDate = test::localTime(2024, 3, 2, 8);
        const auto undated = test::cardFile("F.MP4", 1);

        const auto days = CardkeepStructureBuilder::shared().assignFilesToDays({undated, later, a, late, b, mtimeOnly}, {day1, day2}, true);
        EXPECT_EQ(days.value(day1.id), (QList<CardkeepSourceFile>{a, late, later, undated})) << zone;
        EXPECT_EQ(days.value(day2.id), (QList<CardkeepSourceFile>{b, mtimeOnly})) << zone;

        const auto off = CardkeepStructureBuilder::shared().assignFilesToDays({b, a}, {day1, day2}, false);
        EXPECT_EQ(off.value(day1.id), (QList<CardkeepSourceFile>{a, b})) << zone;
        EXPECT_FALSE(off.contains(day2.id));

        EXPECT_EQ(CardkeepStructureBuilder::shared().assignFilesToDays({late}, {day2}, true).value(day2.id), QList<CardkeepSourceFile>{late});
        EXPECT_TRUE(CardkeepStructureBuilder::shared().assignFilesToDays({late}, {}, true).isEmpty());
        EXPECT_EQ(CardkeepStructureBuilder::shared().assignFilesToDays({}, {day1}, true).size(), 1);
    }
}

TEST(CardkeepShootDays, LabelBlocks) {
    QList<CardkeepSourceFile> files;
    for (int i = 0; i < 10; ++i) files.append(test::cardFile(QString("%1.WAV").arg(i)));
    const auto ten = CardkeepStructureBuilder::shared().distributeFilesOverLabels(files, {"A", "B", "C"});
    EXPECT_EQ(ten.value("A"), files.mid(0, 3));
    EXPECT_EQ(ten.value("B"), files.mid(3, 3));
    EXPECT_EQ(ten.value("C"), files.mid(6, 4));

    const auto two = CardkeepStructureBuilder::shared().distributeFilesOverLabels(files.mid(0, 2), {"A", "B", "C"});
    EXPECT_EQ(two.value("A").size(), 1);
    EXPECT_EQ(two.value("B").size(), 1);
    EXPECT_FALSE(two.contains("C"));
    EXPECT_TRUE(CardkeepStructureBuilder::shared().distributeFilesOverLabels(files, {}).isEmpty());
    EXPECT_EQ(CardkeepStructureBuilder::shared().distributeFilesOverLabels({}, {"Only"}).size(), 1);
}
