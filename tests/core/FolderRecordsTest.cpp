/*
 * Checks that folder sync records, deploy settings and folder trees keep their JSON form, and that
 * sync states compare by kind and content. Values leave through toJson or saveDeployConfig, return
 * through folderSyncFromJson or readDeployConfig, and are compared with what went in. The deploy
 * tests use real files under a TempHome, one of them with a write made to fail.
 */
#include "core/FolderSyncRecords.h"
#include "core/FolderTemplate.h"
#include "core/SharedConfigReader.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(FolderSync, EncodesWithoutAbsentDateAndRoundTripsAnyHashOrder) {
    FolderSync sync{newUuid(), "/w", "/p.prproj", "", true, std::nullopt, {"c", "a", "b"}};
    const OrderedJson json = toJson(sync);
    EXPECT_FALSE(json.contains("lastSyncDate"));
    EXPECT_EQ(json["id"], uuidToString(sync.id).toStdString());

    // Order carries no meaning for the hashes: c, a, b written and b, c, a read back must still
    // give an equal record.
    Json reordered = Json::parse(json.dump());
    reordered["syncedFileHashes"] = {"b", "c", "a"};
    EXPECT_EQ(folderSyncFromJson(reordered), sync);

    // Dates are written less 978307200, so 978307203 in memory becomes 3.0 in the JSON.
    sync.lastSyncDate = 978307200.0 + 3.0;
    EXPECT_EQ(toJson(sync)["lastSyncDate"], 3.0);
}

TEST(FolderSyncStatus, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(FolderSyncStatus::idle(), FolderSyncStatus::idle());
    EXPECT_NE(FolderSyncStatus::syncing(0.5, "a.mov"), FolderSyncStatus::syncing(0.5, "b.mov"));
    EXPECT_EQ(FolderSyncStatus::syncing(0.5, "a.mov"), FolderSyncStatus::syncing(0.5, "a.mov"));
    // A zero count must not make a finished sync equal to an idle one.
    EXPECT_NE(FolderSyncStatus::completed(0), FolderSyncStatus::idle());
    EXPECT_NE(FolderSyncStatus::completed(1), FolderSyncStatus::completed(2));
    EXPECT_EQ(FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable),
              FolderSyncStatus::error(FolderSyncStatus::Failure::folderUnreadable));
    EXPECT_NE(FolderSyncStatus::importing(0.5, 2), FolderSyncStatus::importing(0.5, 3));
    EXPECT_NE(FolderSyncStatus::importingInto(0.9, "A", 2), FolderSyncStatus::importingInto(0.9, "B", 2));
    EXPECT_NE(FolderSyncStatus::importing(0.5, 2), FolderSyncStatus::syncing(0.5, ""));
}

TEST(DeployConfig, WritesCompactFileWithOnlyThePresentKeys) {
    test::TempHome home;
    SharedConfigReader::saveDeployConfig(DeployConfig{FolderStructurePreset::flat, std::nullopt});
    const QString folder = Paths::applicationSupport();
    // Comparing the whole text also proves that an absent template leaves no null key behind.
    EXPECT_EQ(test::readFile(folder + "/deploy_config.json"), R"({"folderStructurePreset":"flat"})");

    CustomFolderTemplate folderTemplate;
    folderTemplate.sourcePath = "/ex";
    folderTemplate.folderTree = FolderNode{newUuid(), "Example", "", {}};
    folderTemplate.mapping.musicPath = "Audio/Music";
    folderTemplate.createdAt = 978307200.0 + 1;
    folderTemplate.lastUpdatedAt = 978307200.0 + 2;
    const DeployConfig custom{FolderStructurePreset::custom, folderTemplate};
    const QString nested = home.path() + "/not/yet/there";
    SharedConfigReader::saveDeployConfig(custom, nested);
    const Json json = parseJson(test::readFile(nested + "/deploy_config.json"));
    // Only musicPath was set, so an unset path written as null or as an empty string would break
    // this match.
    EXPECT_EQ(json["customFolderTemplate"]["mapping"], Json::parse(R"({"musicPath":"Audio/Music"})"));
    EXPECT_EQ(json["customFolderTemplate"]["createdAt"], 1.0);
    EXPECT_EQ(SharedConfigReader::readDeployConfig(nested), custom);
}

TEST(DeployConfig, FailedWriteKeepsThePreviousFile) {
    test::TempHome home;
    const QString folder = home.path() + "/deploy";
    SharedConfigReader::saveDeployConfig(DeployConfig{FolderStructurePreset::flat, std::nullopt}, folder);
    // Five bytes is less than the text to be written, so the write breaks off partway. The setting
    // outlasts the call, hence the reset to -1 below; the check in between is an EXPECT so that a
    // failure there still reaches the reset.
    AtomicFile::setFailAfterBytesForTesting(5);
    EXPECT_FALSE(SharedConfigReader::writeConfig(R"({"folderStructurePreset":"custom"})", folder));
    AtomicFile::setFailAfterBytesForTesting(-1);
    EXPECT_EQ(SharedConfigReader::readDeployConfig(folder)->folderStructurePreset, FolderStructurePreset::flat);
}

TEST(FolderNode, ChildrenAreRequiredEvenForLeaves) {
    EXPECT_FALSE(folderNodeFromJson(Json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"A","relativePath":"A"})")));
    // An empty list marks a leaf; the same node without the key is refused above.
    EXPECT_TRUE(folderNodeFromJson(
        Json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"A","relativePath":"A","children":[]})")));
    EXPECT_FALSE(deployConfigFromJson(Json::parse(R"({"folderStructurePreset":"tree"})")));
    EXPECT_FALSE(deployConfigFromJson(Json::parse(R"({})")));
}
