#include "core/PathChecks.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(PathChecks, SingleComponent) {
    struct Case { QString input; std::optional<QString> expected; };
    const Case cases[] = {
        {"Music", "Music"},
        {" x ", "x"},
        {"Sound FX", "Sound FX"},
        {"..hidden", "..hidden"},
        {".cache", ".cache"},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {"..", std::nullopt},
        {" .. ", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {QString("a") + QChar(0) + "b", std::nullopt},
        // A folder name holds at most 255 bytes (UTF-8), whatever the letters.
        {QString(255, 'a'), QString(255, 'a')},
        {" " + QString(255, 'a') + " ", QString(255, 'a')},
        {QString(256, 'a'), std::nullopt},
        {QString(127, u'\u00e9'), QString(127, u'\u00e9')},
        {QString(128, u'\u00e9'), std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(63), QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(63)},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(70), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = PathChecks::component(c.input);
        if (c.expected) {
            ASSERT_TRUE(result) << c.input.toStdString();
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result) << c.input.toStdString();
            EXPECT_FALSE(result.error().message().isEmpty());
            if (c.input.size() > 100) EXPECT_TRUE(result.error().message().contains("255")) << c.input.toStdString();
        }
    }
}

TEST(PathChecks, SeveralComponents) {
    EXPECT_EQ(*PathChecks::components("Audio/Music"), QStringList({"Audio", "Music"}));
    EXPECT_EQ(*PathChecks::components(" Audio / Music "), QStringList({"Audio", "Music"}));
    EXPECT_EQ(*PathChecks::components("Music"), QStringList({"Music"}));
    for (const char* bad : {"Audio/../x", "/Audio", "Audio/", "Audio//Music", "", "./Audio"}) {
        const auto result = PathChecks::components(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().input, bad);
    }
}

