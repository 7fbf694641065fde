/*
 * Checks the plain records of a card offload: file categories and ignored names, the enums' stored
 * texts, and the JSON forms of source files, scans and shoot days. Most record tests start from
 * one valid JSON object, change a single thing and read it back, so a refusal can be traced to
 * that change. Equality of source files looks at the id alone, which is why whole records are
 * compared through their JSON instead. The display name test needs its language and time zone set
 * before it asks for a name.
 */
#include "cardkeep/CardkeepEnums.h"
#include "cardkeep/CardkeepExtensions.h"
#include "cardkeep/CardkeepOffloadJson.h"
#include "cardkeep/CardkeepPlanRecords.h"
#include "cardkeep/CardkeepScanRecords.h"

#include "CardkeepFixture.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

Json sourceFileJson() {
    // Every field is present, so each test can remove or spoil one of them. The dates are in the
    // exact form the writer produces, without fractions and ending in Z; otherwise the round trip
    // below could not compare equal.
    return Json::parse(R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "relativePath": "/media/card/C0001.MP4",
        "fileName": "C0001.MP4", "fileExtension": "MP4", "category": "video", "fileSize": 1048576,
        "creationDate": "2024-03-05T14:30:00Z", "modificationDate": "2024-03-05T14:31:10Z"})");
}

}  // namespace

TEST(CardkeepExtensions, CategoriesAndIgnoredFiles) {
    // Letter case does not matter here: "Mov" counts as video just as "MP4" does. An empty
    // extension is no error and falls under other, like an unknown one.
    const std::pair<const char*, CardkeepFileCategory> categories[] = {
        {"MP4", CardkeepFileCategory::video}, {"Mov", CardkeepFileCategory::video}, {"DNG", CardkeepFileCategory::video},
        {"CR3", CardkeepFileCategory::photo}, {"RF64", CardkeepFileCategory::audio}, {"", CardkeepFileCategory::other},
        {"txt", CardkeepFileCategory::other}};
    for (const auto& [extension, category] : categories)
        EXPECT_EQ(CardkeepExtensions::category(extension), category) << extension;

    // Fixed names are matched with their case, so "Thumbs.db" is ignored and "thumbs.db" is kept,
    // while the extension in "A001.thm" matches in lower case too.
    const std::pair<const char*, bool> ignored[] = {{".DS_Store", true},     {"thumbs.db", false},     {"C0001M01.XML", true},
                                                    {"._C0001.MP4", true},   {"journal.dat", true},    {"Status.bin.bak", true},
                                                    {"CLIP0001.MP4", false}, {"Thumbs.db", true},      {"A001.thm", true}};
    for (const auto& [name, expected] : ignored) {
        const QString fileName = name;
        const qsizetype dot = fileName.lastIndexOf('.');
        // The extension is what follows the last dot: "Status.bin.bak" gives "bak" and ".DS_Store"
        // gives "DS_Store". A name without a dot would pass an empty one.
        EXPECT_EQ(CardkeepExtensions::shouldIgnore(fileName, dot < 0 ? QString() : fileName.mid(dot + 1)), expected) << name;
    }
}

TEST(CardkeepEnums, StepsAndRawTexts) {
    // Steps are numbered from -1 to 8, which makes the ten counted below; the numbers just
    // outside, -2 and 9, give no step.
    EXPECT_EQ(cardkeepStepFromInt(-1), CardkeepStep::dashboard);
    EXPECT_EQ(cardkeepStepFromInt(8), CardkeepStep::report);
    EXPECT_EQ(cardkeepStepFromInt(9), std::nullopt);
    EXPECT_EQ(cardkeepStepFromInt(-2), std::nullopt);
    EXPECT_EQ(allCardkeepSteps().size(), 10);
    EXPECT_EQ(allCardkeepSteps().first(), CardkeepStep::dashboard);

    // Stored brand texts keep their capitals, and other spellings are refused.
    EXPECT_EQ(rawValue(CardkeepCameraBrand::red), "RED");
    EXPECT_EQ(rawValue(CardkeepCameraBrand::gopro), "GoPro");
    EXPECT_EQ(cardkeepCameraBrandFromRaw("ARRI"), CardkeepCameraBrand::arri);
    EXPECT_EQ(cardkeepCameraBrandFromRaw("Arri"), std::nullopt);
    // Runs over the whole list, so a brand whose text is written one way and read another fails
    // here.
    for (const auto brand : allCardkeepCameraBrands()) EXPECT_EQ(cardkeepCameraBrandFromRaw(rawValue(brand)), brand);
}

