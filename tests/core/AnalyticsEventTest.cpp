/*
 * Checks how analytics events are built, written as JSON and read back. The factory tests reduce
 * an event's eventData to text with dataOf() and compare it with an expected literal passed
 * through canonical(). The other tests go the opposite way: an event is written with toJson(),
 * sometimes damaged on purpose, and handed to analyticsEventFromJson(). Files needed for size
 * checks live in a temporary home directory.
 */
#include "core/AnalyticsEvent.h"
#include "core/Config.h"
#include "support/TempHome.h"

#include "Version.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {
// eventData in a canonical text form that keeps integer and floating point apart.
std::string dataOf(const AnalyticsEvent& event) {
    // toJson() returns an OrderedJson; converting it to Json gives both sides of a comparison the
    // same key order. Text is compared because Json's == treats 2 and 2.0 as equal, while dump()
    // writes them differently.
    return Json(toJson(event)["eventData"]).dump();
}
std::string canonical(const char* json) {
    // Parsing and dumping again drops the line breaks and indentation inside the longer raw
    // literals.
    return Json::parse(json).dump();
}
}  // namespace

TEST(AnalyticsEvent, FreshIdTimeAndDefaultContext) {
    const TimeStamp before = now();
    const auto a = AnalyticsEvent::make("queue_item_retried");
    const auto b = AnalyticsEvent::make("queue_item_retried");
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    // Both bounds are inclusive, since two clock readings in quick succession may be equal.
    EXPECT_GE(a.timestamp, before);
    EXPECT_LE(a.timestamp, now());
    EXPECT_EQ(a.appVersion, QString(kAppVersion));
    EXPECT_FALSE(a.osVersion.isEmpty());
    EXPECT_FALSE(a.locale.isEmpty());
    EXPECT_TRUE(a.eventData.isEmpty());

    const auto given = AnalyticsEvent::make("app_launched", {}, QString("9.9"), QString("Debian 12"), QString("nl_NL"));
    EXPECT_EQ(given.appVersion, "9.9");
    EXPECT_EQ(given.osVersion, "Debian 12");
    EXPECT_EQ(given.locale, "nl_NL");
}

