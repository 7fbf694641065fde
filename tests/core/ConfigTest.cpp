/*
 * Pins down how settings are read from and written to JSON: what may be missing, what makes the
 * whole decode fail, the order of the keys, and that a record comes back equal. Text goes in
 * through decodeConfig, which gives a value or an error, and comes out through encodeConfig.
 * Folder syncs have a quicker way in both directions, and tests hold each to the result of the
 * general one. Text that should decode goes through the decode() helper; text that should fail
 * goes to decodeConfig directly. The default value is one object shared by the process, so tests
 * change copies of it.
 */
#include "core/Config.h"
#include "core/SyncedFileKeys.h"

#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrune;

namespace {

// For text that should decode. A failure is recorded with the text and its error, and an empty
// Config is returned, so the caller's checks still run and the remaining cases are still tried.
Config decode(const char* text) {
    auto result = decodeConfig(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : qPrintable(result.error()));
    return result.ok() ? result.value() : Config{};
}

// Holds three things the check below looks for: an id in lower case that is written back in upper
// case, the key "a" twice, which ends up once in the set, and no lastSyncDate.
const char* kSync =
    R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/w","projectPath":"/p.prproj",)"
    R"("premiereBinRoot":"","isEnabled":true,"syncedFileHashes":["a","b","a"]})";

// The inner node spells out its empty "children": a node without that key fails the decode, at
// whatever depth the cases below put it.
const char* kNode = R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"Example","relativePath":"",)"
                    R"("children":[{"id":"7F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"A","relativePath":"A","children":[]}]})";

// Pastes `node` in as raw text without looking at it, so the failing cases can pass a broken node
// through the same wrapper.
std::string withTemplate(const std::string& node) {
    return R"({"customFolderTemplate":{"sourcePath":"/ex","folderTree":)" + node +
           R"(,"mapping":{"musicPath":"Audio/Music"},"createdAt":10,"lastUpdatedAt":20}})";
}

}  // namespace

