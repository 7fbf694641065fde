/*
 * Checks the route that creates a folder template under a target path sent as JSON. The fixture
 * adds a temporary home and a settings source to the running server, so a test can switch the
 * preset between requests. Results are checked both in the answer and on disk.
 */
#include "JobServerFixture.h"

#include "core/ConfigManager.h"
#include "core/ConfigManagerSettingsSource.h"
#include "projects/TemplateDeployer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace kestrune::test {
namespace {

std::string deployRequest(const QString& target) {
    return post("/deploy-template", nlohmann::json{{"targetPath", target.toStdString()}}.dump());
}

int standardFolderCount() {
    int count = 0;
    // Each top-level folder counts itself plus its direct children, so one with three children
    // adds 4.
    for (const auto& entry : TemplateDeployer::standardTemplate()) count += 1 + int(entry.children.size());
    return count;
}

class DeployRouteTest : public JobServerFixture {
protected:
    void SetUp() override {
        // The base SetUp() creates the server, so it has to run before the settings source can be
        // attached.
        JobServerFixture::SetUp();
        store = std::make_unique<ConfigManager>(home.dataHome());
        settings = std::make_unique<ConfigManagerSettingsSource>(*store, Config::defaultValue());
        server->setSettingsSource(settings.get());
    }
    void setPreset(FolderStructurePreset preset) {
        settings->update([preset](Config& c) { c.folderStructurePreset = preset; });
    }

    // Declaration order matters: the store lives in this home and the settings refer to the store,
    // so they are destroyed in reverse. The server, which is given a plain pointer to the
    // settings, is already gone after TearDown().
    TempHome home;
    std::unique_ptr<ConfigManager> store;
    std::unique_ptr<ConfigManagerSettingsSource> settings;
};

TEST_F(DeployRouteTest, DeploysTheConfiguredTemplateAndCountsOnlyNewFolders) {
    const QString target = home.path() + "/Film";
    QDir().mkpath(target);
    RawResponse response = send(deployRequest(target));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"status":"ok","created":)" + std::to_string(standardFolderCount()) + "}");
    EXPECT_TRUE(QFileInfo(target + "/" + TemplateDeployer::standardTemplate().first().name).isDir());

    // Every folder exists by now, so a repeated deployment succeeds and reports 0.
    EXPECT_EQ(send(deployRequest(target)).body, R"({"status":"ok","created":0})");

    setPreset(FolderStructurePreset::flat);
    const QString flatTarget = home.path() + "/Flat";
    QDir().mkpath(flatTarget);
    EXPECT_EQ(send(deployRequest(flatTarget)).body, R"({"status":"ok","created":0})");
    // A count of 0 could also mean that the folders already existed; the empty directory shows
    // that the flat preset creates none.
    EXPECT_TRUE(QDir(flatTarget).isEmpty());
}

TEST_F(DeployRouteTest, MissingTargetIsAServerErrorWithTheDeployerMessage) {
    const RawResponse response = send(deployRequest(home.path() + "/does-not-exist"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, R"({"status":"error","message":"Target directory is not valid or does not exist"})");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/does-not-exist"));
}

TEST_F(DeployRouteTest, RelativeTargetIsTakenFromTheCurrentFolder) {
    QDir().mkpath(home.path() + "/Relative");
    const QString previous = QDir::currentPath();
    // The server runs in this process and shares its current folder, so the change must come
    // before the request. It is undone right after the answer, because later tests would otherwise
    // inherit it.
    QDir::setCurrent(home.path());
    const RawResponse response = send(deployRequest(QStringLiteral("Relative")));
    QDir::setCurrent(previous);
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(QDir(home.path() + "/Relative").isEmpty());
}

}  // namespace
}  // namespace kestrune::test
