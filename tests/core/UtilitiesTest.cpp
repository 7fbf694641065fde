/*
 * Checks three small helpers: parsing hex colours, adding up file and folder sizes, and loading
 * word lists with a built-in fallback. The tests share no state, and those that write files do so
 * in a temporary folder. Much of what they fix is the answer to unusual input: black for an
 * unusable colour, nullopt for a missing path, the built-in list for an unsuitable file.
 */
#include "core/Color.h"
#include "core/FileSizes.h"
#include "core/GenreList.h"
#include "core/MoodList.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;

TEST(Color, FromHex) {
    struct Case { const char* hex; int r, g, b; };
    // Blanks and punctuation at either end are dropped, then exactly six characters must remain.
    // 12345Z has six and scans as 0x12345, giving 01, 23 and 45; DE 6B4 scans as 0xDE, which lands
    // in blue alone.
    const Case cases[] = {
        {"DE6B48", 0xDE, 0x6B, 0x48},
        {"#DE6B48", 0xDE, 0x6B, 0x48},
        {"  DE6B48 ", 0xDE, 0x6B, 0x48},
        {"de6b48", 0xDE, 0x6B, 0x48},
        {"#DE6B48;", 0xDE, 0x6B, 0x48},
        {"12345Z", 0x01, 0x23, 0x45},  // scanning stops at the first non-hex character
        {"ZZZZZZ", 0, 0, 0},
        {"FFF", 0, 0, 0},
        {"DE6B48FF", 0, 0, 0},
        {"", 0, 0, 0},
        {"DE 6B4", 0, 0, 0xDE},  // inner blanks count towards the length and stop the scan
    };
    for (const auto& c : cases) {
        const Color color = Color::fromHex(c.hex);
        EXPECT_EQ(color, (Color{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1})) << c.hex;
    }
    EXPECT_EQ(Color::brandBurntPeach(), Color::fromHex("DE6B48"));
    EXPECT_EQ(Color::brandSkyBlue(), (Color{0x7D / 255.0, 0xBB / 255.0, 0xC3 / 255.0, 1}));
}

TEST(FileSizes, FilesAndFoldersSkippingHiddenEntries) {
    QTemporaryDir dir;
    const QString root = dir.filePath("Pack");
    test::writeFile(root + "/a.wav", QByteArray(10, 'a'));
    test::writeFile(root + "/.DS_Store", QByteArray(5, 'h'));
    test::writeFile(root + "/Sub/Deeper/b.wav", QByteArray(7, 'b'));
    test::writeFile(root + "/.hidden/c.wav", QByteArray(100, 'c'));
    test::writeFile(root + "/Tool.app/Contents/bin", QByteArray(3, 'x'));
    test::writeFile(dir.filePath("empty.txt"), QByteArray());
    QDir().mkpath(dir.filePath("Empty"));

    EXPECT_EQ(fileSize(root + "/a.wav"), 10);
    EXPECT_EQ(fileSize(dir.filePath("empty.txt")), 0);
    EXPECT_EQ(fileSize(dir.filePath("missing")), std::nullopt);
    // 10 + 7 + 3: the hidden file and the hidden folder's content are left out, while Tool.app is
    // counted like a plain folder.
    EXPECT_EQ(fileSize(root), 20);
    EXPECT_EQ(directorySize(root), 20);
    EXPECT_EQ(directorySize(dir.filePath("Empty")), 0);
    EXPECT_EQ(directorySize(dir.filePath("missing")), std::nullopt);
}

TEST(Vocabularies, ResourceFileOrBuiltInList) {
    QTemporaryDir dir;
    EXPECT_EQ(GenreList(dir.path()).genres().size(), 20);
    EXPECT_EQ(GenreList(dir.path()).genres().first(), "EDM");
    EXPECT_EQ(MoodList(dir.path()).moods().size(), 21);
    EXPECT_EQ(MoodList(dir.path()).moods().last(), "Weird");

    test::writeFile(dir.filePath("genre_list.json"), R"(["Lo-fi","Ambient"])");
    test::writeFile(dir.filePath("mood_list.json"), R"({"moods":["Calm"]})");
    EXPECT_EQ(GenreList(dir.path()).genres(), QStringList({"Lo-fi", "Ambient"}));
    EXPECT_EQ(MoodList(dir.path()).moods(), MoodList::builtIn());

    // An empty array is a valid list and stays empty, but one element that is not a string rejects
    // the whole file.
    test::writeFile(dir.filePath("genre_list.json"), "[]");
    test::writeFile(dir.filePath("mood_list.json"), R"(["Calm", 3])");
    EXPECT_TRUE(GenreList(dir.path()).genres().isEmpty());
    EXPECT_EQ(MoodList(dir.path()).moods(), MoodList::builtIn());
}

TEST(Vocabularies, ShippedResourcesMatchTheBuiltInLists) {
    const QString resources = qEnvironmentVariable("KESTRUNE_SOURCE_DIR") + "/resources";
    // Without this check a missing file would fall back to the built-in list, and the comparison
    // below would pass without testing anything.
    ASSERT_TRUE(QFile::exists(resources + "/genre_list.json"));
    EXPECT_EQ(GenreList(resources).genres(), GenreList::builtIn());
    EXPECT_EQ(MoodList(resources).moods(), MoodList::builtIn());
}