TEST(Config, DecodesToleratingMissingAndNullKeys) {
    struct Case {
        // Gets the decoded record. An ASSERT inside returns from this function alone, so the loop
        // goes on with the next case.
        std::string json;
        std::function<void(const Config&)> check;
    };
    const Case cases[] = {
        {"{}",
         [](const Config& c) {
             // The language list falls back to nl, en, yet appLanguage is "en" and not "nl": it
             // takes the first entry of a list given in the text, not of the fallback list.
             EXPECT_EQ(c.appLanguage, "en");
             EXPECT_EQ(c.language, QStringList({"nl", "en"}));
             EXPECT_EQ(c.recentProjectsCacheSize, 50);
             EXPECT_EQ(c.network.premiereBridgeUrl, "http://127.0.0.1:17890");
             EXPECT_EQ(c.stockWebsites.size(), 84);
             EXPECT_EQ(c.cloudStorageWebsites.size(), 4);
             EXPECT_EQ(c.selectedNLEs, QStringList({"premiere", "resolve"}));
             EXPECT_EQ(c.mlxModelName, "TinyLlama/TinyLlama-1.1B-Chat-v1.0");
             EXPECT_EQ(c.musicClassification, MusicMode::mood);
             EXPECT_EQ(c.folderStructurePreset, FolderStructurePreset::standard);
             EXPECT_TRUE(uuidFromString(c.anonymousId));
             // Without an id in the text a decode makes a new one, so it differs from the one in
             // the shared default value.
             EXPECT_NE(c.anonymousId, Config::defaultValue().anonymousId);
         }},
        {R"({"language":["de","en"]})", [](const Config& c) { EXPECT_EQ(c.appLanguage, "de"); }},
        {R"({"language":[]})",
         [](const Config& c) {
             // An empty list has no first entry to take, so appLanguage falls back to "en", while
             // the list itself stays empty and does not turn into the default.
             EXPECT_EQ(c.appLanguage, "en");
             EXPECT_TRUE(c.language.isEmpty());
         }},
        {R"({"appLanguage":"fr"})",
         [](const Config& c) {
             EXPECT_EQ(c.appLanguage, "fr");
             // The link runs one way: appLanguage does not change the language list.
             EXPECT_EQ(c.language, QStringList({"nl", "en"}));
         }},
        {R"({"appLanguage":null,"language":["es"]})", [](const Config& c) { EXPECT_EQ(c.appLanguage, "es"); }},
        {R"({"showPopupAfterDownload":null,"startAtLogin":null})",
         [](const Config& c) {
             // A null at the top level counts as a missing key, so each field gets its own
             // default, here true for one and false for the other.
             EXPECT_TRUE(c.showPopupAfterDownload);
             EXPECT_FALSE(c.startAtLogin);
         }},
        {R"({"musicClassification":"genre"})",
         [](const Config& c) { EXPECT_EQ(c.musicClassification, MusicMode::genre); }},
        {R"({"stockWebsites":[],"cloudStorageWebsites":[]})",
         [](const Config& c) {
             // An empty array is a choice and is kept; the built-in sites stand in for a missing
             // key, not for an empty list.
             EXPECT_TRUE(c.stockWebsites.isEmpty());
             EXPECT_TRUE(c.cloudStorageWebsites.isEmpty());
         }},
        {R"({"recentProjectsCacheSize":50.0})", [](const Config& c) { EXPECT_EQ(c.recentProjectsCacheSize, 50); }},
        {R"({"anonymousId":""})", [](const Config& c) { EXPECT_EQ(c.anonymousId, ""); }},
        {R"({"selectedNLEs":["avid"]})", [](const Config& c) { EXPECT_EQ(c.selectedNLEs, QStringList{"avid"}); }},
        {R"({"folderStructurePreset":"custom","unknownKey":{"x":1}})",
         [](const Config& c) { EXPECT_EQ(c.folderStructurePreset, FolderStructurePreset::custom); }},
        {R"({"termsAcceptedDate":0,"termsAcceptedVersion":"2"})",
         [](const Config& c) {
             // Dates in the JSON count seconds from a reference date, and in memory they are
             // shifted by 978307200: 0 in the text becomes 978307200.0.
             EXPECT_EQ(c.termsAcceptedDate, std::optional<TimeStamp>(978307200.0));
             EXPECT_EQ(c.termsAcceptedVersion, std::optional<QString>("2"));
         }},
        {R"({"mappings":{"/p.prproj":{}}})",
         [](const Config& c) {
             ASSERT_TRUE(c.mappings.contains("/p.prproj"));
             EXPECT_EQ(c.mappings["/p.prproj"], ProjectMapping{});
         }},
        {std::string(R"({"folderSyncs":[)") + kSync + "]}",
         [](const Config& c) {
             ASSERT_EQ(c.folderSyncs.size(), 1);
             const FolderSync& s = c.folderSyncs.first();
             EXPECT_EQ(uuidToString(s.id), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
             EXPECT_EQ(s.syncedFileHashes, QSet<QString>({"a", "b"}));
             EXPECT_FALSE(s.lastSyncDate);
         }},
        {R"({"folderSyncs":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/w","projectPath":"/p",)"
         R"("premiereBinRoot":"B","isEnabled":false,"lastSyncDate":null,"syncedFileHashes":[]}]})",
         [](const Config& c) {
             ASSERT_EQ(c.folderSyncs.size(), 1);
             // A null date reads as no date. The empty key array next to it is needed all the
             // same: a sync without that array fails the decode.
             EXPECT_FALSE(c.folderSyncs.first().lastSyncDate);
             EXPECT_TRUE(c.folderSyncs.first().syncedFileHashes.isEmpty());
         }},
        {R"({"loadFolderPresets":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/f",)"
         R"("displayName":"F","createdAt":1.5}]})",
         [](const Config& c) {
             ASSERT_EQ(c.loadFolderPresets.size(), 1);
             EXPECT_EQ(c.loadFolderPresets.first().createdAt, fromReferenceDate(1.5));
             EXPECT_FALSE(c.loadFolderPresets.first().premiereBinPath);
         }},
        {R"({"cardkeepConfigs":{"card":{"projectName":"P","shootDays":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff",)"
         R"("dayNumber":2.0}],"cameraAngles":[],"cameraModels":["FX3"],"useTimestampAssignment":true,)"
         R"("audioPersons":[],"hasWildtrack":false,"linkAudioToDayStructure":true,"photoCategories":[],"splitRawJpeg":false}}})",
         [](const Config& c) {
             ASSERT_TRUE(c.cardkeepConfigs.contains("card"));
             // The text has 2.0: a number with a zero fraction is accepted for an integer field,
             // as 50.0 is for recentProjectsCacheSize above.
             EXPECT_EQ(c.cardkeepConfigs["card"].shootDays.first().dayNumber, 2);
             EXPECT_FALSE(c.cardkeepConfigs["card"].location);
         }},
        {withTemplate(kNode),
         [](const Config& c) {
             ASSERT_TRUE(c.customFolderTemplate);
             EXPECT_EQ(c.customFolderTemplate->folderTree.children.size(), 1u);
             EXPECT_EQ(c.customFolderTemplate->mapping.musicPath, std::optional<QString>("Audio/Music"));
             EXPECT_FALSE(c.customFolderTemplate->mapping.analyzedAt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(decode(c.json.c_str()));
    }
}

TEST(Config, WholeDecodeFailsOnBadValues) {
    // One bad value fails the whole record, with no fallback to that field's default. The limits
    // lie close to what is accepted above: 50.0 is an integer but 2.5 is not, 1e300 does not fit
    // one, and "genre" is a mode but "Genre" is not. A null is fine at the top level but not for
    // the address inside "network".
    const std::string cases[] = {
        "[]",
        "\"config\"",
        R"({"showPopupAfterDownload":"yes"})",
        R"({"musicClassification":"Genre"})",
        R"({"folderStructurePreset":"nested"})",
        R"({"network":{}})",
        R"({"network":{"premiereBridgeUrl":null}})",
        R"({"recentProjectsCacheSize":2.5})",
        R"({"recentProjectsCacheSize":"50"})",
        R"({"recentProjectsCacheSize":1e300})",
        R"({"projectRoots":["/a",3]})",
        R"({"anonymousId":7})",
        R"({"mappings":{"/p":{"finderToPremiere":{"a":1}}}})",
        R"({"mappings":{"/p":{"discoveredStructure":{"discoveredPaths":{}}}}})",
        R"({"termsAcceptedDate":"2024-01-01"})",
        // a folder sync without its set of synced keys, or with a braced id
        R"({"folderSyncs":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/w","projectPath":"/p",)"
        R"("premiereBinRoot":"","isEnabled":true}]})",
        R"({"folderSyncs":[{"id":"{6f9619ff-8b86-d011-b42d-00cf4fc964ff}","folderPath":"/w","projectPath":"/p",)"
        R"("premiereBinRoot":"","isEnabled":true,"syncedFileHashes":[]}]})",
        R"({"folderSyncs":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/w","projectPath":"/p",)"
        R"("premiereBinRoot":"","isEnabled":true,"syncedFileHashes":["a",3]}]})",
        // a preset without createdAt
        R"({"loadFolderPresets":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/f","displayName":"F"}]})",
        R"({"cardkeepConfigs":{"card":{"projectName":"P"}}})",
        // a folder node without children, at the root and deeper down
        withTemplate(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"E","relativePath":""})"),
        withTemplate(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"E","relativePath":"","children":[)"
                     R"({"id":"7F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"A","relativePath":"A"}]})"),
        R"({"customFolderTemplate":{"sourcePath":"/ex"}})",
        "{\"language\":[\"nl\"]",
    };
    for (const auto& text : cases) EXPECT_FALSE(decodeConfig(QByteArray::fromStdString(text)).ok()) << text;
}