TEST(CardkeepRecords, SourceFileJsonIsStrict) {
    const auto full = sourceFileFromOffloadJson(sourceFileJson());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->fileSize, 1048576);
    EXPECT_EQ(toOffloadJson(*full), sourceFileJson());  // round trip, sorted keys, ISO dates

    // A missing date is allowed and stays missing on writing; the key is left out rather than
    // written as null.
    Json noDate = sourceFileJson();
    noDate.erase("creationDate");
    const auto undated = sourceFileFromOffloadJson(noDate);
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->creationDate);
    EXPECT_FALSE(toOffloadJson(*undated).contains("creationDate"));

    // A null value here means that the key is removed, not that null is stored. The dates fail for
    // a fraction, for an offset other than Z, and for a day the calendar lacks, 30 February.
    const std::pair<const char*, Json> broken[] = {
        {"fileSize", nullptr}, {"category", "VIDEO"}, {"creationDate", "2024-03-05T14:30:00.5Z"},
        {"creationDate", "2024-03-05T14:30:00+01:00"}, {"creationDate", "2024-02-30T10:00:00Z"}, {"fileSize", "12"},
        {"id", "not-a-uuid"}};
    for (const auto& [key, value] : broken) {
        Json json = sourceFileJson();
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
        // One bad field refuses the whole record. A malformed creationDate is not treated like an
        // absent one, which would read as undated.
        EXPECT_FALSE(sourceFileFromOffloadJson(json)) << key << " " << value.dump();
    }
}

TEST(CardkeepRecords, DatesDropFractionsOnWriting) {
    // The fraction is cut, not rounded: 0.75 rounded up would give 14:30:01.
    EXPECT_EQ(isoDateText(1709649000.75), "2024-03-05T14:30:00Z");
    EXPECT_EQ(isoDateFromJson("2024-03-05T14:30:00Z"), 1709649000.0);
}

TEST(CardkeepRecords, SourceFilesAreEqualByIdOnly) {
    CardkeepSourceFile a = *sourceFileFromOffloadJson(sourceFileJson());
    CardkeepSourceFile b = a;
    b.fileSize = 1;
    b.fileName = "other";
    // Size and name differ and the two still compare equal, so this comparison cannot show that a
    // record's content is unchanged.
    EXPECT_EQ(a, b);
    b.id = newUuid();
    EXPECT_NE(a, b);
}