TEST(AnalyticsEvent, CatalogueTypesKeysAndKinds) {
    Config config;
    config.selectedNLEs = {"premiere", "resolve"};
    config.folderStructurePreset = FolderStructurePreset::flat;
    config.useGenreMoodDetection = true;
    config.useSfxSubfolders = false;
    config.startAtLogin = true;

    struct Case {
        AnalyticsEvent event;
        const char* type;
        const char* data;
    };
    // A session of 59 gives 0 minutes and one of 61 gives 1, so seconds are cut, not rounded. An
    // import keeps just the host of its source URL, which leaves path and query out of the event;
    // text without a host becomes "unknown". A file that does not exist counts as 0 MB, and the
    // extension keeps its case and starts after the last dot: take.final.MOV gives MOV.
    const Case cases[] = {
        {AnalyticsEvent::appLaunched(), "app_launched", "{}"},
        {AnalyticsEvent::settingsSnapshot(config), "settings_snapshot",
         R"({"selected_nles":"premiere,resolve","folder_preset":"flat","music_classify":true,
             "sfx_subfolders":false,"auto_start":true})"},
        {AnalyticsEvent::sessionSummary(59, 1, 2, 3), "session_summary",
         R"({"duration_minutes":0,"downloads_count":1,"imports_count":2,"errors_count":3})"},
        {AnalyticsEvent::sessionSummary(61, 0, 0, 0), "session_summary",
         R"({"duration_minutes":1,"downloads_count":0,"imports_count":0,"errors_count":0})"},
        {AnalyticsEvent::featureToggled("web_scraping", false), "feature_toggled",
         R"({"feature_name":"web_scraping","enabled":false})"},
        {AnalyticsEvent::errorOccurred("no_project", "file_processing"), "error_occurred",
         R"({"error_type":"no_project","context":"file_processing"})"},
        {AnalyticsEvent::fileSkipped(AssetType::sfx, "conflict_skip"), "file_skipped",
         R"({"asset_type":"SFX","reason":"conflict_skip"})"},
        {AnalyticsEvent::onboardingStep("nleChoice", 2), "onboarding_step", R"({"step":"nleChoice","step_index":2})"},
        {AnalyticsEvent::firstImportCompleted(std::nullopt), "first_import_completed", R"({"destination":"unknown"})"},
        {AnalyticsEvent::firstImportCompleted(QString("Client Film")), "first_import_completed",
         R"({"destination":"Client Film"})"},
        {AnalyticsEvent::appUpdated("0.9.1", "1.0.0"), "app_updated", R"({"from_version":"0.9.1","to_version":"1.0.0"})"},
        {AnalyticsEvent::downloadDetected("artlist.io"), "download_detected",
         R"({"source_website":"artlist.io","asset_type":"unknown","file_extension":""})"},
        {AnalyticsEvent::classificationCorrected(AssetType::music, AssetType::vo, std::nullopt),
         "classification_corrected", R"({"original_type":"Music","corrected_type":"VO","source":"Unknown"})"},
        {AnalyticsEvent::classificationCorrected(AssetType::unknown, AssetType::sfx, DetectedSource::freesound),
         "classification_corrected", R"({"original_type":"Unknown","corrected_type":"SFX","source":"Freesound"})"},
        {AnalyticsEvent::onboardingStarted(), "onboarding_started", "{}"},
        {AnalyticsEvent::wizardCompleted("nl", true, false, true, true), "wizard_completed",
         R"({"language_chosen":"nl","music_classify":true,"sfx_subfolders":false,"auto_start":true,
             "analytics_opt_in":true})"},
        {AnalyticsEvent::queueItemRetried(), "queue_item_retried", "{}"},
        {AnalyticsEvent::fileImported(AssetType::music, QString("https://www.epidemicsound.com/track/x?token=s3cr3t"),
                                      true, QString("Client Film")),
         "file_imported",
         R"({"asset_type":"Music","source_website":"www.epidemicsound.com","had_subfolder":true,
             "target_folder_type":"Client Film"})"},
        {AnalyticsEvent::fileImported(AssetType::graphic, std::nullopt, false, std::nullopt), "file_imported",
         R"({"asset_type":"Graphic","source_website":"unknown","had_subfolder":false,"target_folder_type":"unknown"})"},
        {AnalyticsEvent::fileImported(AssetType::graphic, QString("not a url/with/path"), false, std::nullopt),
         "file_imported",
         R"({"asset_type":"Graphic","source_website":"unknown","had_subfolder":false,"target_folder_type":"unknown"})"},
        {AnalyticsEvent::importFailed("/nowhere/take.final.MOV", std::nullopt, "disk full"), "import_failed",
         R"({"file_type":"MOV","file_size_mb":0,"destination":"unknown","error":"disk full"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.event.eventType, c.type);
        EXPECT_EQ(dataOf(c.event), canonical(c.data));
    }
}

TEST(AnalyticsEvent, ImportFailedSizeAndExtension) {
    test::TempHome home;
    // 3145727 bytes is one short of 3 * 1048576; whole megabytes are counted, so the result is 2.
    const QString file = test::writeFile(home.path() + "/clip.wav", QByteArray(3145727, 'x'));
    EXPECT_EQ(dataOf(AnalyticsEvent::importFailed(file, QString("P"), "e")),
              canonical(R"({"file_type":"wav","file_size_mb":2,"destination":"P","error":"e"})"));
    // A name whose only dot comes first has no extension. Its 1048576 bytes are exactly 1 MB, the
    // smallest size that does not give 0.
    const QString hidden = test::writeFile(home.path() + "/.hidden", QByteArray(1048576, 'x'));
    EXPECT_EQ(dataOf(AnalyticsEvent::importFailed(hidden, std::nullopt, "e")),
              canonical(R"({"file_type":"","file_size_mb":1,"destination":"unknown","error":"e"})"));
}