TEST(Config, EncodesAllKeysInOrderCompactly) {
    const Config config = Config::defaultValue();
    const QByteArray bytes = encodeConfig(config);
    // These two checks work on the raw bytes, so they need a default value whose own strings hold
    // no line break and no colon followed by a space.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    // OrderedJson keeps the keys as they stand in the text; a parser that sorts them would hide a
    // wrong order.
    const auto json = OrderedJson::parse(bytes.toStdString());
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // Optional fields without a value are absent here, not written as null. A new field that is
    // written by default changes this list and the count of 33, here and in the ConfigManager
    // test.
    const std::vector<std::string> expected = {
        "projectRoots", "musicClassification", "language", "appLanguage", "recentProjectsCacheSize", "mappings",
        "network", "stockWebsites", "blacklistedWebsites", "showPopupAfterDownload", "bringPremiereToFront",
        "autoOpenBridgePanel", "startAtLogin", "useMLXClassification", "mlxModelName", "useWebScraping",
        "useGenreMoodDetection", "useSfxSubfolders", "folderSyncs", "analyticsEnabled", "anonymousId",
        "filterServerProjectsToLocal", "autoAddActiveProjectRoot", "useClaudeClassification",
        "folderStructurePreset", "cloudStorageWebsites", "loadFolderPresets", "bringResolveToFront",
        "resolveAutoImport", "showPetalAnimation", "selectedNLEs", "cardkeepConfigs", "starredProjects"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys.size(), 33u);
    EXPECT_TRUE(json["recentProjectsCacheSize"].is_number_integer());

    Config full = config;
    full.customDownloadsFolder = "/dl";
    full.mlxModelPath = "/m";
    full.youtube4KDownloaderFolder = "/yt";
    full.termsAcceptedVersion = "1";
    full.termsAcceptedDate = 978307200.0 + 12.25;
    full.customFolderTemplate = CustomFolderTemplate{};
    const auto fullJson = OrderedJson::parse(encodeConfig(full).toStdString());
    // The 33 keys above plus the six optional fields just set.
    EXPECT_EQ(fullJson.size(), 39u);
    // In memory the date is 978307200 + 12.25; the shift is taken off again on writing.
    EXPECT_EQ(fullJson["termsAcceptedDate"], 12.25);
    // An optional key is written at its own place and not added at the end: index 9 belongs to
    // "showPopupAfterDownload" when customDownloadsFolder has no value.
    EXPECT_EQ(std::next(fullJson.begin(), 9).key(), "customDownloadsFolder");

    // The fast writer of folder syncs gives the same bytes as the document, odd keys included.
    full.folderSyncs = {FolderSync{newUuid(), "/w\"x", "/p", "Bin", true, 1.7e9, {"abc", "é", "q\"uote", "tab\t", "\x7f"}},
                        FolderSync{newUuid(), "/v", "/p", "", false, std::nullopt, {}}};
    // The keys are a set without an order of its own, so equal bytes also mean that both writers
    // put them out in the same order.
    EXPECT_EQ(encodeConfig(full).toStdString(), toJson(full).dump());
    EXPECT_EQ(decodeConfig(encodeConfig(full)).value(), full);
}

