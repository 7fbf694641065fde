/*
 * Builds folder trees on disk and checks which folder BinMatcher picks for an asset type. Names
 * are compared with keywords in several languages, and a match may be a part of a keyword or hold
 * one. The search finishes a level before it goes deeper, down to a given depth, and leaves out
 * certain folders or what is inside them. The answer is the folder's own name, not its path.
 */
#include "FolderTreeFixture.h"
#include "projects/BinMatcher.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A slash in folders makes nested folders. An empty expected means that nothing in the tree may
// match.
struct MatchCase {
    const char* label;
    QStringList folders;
    AssetType type;
    std::optional<QString> expected;
};

// Each tree holds at most one matching folder per level, so listing order never decides.
const MatchCase kCases[] = {
    {"numbered audio folder for music", {"03_Audio", "04_SFX"}, AssetType::music, "03_Audio"},
    {"numbered sfx folder for sfx", {"03_Audio", "04_SFX"}, AssetType::sfx, "04_SFX"},
    {"sound effects folder matches music by containment", {"Sound Effects", "Edit"}, AssetType::music,
     "Sound Effects"},
    {"short name inside a keyword", {"Cam", "Edit"}, AssetType::footage, "Cam"},
    {"one letter matches every keyword holding it", {"x"}, AssetType::sfx, "x"},
    {"match below a parent is its own name", {"03_Audio/VO"}, AssetType::vo, "VO"},
    {"dutch", {"Ingesproken Tekst"}, AssetType::vo, "Ingesproken Tekst"},
    {"german", {"Bilder"}, AssetType::graphic, "Bilder"},
    {"spanish with accent", {QStringLiteral("Música")}, AssetType::music, QStringLiteral("Música")},
    {"french", {"Effets"}, AssetType::sfx, "Effets"},
    {"stock footage", {"B-Roll"}, AssetType::stockFootage, "B-Roll"},
    {"motion graphics", {"Mogrt"}, AssetType::motionGraphic, "Mogrt"},
    {"four levels below is found", {"Job/Week/Zone/Rushes"}, AssetType::footage, "Rushes"},
    {"five levels below is not", {"Job/Week/Zone/Kit/Rushes"}, AssetType::footage, std::nullopt},
    {"auto-save folder not searched inside", {"Adobe Premiere Pro Auto-Save/Rushes"}, AssetType::footage,
     std::nullopt},
    {"01_ folder not searched inside", {"01_Project/Rushes"}, AssetType::footage, std::nullopt},
    {"audio previews matches at its own level", {"Audio Previews"}, AssetType::music, "Audio Previews"},
    {"audio previews not searched inside", {"Audio Previews/Rushes"}, AssetType::footage, std::nullopt},
    {"hidden folders neither matched nor searched", {".Rushes", ".cache/Rushes"}, AssetType::footage,
     std::nullopt},
    {"a bare number names nothing", {"2024_"}, AssetType::music, std::nullopt},
    {"unknown never matches", {"Unknown", "Misc"}, AssetType::unknown, std::nullopt},
};

class BinMatcherCases : public ::testing::TestWithParam<MatchCase> {};

}  // namespace

TEST_P(BinMatcherCases, FindsTheFolderOfTheKind) {
    const MatchCase& c = GetParam();
    FolderTree tree(c.folders);
    // Depth counts the descents below the first level, so 3 reaches four levels:
    // Job/Week/Zone/Rushes is found, and Job/Week/Zone/Kit/Rushes lies one too deep.
    EXPECT_EQ(BinMatcher().findMatchingFolder(c.type, tree.path(), 3), c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Trees, BinMatcherCases, ::testing::ValuesIn(kCases));

TEST(BinMatcher, DepthZeroLooksOnlyAtTheFolderItself) {
    FolderTree tree({"Job/Rushes"});
    // At depth 0 only Job is seen; depth 1 allows the one descent that reaches Rushes.
    EXPECT_EQ(BinMatcher().findMatchingFolder(AssetType::footage, tree.path(), 0), std::nullopt);
    EXPECT_EQ(BinMatcher().findMatchingFolder(AssetType::footage, tree.path(), 1), "Rushes");
}

TEST(BinMatcher, LevelIsSearchedCompletelyBeforeDescending) {
    // "Job" comes first whatever the listing order, as only "Score" matches at the top level.
    FolderTree tree({"Job/Music", "Score"});
    // Music would match too, so a search that entered Job before finishing the top level could
    // answer with it.
    EXPECT_EQ(BinMatcher().findMatchingFolder(AssetType::music, tree.path(), 3), "Score");
}

TEST(BinMatcher, FilesAndMissingFoldersNeverMatch) {
    FolderTree tree;
    // A file with a perfectly matching name, to show that only folders count.
    tree.touch("Music");
    EXPECT_EQ(BinMatcher().findMatchingFolder(AssetType::music, tree.path(), 3), std::nullopt);
    EXPECT_EQ(BinMatcher().findMatchingFolder(AssetType::music, tree / "missing", 3), std::nullopt);
}

TEST(BinMatcher, NormalizeName) {
    // Outer spaces go, then one number with its underscore, and the rest is put in lower case.
    // Stripping can leave nothing of a name such as 2024_, and since an empty text is contained in
    // every keyword, the table above asks that such a name match nothing.
    EXPECT_EQ(BinMatcher::normalizeName("  02_Music "), "music");
    // Without an underscore right after it, the number belongs to the name.
    EXPECT_EQ(BinMatcher::normalizeName("2024 Music"), "2024 music");
    EXPECT_EQ(BinMatcher::normalizeName("_Music"), "_music");
    // Just the first number is taken off, so 12_03_Music keeps its 03_.
    EXPECT_EQ(BinMatcher::normalizeName("12_03_Music"), "03_music");
}
