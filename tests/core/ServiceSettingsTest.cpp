/*
 * Checks how service settings come out of services.json in a folder, or out of JSON that is
 * already parsed. An absent key keeps its default, which is a URL for the language model and
 * nothing for the others, whereas a key that is present but unusable switches its service off.
 * What went wrong is reported in the problem text next to the settings, which stay usable.
 */
#include "core/ServiceSettings.h"

#include "support/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;

TEST(ServiceSettings, DefaultsWithoutAFile) {
    QTemporaryDir dir;
    const ServiceSettings settings = ServiceSettings::read(dir.path());
    EXPECT_EQ(settings.languageModelURL, "https://api.anthropic.com");
    EXPECT_FALSE(settings.analyticsURL);
    EXPECT_FALSE(settings.analyticsKey);
    EXPECT_FALSE(settings.proxyURL);
    EXPECT_FALSE(settings.updateFeedURL);
    EXPECT_FALSE(settings.analyticsConfigured());
    // A missing file is a normal state and not a problem to report.
    EXPECT_TRUE(settings.problem.isEmpty());
}

TEST(ServiceSettings, ValuesPlaceholdersAndEmptyValues) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath("services.json"), R"({
        "analyticsURL": " http://127.0.0.1:8080/ ",
        "analyticsKey": "anon-key",
        "proxyURL": "https://YOUR_PROJECT.example.com",
        "updateFeedURL": "",
        "unknownKey": 1
    })");
    const ServiceSettings settings = ServiceSettings::read(dir.path());
    EXPECT_EQ(settings.analyticsURL, "http://127.0.0.1:8080");
    EXPECT_EQ(settings.analyticsKey, "anon-key");
    EXPECT_TRUE(settings.analyticsConfigured());
    EXPECT_EQ(settings.languageModelURL, "https://api.anthropic.com");
    EXPECT_FALSE(settings.proxyURL);
    EXPECT_FALSE(settings.updateFeedURL);
    EXPECT_TRUE(settings.problem.isEmpty());
}

TEST(ServiceSettings, EachKeyCanSwitchItsServiceOff) {
    // The pointer to member lets each row name the field it expects to be empty.
    struct Case { const char* json; std::optional<QString> ServiceSettings::*field; };
    const Case cases[] = {
        {R"({"languageModelURL": ""})", &ServiceSettings::languageModelURL},
        {R"({"languageModelURL": null})", &ServiceSettings::languageModelURL},
        {R"({"languageModelURL": "https://your_host/v1"})", &ServiceSettings::languageModelURL},
        {R"({"languageModelURL": 5})", &ServiceSettings::languageModelURL},
        {R"({"analyticsKey": "YOUR_ANON_KEY"})", &ServiceSettings::analyticsKey},
        {R"({"analyticsURL": "   "})", &ServiceSettings::analyticsURL},
    };
    // For languageModelURL an empty result shows that the key was honoured, because leaving it out
    // would give the default URL.
    for (const auto& c : cases) EXPECT_FALSE(ServiceSettings::fromJson(Json::parse(c.json)).*c.field) << c.json;

    // A value of the wrong type is reported as well as switched off, unlike the empty string in
    // the test above.
    EXPECT_FALSE(ServiceSettings::fromJson(Json::parse(R"({"languageModelURL": 5})")).problem.isEmpty());
    EXPECT_EQ(ServiceSettings::fromJson(Json::parse(R"({"languageModelURL": "http://127.0.0.1:9/"})")).languageModelURL,
              "http://127.0.0.1:9");
}

TEST(ServiceSettings, MalformedFileKeepsDefaultsAndSaysWhy) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath("services.json"), "{ not json");
    const ServiceSettings settings = ServiceSettings::read(dir.path());
    // Text that does not parse switches nothing off: the language model keeps its default URL, as
    // without a file.
    EXPECT_EQ(settings.languageModelURL, "https://api.anthropic.com");
    EXPECT_FALSE(settings.analyticsURL);
    EXPECT_FALSE(settings.problem.isEmpty());
}