TEST(AnalyticsEvent, QueueFormRoundTripKeepsValueKinds) {
    // One value of each kind (bool, integer, text, floating point), so that a kind lost on the way
    // shows up below.
    auto event = AnalyticsEvent::make("onboarding_step",
                                      {{"enabled", true}, {"step_index", std::int64_t(3)},
                                       {"context", QString("file_processing")}, {"ratio", 2.5}});
    event.timestamp = 1714555800.75;  // 2024-05-01T09:30:00.75Z
    const OrderedJson json = toJson(event);

    // The keys go into a vector, not a set, so their order is part of the check.
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "eventType", "eventData", "appVersion", "osVersion", "locale",
                                              "timestamp"}));
    EXPECT_EQ(json["timestamp"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(json["id"], toStd(uuidToString(event.id)));

    // Going through text makes the reader work out each value's kind from the JSON alone.
    const auto back = analyticsEventFromJson(Json::parse(json.dump()));
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(back->id, event.id);
    // The .75 was dropped when the timestamp was written in whole seconds, so an event read back
    // can be slightly older than the one tracked.
    EXPECT_EQ(back->timestamp, 1714555800.0);
    EXPECT_TRUE(std::holds_alternative<bool>(back->eventData["enabled"]));
    EXPECT_EQ(std::get<std::int64_t>(back->eventData["step_index"]), 3);
    EXPECT_EQ(std::get<QString>(back->eventData["context"]), "file_processing");
    EXPECT_EQ(std::get<double>(back->eventData["ratio"]), 2.5);
}

TEST(AnalyticsEvent, ValueDecodingOrder) {
    struct Case {
        const char* json;
        std::size_t kind;  // index in AnyCodableValue
    };
    // Kinds are 0 bool, 1 integer, 2 floating point and 3 text. A number without a fraction
    // becomes an integer even when written as 3.0, but 1e300 does not fit in 64 bits and stays
    // floating point. Quoted values stay text.
    for (const Case& c : {Case{"true", 0}, Case{"3", 1}, Case{"3.0", 1}, Case{"-7", 1}, Case{"2.5", 2},
                          Case{"1e300", 2}, Case{"\"3\"", 3}, Case{"\"true\"", 3}}) {
        const auto value = anyCodableValueFromJson(Json::parse(c.json));
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(value->index(), c.kind) << c.json;
    }
    // Null, arrays and objects have no matching kind and give an error, not a default value.
    for (const char* bad : {"null", "[1]", "{\"a\":1}"}) {
        const auto value = anyCodableValueFromJson(Json::parse(bad));
        ASSERT_FALSE(value) << bad;
        EXPECT_EQ(value.error(), "Unsupported type");
    }
}

TEST(AnalyticsEvent, ReadingRefusesIncompleteEvents) {
    const Json good = Json::parse(toJson(AnalyticsEvent::featureToggled("show_popup", true)).dump());
    // The untouched event must be accepted first; otherwise the refusals below could have another
    // cause than the change each one makes.
    ASSERT_TRUE(analyticsEventFromJson(good));

    for (const char* key : {"id", "eventType", "eventData", "appVersion", "osVersion", "locale", "timestamp"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_FALSE(analyticsEventFromJson(missing)) << key;
    }
    // One bad value inside eventData makes the whole event unreadable; the value is not skipped.
    Json nullData = good;
    nullData["eventData"]["enabled"] = nullptr;
    const auto refused = analyticsEventFromJson(nullData);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains("Unsupported type"));

    // Refused in turn: fractional seconds, a space in place of T with no zone, a missing zone, and
    // text that is no time.
    for (const char* stamp : {"2024-05-01T09:30:00.5Z", "2024-05-01 09:30:00", "2024-05-01T09:30:00", "yesterday"}) {
        Json badTime = good;
        badTime["timestamp"] = stamp;
        EXPECT_FALSE(analyticsEventFromJson(badTime)) << stamp;
    }
    // An offset other than Z is accepted and converted: 11:30 at +02:00 is 09:30 UTC, the same
    // 1714555800 as in the round-trip test.
    Json offset = good;
    offset["timestamp"] = "2024-05-01T11:30:00+02:00";
    const auto shifted = analyticsEventFromJson(offset);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->timestamp, 1714555800.0);
}
