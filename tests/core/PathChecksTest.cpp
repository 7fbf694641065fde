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
