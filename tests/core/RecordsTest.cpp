/*
 * Pins down the text forms of the record enums and what makes two ProjectInfo values the same. Raw
 * strings are checked from enum to text and back, and a text that is off by case or by one space
 * gives std::nullopt, not the nearest match. Project paths are judged by their prefix first and by
 * the extension of the last component second. The tests share no state.
 */
#include "core/DownloadItem.h"

#include <QSet>
#include <gtest/gtest.h>

#include <unordered_set>

using namespace kestrune;

TEST(NLEType, RecognisedFromProjectPath) {
    struct Case { const char* path; std::optional<NLEType> expected; };
    // The prefix is matched with its case and the bare /resolve-project is not enough, while the
    // extension is matched in either case: /Resolve-Project/My Show gives nothing, but Show.PRPROJ
    // gives premiere.
    const Case cases[] = {
        {"/resolve-project/My Show", NLEType::resolve},
        {"/resolve-project/Trailer.prproj", NLEType::resolve},  // the pseudo path wins over the extension
        {"/Resolve-Project/My Show", std::nullopt},
        {"/resolve-project", std::nullopt},
        {"/Work/Edit/Show.prproj", NLEType::premiere},
        {"/Work/Edit/Show.PRPROJ", NLEType::premiere},
        {"/Work/Edit/Show.drp", NLEType::resolve},
        {"/Work/Edit/Show.DRP", NLEType::resolve},
        {"/Work/Edit/Show.v2.final.prproj", NLEType::premiere},
        {"/Work/Edit/Show.prproj.bak", std::nullopt},
        {"/Work/Edit.prproj/Show", std::nullopt},  // only the last component counts
        {"/Work/Edit/Show", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(nleTypeFromProjectPath(QString::fromUtf8(c.path)), c.expected) << c.path;
}

TEST(Records, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(nleTypeFromRaw("premiere"), NLEType::premiere);
    EXPECT_EQ(nleTypeFromRaw("resolve"), NLEType::resolve);
    EXPECT_EQ(nleTypeFromRaw("Premiere"), std::nullopt);
    EXPECT_EQ(assetTypeFromRaw("Music"), AssetType::music);
    EXPECT_EQ(assetTypeFromRaw("music"), std::nullopt);
    EXPECT_EQ(itemStatusFromRaw("Queued"), std::nullopt);
    EXPECT_EQ(itemStatusFromRaw(" queued"), std::nullopt);

    const char* statuses[] = {"queued", "classifying", "processing", "completed", "failed", "skipped"};
    // Text and enum are paired by index, so the order of kAllItemStatuses is checked too: index 0
    // must be queued, index 1 classifying.
    for (std::size_t i = 0; i < kAllItemStatuses.size(); ++i) {
        EXPECT_EQ(rawValue(kAllItemStatuses[i]), statuses[i]);
        EXPECT_EQ(itemStatusFromRaw(statuses[i]), kAllItemStatuses[i]);
    }
}

TEST(Records, DetectedSourceRawValues) {
    const char* raw[] = {"Epidemic Sound", "Artlist",      "Freesound", "Adobe Stock", "Shutterstock", "iStock",
                         "Getty Images",   "Pond5",        "Depositphotos", "YouTube 4K", "Unknown"};
    // An ASSERT, because the loop below indexes raw by positions in the other list; with unequal
    // lengths the test must stop here.
    ASSERT_EQ(std::size(raw), kAllDetectedSources.size());
    for (std::size_t i = 0; i < kAllDetectedSources.size(); ++i) {
        EXPECT_EQ(rawValue(kAllDetectedSources[i]), raw[i]);
        EXPECT_EQ(detectedSourceFromRaw(raw[i]), kAllDetectedSources[i]);
    }
    EXPECT_EQ(detectedSourceFromRaw("epidemic sound"), std::nullopt);
    EXPECT_EQ(detectedSourceFromRaw("youtube4K"), std::nullopt);
}

TEST(ProjectInfo, EqualityUsesAllFieldsHashUsesId) {
    const ProjectInfo a{QUuid::createUuid(), "Show", "/Work", "/Work/Show.prproj", 1700000000.0};
    ProjectInfo later = a;
    // A change of 0.5 is enough to make the two unequal, so the time counts with its fraction.
    later.lastModified += 0.5;
    ProjectInfo renamed = a;
    renamed.name = "Show 2";
    ProjectInfo otherId = a;
    otherId.id = QUuid::createUuid();

    EXPECT_EQ(a, ProjectInfo(a));
    EXPECT_NE(a, later);
    EXPECT_NE(a, renamed);
    EXPECT_NE(a, otherId);
    // These values are unequal yet must hash alike, since the id is the same; a set then has to
    // tell them apart by equality.
    EXPECT_EQ(qHash(a), qHash(later));
    EXPECT_EQ(std::hash<ProjectInfo>{}(a), std::hash<ProjectInfo>{}(renamed));

    // Same id, different fields: both kept as distinct members of a set.
    std::unordered_set<ProjectInfo> set{a, later, a};
    // Three values go in and two stay: the second a is a duplicate, while later shares its hash
    // but differs in lastModified. QSet goes through qHash and unordered_set through std::hash, so
    // both are tried.
    EXPECT_EQ(set.size(), 2u);
    QSet<ProjectInfo> qset{a, later, a};
    EXPECT_EQ(qset.size(), 2);
}