TEST(Config, RoundTripsEveryNestedRecord) {
    Config c = Config::defaultValue();
    c.musicClassification = MusicMode::genre;
    // A negative size must come back as it is; neither direction clamps it.
    c.recentProjectsCacheSize = -4;
    ProjectMapping mapping;
    mapping.finderToPremiere = {{"/p/Audio", "Audio"}};
    mapping.preferences = {{"k", "v"}};
    mapping.discoveredStructure = DiscoveredProjectStructure{{{"music", "Audio/Music"}}, "numbered", 1.7e9};
    // One mapping with its parts filled in and one empty, so both forms pass through the same map.
    c.mappings = {{"/p/p.prproj", mapping}, {"/q/q.drp", ProjectMapping{}}};
    FolderSync sync{newUuid(), "/w", "/p.prproj", "Bin/Sub", false, 1.7e9 + 0.5, {"h1", "h2", "h3"}};
    c.folderSyncs = {sync, FolderSync{newUuid(), "/w2", "/p", "", true, std::nullopt, {}}};
    // The two presets differ in their fourth field, an empty string in one and no value in the
    // other. The two must not turn into each other on the way.
    c.loadFolderPresets = {LoadFolderPreset{newUuid(), "/f", "F", "", 1.6e9},
                           LoadFolderPreset{newUuid(), "/g", "G", std::nullopt, 1.6e9}};
    CardkeepShootConfig shoot;
    shoot.projectName = "Wedding";
    shoot.shootDays = {CardkeepShootDay{newUuid(), 1, 1.7e9, "Ceremony"}, CardkeepShootDay{newUuid(), 2, {}, {}}};
    shoot.location = "Utrecht";
    shoot.cameraAngles = {"A", "B"};
    c.cardkeepConfigs = {{"SD1", shoot}};
    // Three levels deep with a sibling beside the nested branch, so the tree has to be written and
    // read recursively and keep the order of its children.
    FolderNode root{newUuid(), "Example", "", {FolderNode{newUuid(), "A", "A", {FolderNode{newUuid(), "B", "A/B", {}}}},
                                               FolderNode{newUuid(), "C", "C", {}}}};
    FolderTypeMapping typeMapping;
    typeMapping.musicPath = "A/B";
    typeMapping.analyzedAt = 1.65e9;
    c.customFolderTemplate = CustomFolderTemplate{"/ex", root, typeMapping, 1.6e9, 1.61e9};
    c.folderStructurePreset = FolderStructurePreset::custom;
    // The fraction has to survive the shift to the reference date, the number's text form and the
    // shift back.
    c.termsAcceptedDate = 1.7e9 + 0.123;
    c.starredProjects = {"/p"};

    auto back = decodeConfig(encodeConfig(c));
    ASSERT_TRUE(back.ok()) << qPrintable(back.error());
    // Compares whole records, so a field lost in either direction shows up here if its value above
    // differs from what a decode falls back to.
    EXPECT_EQ(back.value(), c);
}