TEST(CardkeepRecords, ScanResultRoundTripAndDerivedLists) {
    CardkeepScanResult scan;
    scan.volumeName = "A001";
    scan.volumePath = "/media/user/A001";
    for (const auto category : {CardkeepFileCategory::video, CardkeepFileCategory::other, CardkeepFileCategory::video}) {
        CardkeepSourceFile f = *sourceFileFromOffloadJson(sourceFileJson());
        // Without a fresh id the three copies would be equal to one another, and the id checks on
        // the video list could not tell the first file from the third.
        f.id = newUuid();
        f.category = category;
        scan.files.append(f);
    }
    scan.totalSize = 3 * 1048576;
    scan.scanDate = 1709649000;
    scan.detectedBrand = CardkeepCameraBrand::gopro;
    // Midnight UTC of the day that holds the scan date: 1709649000 is 14:30 on that day, 52200
    // seconds later.
    scan.uniqueCalendarDays = {1709596800};
    scan.earliestDate = 1709649000;

    const QList<CardkeepSourceFile> video = scan.videoFiles();
    ASSERT_EQ(video.size(), 2);
    // The filtered list keeps the scan's order: files 0 and 2 are the videos, with the other file
    // between them skipped.
    EXPECT_EQ(video[0].id, scan.files[0].id);
    EXPECT_EQ(video[1].id, scan.files[2].id);
    EXPECT_TRUE(scan.photoFiles().isEmpty());

    const Json json = toOffloadJson(scan);
    EXPECT_EQ(json["detectedBrand"], "GoPro");
    // latestDate was never set above, so its key must be absent.
    EXPECT_FALSE(json.contains("latestDate"));
    const auto back = scanResultFromOffloadJson(json);
    ASSERT_TRUE(back);
    // Compared as JSON because file equality would pass on matching ids alone.
    EXPECT_EQ(toOffloadJson(*back), json);

    Json badBrand = json;
    // The same brand in the wrong case makes the whole scan unreadable instead of falling back to
    // an unknown brand.
    badBrand["detectedBrand"] = "gopro";
    EXPECT_FALSE(scanResultFromOffloadJson(badBrand));
}

TEST(CardkeepRecords, ShootDayDisplayNames) {
    test::useEnglishStrings();
    // Must stand before the localTime calls: the zone decides both which second they give and
    // which day the name shows.
    const test::ScopedTimeZone zone("Europe/Amsterdam");
    // An empty custom name counts as none, and without a date the day number is shown whatever the
    // flag.
    const CardkeepShootDay undated{newUuid(), 3, std::nullopt, QString()};
    EXPECT_EQ(undated.displayName(false), "Day 3");
    EXPECT_EQ(undated.displayName(true), "Day 3");

    // 5 March 00:30 in Amsterdam is still 4 March in UTC: the local date counts.
    const CardkeepShootDay dated{newUuid(), 2, test::localTime(2024, 3, 5, 0, 30), std::nullopt};
    // The flag puts the day number in front of a dated name; the date itself is written day,
    // month, year.
    EXPECT_EQ(dated.displayName(false), "05032024");
    EXPECT_EQ(dated.displayName(true), "Day 2_05032024");

    // Only an empty name is passed over. Spaces are a name, kept untrimmed, and win over the date.
    const CardkeepShootDay spaces{newUuid(), 1, test::localTime(2024, 3, 5), QString("  ")};
    EXPECT_EQ(spaces.displayName(true), "  ");

    EXPECT_EQ(displayName(CardkeepDateSource::materialDate), "Material date");
}

TEST(CardkeepRecords, ShootDayOffloadFormKeepsTheSettingsFormApart) {
    const CardkeepShootDay day{newUuid(), 2, 1709649000.0, QString("Beach")};
    const Json json = toOffloadJson(day);
    EXPECT_EQ(json["date"], "2024-03-05T14:30:00Z");
    EXPECT_EQ(shootDayFromOffloadJson(json), day);
    EXPECT_TRUE(toJson(day)["date"].is_number());  // the settings file keeps numeric dates

    Json numeric = json;
    // A numeric date belongs to the settings form; the offload reader refuses it rather than guess
    // its meaning.
    numeric["date"] = 731342000.0;
    EXPECT_FALSE(shootDayFromOffloadJson(numeric));
}

TEST(CardkeepRecords, TotalFileCountCountsEveryLevel) {
    CardkeepTargetFolder root{newUuid(), "A", "A", 2, 0, {}};
    root.children.append(CardkeepTargetFolder{newUuid(), "A/B", "B", 3, 0, {}});
    root.children.append(CardkeepTargetFolder{newUuid(), "A/C", "C", 0, 0, {}});
    root.children[1].children.append(CardkeepTargetFolder{newUuid(), "A/C/D", "D", 4, 0, {}});
    // 2 + 3 + 0 + 4: the folder C holds no files itself, yet the 4 in D below it still count.
    EXPECT_EQ(root.totalFileCount(), 9);
}