TEST(PathChecks, IsUnderComparesWholeComponents) {
    struct Case { const char* path; const char* root; bool under; };
    const Case cases[] = {
        {"/Work", "/Work", true},
        {"/Work/x", "/Work", true},
        {"/Work/x", "/Work/", true},
        {"/Work2/x", "/Work", false},
        {"/Work2", "/Work", false},
        {"/Wor", "/Work", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/x", "", false},
        {"/Work/../etc", "/Work", true},  // lexical cleaning is liesInside's job
    };
    for (const auto& c : cases) EXPECT_EQ(PathChecks::isUnder(c.path, c.root), c.under) << c.path << " in " << c.root;
}

TEST(PathChecks, LiesInsideAfterCleaning) {
    struct Case { const char* path; const char* root; bool inside; };
    const Case cases[] = {
        {"/Work/Show/Audio/../Music/a.wav", "/Work/Show", true},
        {"/Work/Show/../Other/a.wav", "/Work/Show", false},
        {"/Work/Show/./a.wav", "/Work/Show/.", true},
        {"/Work//Show/a.wav", "/Work/Show/", true},
        {"/Work/Show2", "/Work/Show", false},
        {"/etc/passwd", "/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathChecks::liesInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

TEST(PathChecks, JoinInsideRefusesEscapes) {
    EXPECT_EQ(*PathChecks::joinInside("/Work/Show", "Audio/Music"), "/Work/Show/Audio/Music");
    EXPECT_EQ(*PathChecks::joinInside("/Work/Show/", " Audio "), "/Work/Show/Audio");
    EXPECT_EQ(PathChecks::joinInside("/Work/Show", "../Other").error().kind, PathCheckError::Kind::dotName);
    EXPECT_EQ(PathChecks::joinInside("/Work/Show", "/etc").error().kind, PathCheckError::Kind::empty);
}

// What FAT, exFAT and NTFS refuse in a typed name, with the reason; every other disk takes it.
TEST(PathChecks, ATypedNameIsHeldToTheDestinationsDisk) {
    using K = FileSystemKind;
    using E = PathCheckError::Kind;
    struct Case {
        QString name;
        K disk;
        std::optional<E> refusal;  // none: taken
        QString character = {};
    };
    const Case cases[] = {
        {"Anna: Lav", K::exfat, E::diskCharacter, ":"},
        {"Anna: Lav", K::posix, std::nullopt},
        {"Boom?", K::fat, E::diskCharacter, "?"},
        {"Eve<1>", K::ntfs, E::diskCharacter, "<"},
        {"A|B", K::exfat, E::diskCharacter, "|"},
        {"Best*", K::ntfs, E::diskCharacter, "*"},
        {"The \"cut\"", K::fat, E::diskCharacter, "\""},
        {"C:\\Media", K::exfat, E::diskCharacter, ":"},
        {"back\\slash", K::ntfs, E::diskCharacter, "\\"},
        {QString("Take") + QChar(0x01), K::exfat, E::diskCharacter, "U+0001"},
        {QString("Take") + QChar(0x1f) + "2", K::fat, E::diskCharacter, "U+001F"},
        {QString("Take") + QChar(0x1f) + "2", K::posix, std::nullopt},
        // A final dot is refused by NTFS and dropped by the FAT and exFAT drivers, which would make
        // another name of it; trimmed blanks never reach the disk.
        {"Final.", K::fat, E::diskTrailing},
        {"Final.", K::exfat, E::diskTrailing},
        {"Final. ", K::ntfs, E::diskTrailing},
        {"Final.", K::posix, std::nullopt},
        {"Final ", K::fat, std::nullopt},
        {"v1.2 final", K::ntfs, std::nullopt},
        {".hidden", K::fat, std::nullopt},
        {"Café – Zoë 🎬", K::exfat, std::nullopt},
        {"Cam A (wide) #2 & more", K::ntfs, std::nullopt},
        // The rules of every disk hold on each.
        {"a/b", K::exfat, E::containsSlash},
        {"..", K::fat, E::dotName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on " + FileSystemType::displayName(c.disk).toStdString());
        const auto result = PathChecks::component(c.name, c.disk);
        if (!c.refusal) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, *c.refusal);
        EXPECT_EQ(result.error().input, c.name);
        if (*c.refusal == E::diskCharacter) {
            EXPECT_EQ(result.error().character, c.character);
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
            EXPECT_TRUE(result.error().message().contains(c.character));
        }
        if (*c.refusal == E::diskTrailing)
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
    }
}

// A name from outside becomes one the disk can hold, and only as much as it must.
TEST(PathChecks, ANameFromOutsideIsMappedToOneTheDiskCanHold) {
    using K = FileSystemKind;
    struct Case {
        QString name;
        K disk;
        QString expected;
    };
    const Case cases[] = {
        {"Mix: Final?.wav", K::exfat, "Mix_ Final_.wav"},
        {"Mix: Final?.wav", K::posix, "Mix: Final?.wav"},
        {"<Hip Hop | Rap>", K::ntfs, "_Hip Hop _ Rap_"},
        {"Hip Hop / Rap", K::posix, "Hip Hop _ Rap"},
        {"Hip Hop / Rap", K::fat, "Hip Hop _ Rap"},
        {QString("a") + QChar(0) + "b", K::posix, "a_b"},
        {QString("clip") + QChar(0x07) + ".mov", K::exfat, "clip_.mov"},
        {"\"quoted\" *star*.mp3", K::fat, "_quoted_ _star_.mp3"},
        {"Take 1. ", K::fat, "Take 1"},
        {"Take 1. ", K::ntfs, "Take 1"},
        {"Take 1. ", K::posix, "Take 1. "},
        {"...", K::posix, "___"},
        {"...", K::fat, "___"},
        {" ", K::fat, "_"},
        {"", K::fat, ""},
        {" Intro.wav", K::fat, " Intro.wav"},
        {"Café Stems", K::ntfs, "Café Stems"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on " + FileSystemType::displayName(c.disk).toStdString());
        const QString mapped = PathChecks::nameOnDisk(c.name, c.disk);
        EXPECT_EQ(mapped, c.expected);
        // What the mapping gives, the disk's check takes (a name it keeps blanks around aside).
        if (!mapped.isEmpty()) EXPECT_TRUE(PathChecks::component(mapped.trimmed().isEmpty() ? "_" : mapped, c.disk));
    }
}