TEST(Config, CustomStockWebsitesAreThoseOutsideTheBuiltInList) {
    const QStringList& builtIn = Config::builtInStockWebsites();
    EXPECT_EQ(builtIn.size(), 84);
    // The set has as many entries as the list, so no site is listed twice.
    EXPECT_EQ(QSet<QString>(builtIn.begin(), builtIn.end()).size(), 84);
    int sections = 0;
    for (const auto& site : builtIn) {
        EXPECT_EQ(site, site.toLower());
        EXPECT_FALSE(site.startsWith("www.") || site.contains("://") || site.contains(':')) << qPrintable(site);
        EXPECT_LE(site.count('/'), 1) << qPrintable(site);
        if (site.contains('/')) ++sections;
    }
    EXPECT_EQ(sections, 4);
    EXPECT_EQ(Config::builtInCloudStorageWebsites().size(), 4);

    Config c;
    c.stockWebsites = builtIn + QStringList{"mysite.com", "Artlist.io"};
    // The comparison is exact: "Artlist.io" counts as custom although "artlist.io" is built in, as
    // the next check shows. The result keeps the order of the list and is not sorted.
    EXPECT_EQ(c.customStockWebsites(), QStringList({"mysite.com", "Artlist.io"}));
    c.stockWebsites = {"b.com", "artlist.io", "a.com"};
    EXPECT_EQ(c.customStockWebsites(), QStringList({"b.com", "a.com"}));
}

TEST(Config, DefaultValueIsComputedOncePerProcess) {
    EXPECT_EQ(&Config::defaultValue(), &Config::defaultValue());
    EXPECT_FALSE(Config::defaultValue().anonymousId.isEmpty());
    // The id is in upper case, the same form uuidToString gives.
    EXPECT_EQ(Config::defaultValue().anonymousId, Config::defaultValue().anonymousId.toUpper());
}

