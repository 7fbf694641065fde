#include "core/ConfigManager.h"
#include "platform/AtomicFile.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

using namespace kestrune;

namespace {

QStringList asideFiles(const QString& folder) {
    return QDir(folder).entryList({"config.json.unreadable-*"}, QDir::Files);
}

}  // namespace

TEST(ConfigManager, MissingFileLoadsNothingAndCreatesNothing) {
    test::TempHome home;
    ConfigManager manager(home.dataHome());
    EXPECT_EQ(manager.configURL(), home.appSupport() + "/config.json");
    EXPECT_TRUE(QFileInfo(home.appSupport()).isDir());
    EXPECT_FALSE(manager.load());
    EXPECT_FALSE(QFileInfo::exists(manager.configURL()));
}

TEST(ConfigManager, SavesAndLoadsTheWholeRecord) {
    test::TempHome home;
    ConfigManager manager(home.dataHome());
    Config config = Config::defaultValue();
    config.projectRoots = {"/work"};
    config.appLanguage = "de";
    config.folderSyncs = {FolderSync{newUuid(), "/w", "/p.prproj", "", true, 1.7e9, {"k"}}};
    manager.save(config);
    EXPECT_EQ(ConfigManager(home.dataHome()).load(), config);
}

TEST(ConfigManager, UnknownKeysAreDroppedAtTheNextSave) {
    test::TempHome home;
    ConfigManager manager(home.dataHome());
    test::writeFile(manager.configURL(), R"({"startAtLogin":true,"futureSetting":[1,2]})");
    auto loaded = manager.load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->startAtLogin);
    manager.save(*loaded);
    const Json json = parseJson(test::readFile(manager.configURL()));
    EXPECT_FALSE(json.contains("futureSetting"));
    EXPECT_EQ(json["startAtLogin"], true);
    EXPECT_EQ(json.size(), 33u);
    EXPECT_TRUE(asideFiles(manager.folder()).isEmpty());
}

TEST(ConfigManager, UndecodableFileIsKeptAsideBeforeTheNextSave) {
    struct Case {
        const char* name;
        QByteArray content;
        bool loadFirst;
    };
    const Case cases[] = {
        {"broken JSON", R"({"projectRoots":["/work")", true},
        {"wrong type", R"({"projectRoots":["/work"],"showPopupAfterDownload":"yes"})", true},
        {"bad nested record", R"({"network":{}})", true},
        {"not an object", "[1,2]", true},
        {"saved without a load", R"({"musicClassification":"jazz"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        ConfigManager manager(home.dataHome());
        test::writeFile(manager.configURL(), c.content);
        if (c.loadFirst) EXPECT_FALSE(manager.load());
        manager.save(Config::defaultValue());

        const QStringList aside = asideFiles(manager.folder());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(manager.folder() + "/" + aside.first()), c.content);
        EXPECT_EQ(manager.load(), Config::defaultValue());

        // Only the unreadable file is kept; later saves replace the good one.
        manager.save(Config::defaultValue());
        EXPECT_EQ(asideFiles(manager.folder()).size(), 1);
    }
}

TEST(ConfigManager, FailedWriteLeavesTheOldFileWhole) {
    test::TempHome home;
    ConfigManager manager(home.dataHome());
    Config config = Config::defaultValue();
    config.appLanguage = "nl";
    manager.save(config);
    config.appLanguage = "fr";
    AtomicFile::setFailAfterBytesForTesting(10);
    manager.save(config);
    AtomicFile::setFailAfterBytesForTesting(-1);
    EXPECT_EQ(manager.load()->appLanguage, "nl");
}

TEST(ConfigManager, MovesTheOldProductFolderOnce) {
    {
        SCOPED_TRACE("old folder only");
        test::TempHome home;
        test::writeFile(home.dataHome() + "/Pellucar/config.json", R"({"appLanguage":"es"})");
        test::writeFile(home.dataHome() + "/Pellucar/processing_history.json", "[]");
        ConfigManager manager(home.dataHome());
        EXPECT_FALSE(QFileInfo::exists(home.dataHome() + "/Pellucar"));
        EXPECT_TRUE(QFileInfo::exists(home.appSupport() + "/processing_history.json"));
        ASSERT_TRUE(manager.load());
        EXPECT_EQ(manager.load()->appLanguage, "es");
    }
    {
        SCOPED_TRACE("both folders");
        test::TempHome home;
        test::writeFile(home.dataHome() + "/Pellucar/config.json", R"({"appLanguage":"es"})");
        test::writeFile(home.appSupport() + "/config.json", R"({"appLanguage":"de"})");
        ConfigManager manager(home.dataHome());
        EXPECT_EQ(manager.load()->appLanguage, "de");
        EXPECT_EQ(test::readFile(home.dataHome() + "/Pellucar/config.json"), R"({"appLanguage":"es"})");
    }
    {
        SCOPED_TRACE("new folder empty but present");
        test::TempHome home;
        test::writeFile(home.dataHome() + "/Pellucar/config.json", R"({"appLanguage":"es"})");
        QDir().mkpath(home.appSupport());
        ConfigManager manager(home.dataHome());
        EXPECT_FALSE(manager.load());
        EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/Pellucar/config.json"));
    }
}

TEST(ConfigManager, SharedStoreUsesTheApplicationSupportFolder) {
    // shared() fixes its folder on first use; the test process's HOME is a throwaway one.
    EXPECT_TRUE(ConfigManager::shared().configURL().endsWith("/Kestrune/config.json"));
    EXPECT_EQ(&ConfigManager::shared(), &ConfigManager::shared());
}

// A process killed at any moment while saving never leaves a file that does not parse.
TEST(ConfigManager, KilledWhileSavingNeverLeavesAnUnparsableFile) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::TempHome home;
        QProcess child;
        child.start(KESTRUNE_CONFIG_SAVE_LOOP, {home.dataHome()});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("saved") && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("saved"));
        // Kill at a random point of the following saves.
        QThread::usleep(QRandomGenerator::global()->bounded(60000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));

        const QString path = home.appSupport() + "/config.json";
        const auto decoded = decodeConfig(test::readFile(path));
        ASSERT_TRUE(decoded.ok()) << qPrintable(decoded.error());
        ASSERT_EQ(decoded->folderSyncs.size(), 1);
        EXPECT_GE(decoded->folderSyncs.first().syncedFileHashes.size(), 20001);
        EXPECT_TRUE(asideFiles(home.appSupport()).isEmpty());
    }
}
