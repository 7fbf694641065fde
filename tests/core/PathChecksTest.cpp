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
    };
    for (const auto& c : cases) {
        const auto result = PathChecks::component(c.input);
        if (c.expected) {
            ASSERT_TRUE(result) << c.input.toStdString();
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result) << c.input.toStdString();
            EXPECT_FALSE(result.error().message().isEmpty());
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