// Synced-file keys are read past the document when they are plain text; anything else goes the
// general way, with the same result.
TEST(Config, SyncedFileKeysReadTheSameOnBothWays) {
    // Pastes `keys` in as raw JSON, so a case controls spacing, escapes and mistakes inside the
    // array.
    auto sync = [](const std::string& id, const std::string& keys) {
        return R"({"id":")" + id + R"(","folderPath":"/w","projectPath":"/p.prproj","premiereBinRoot":"",)"
                                   R"("isEnabled":true,"syncedFileHashes":)" + keys + "}";
    };
    const std::string a = "6f9619ff-8b86-d011-b42d-00cf4fc964ff", b = "7f9619ff-8b86-d011-b42d-00cf4fc964ff";
    struct Case {
        std::string text;
        // Whether lift() takes the text. A false is no error: decodeConfig must then reach the
        // same keys the general way.
        bool lifted;
        QList<QSet<QString>> keys;
    };
    const QList<Case> cases = {
        {R"({"folderSyncs":[)" + sync(a, R"([ "k1" , "","k2","k1" ])") + "," + sync(b, "[]") + "]}", true,
         {{"k1", "", "k2"}, {}}},
        // a later "folderSyncs" replaces an earlier one; a key array elsewhere is no sync's
        {R"({"folderSyncs":[)" + sync(a, R"(["old"])") + R"(],"mappings":{"/p":{"syncedFileHashes":["x"]}},)"
                                                          R"("folderSyncs":[)" + sync(b, R"(["new"])") + "]}",
         true, {{"new"}}},
        {R"({"folderSyncs":[)" + sync(a, R"(["\u0061","b"])") + "]}", false, {{"a", "b"}}},
        {R"({"folderSyncs":[)" + sync(a, "[\"caf\xc3\xa9\"]") + "]}", false, {{QString::fromUtf8("caf\xc3\xa9")}}},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray::fromStdString(c.text);
        EXPECT_EQ(SyncedFileKeys::lift(text).has_value(), c.lifted) << c.text;
        const Config config = decode(text.constData());
        // ASSERT, because the loop below indexes the syncs by the positions in c.keys.
        ASSERT_EQ(config.folderSyncs.size(), c.keys.size()) << c.text;
        for (qsizetype i = 0; i < c.keys.size(); ++i) EXPECT_EQ(config.folderSyncs[i].syncedFileHashes, c.keys[i]) << c.text;
    }
    // Not a string, or not JSON: the whole record fails either way.
    for (const std::string bad : {R"({"folderSyncs":[)" + sync(a, R"(["a",3])") + "]}",
                                  R"({"folderSyncs":[)" + sync(a, R"(["a" "b"])") + "]}",
                                  R"({"folderSyncs":[)" + sync(a, R"(["a"])") + "]"})
        EXPECT_FALSE(decodeConfig(QByteArray::fromStdString(bad)).ok()) << bad;
}

// The keys read past the document share one block of text; each must still act as a string of its own.
TEST(Config, SyncedFileKeysActAsSeparateStrings) {
    const QByteArray text = R"({"folderSyncs":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","folderPath":"/w",)"
                            R"("projectPath":"/p.prproj","premiereBinRoot":"","isEnabled":true,)"
                            R"("syncedFileHashes":["alpha","","beta","gamma"]}]})";
    // Without this the test could pass on keys read the general way, which would say nothing about
    // the shared block.
    ASSERT_TRUE(SyncedFileKeys::lift(text));
    // Held in an optional so that the config can be destroyed below while a copy of one key lives
    // on.
    std::optional<Config> config = decode(text.constData());
    const QSet<QString>& keys = config->folderSyncs.first().syncedFileHashes;
    ASSERT_EQ(keys, (QSet<QString>{"alpha", "", "beta", "gamma"}));
    // Reads the unit just after the key's end. It has to be a zero and not the start of the next
    // key in the block, or code that takes the key as zero-terminated text would run on into its
    // neighbour.
    for (const QString& key : keys) EXPECT_EQ(key.utf16()[key.size()], u'\0') << key.toStdString();

    // A copy still sharing the key's text. Both growing it and writing into it must first give it
    // text of its own, or the set would change with it.
    QString changed = *keys.find("alpha");
    changed.append("-changed");
    changed[0] = u'A';
    EXPECT_EQ(changed, "Alpha-changed");
    EXPECT_EQ(keys, (QSet<QString>{"alpha", "", "beta", "gamma"}));

    // The last key left grows in place without touching freed text.
    QString survivor = *keys.find("beta");
    // Destroys the set along with the config. `keys` refers into it and must not be used from here
    // on.
    config.reset();
    // Growing by 200 characters needs more room than "beta" had, and prepend() then moves the
    // text, so both ways of changing it run after the set is gone.
    survivor.append(QString(200, u'x'));
    survivor.prepend("pre-");
    EXPECT_EQ(survivor, "pre-beta" + QString(200, u'x'));
}
