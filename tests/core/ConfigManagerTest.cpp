/*
 * Checks the settings store against real files in a temporary home: loading, saving, keeping an
 * undecodable file aside, moving an older folder, and staying readable after a failed write or a
 * kill. A test builds a ConfigManager on the home's data folder, plants or reads config.json
 * beside it, and compares that with what load() gives. An older folder has to be planted before
 * the manager is built, because the move is done by the time the constructor returns. The write
 * failure is switched on through a static call, not on one manager, so the test has to switch it
 * off again.
 */
#include "core/ConfigManager.h"
#include "platform/AtomicFile.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace kestrune;

namespace {

// Gives bare file names, so a caller has to put the folder in front to open one; no match gives an
// empty list.
QStringList asideFiles(const QString& folder) {
    return QDir(folder).entryList({"config.json.unreadable-*"}, QDir::Files);
}

// A forked child's whole work: saves `config` in `dataHome` again and again, one more hash each
// time, until it is killed; a byte on `saved` once the first save is complete. Bounded, so that a
// test that dies never leaves it running for long.
[[noreturn]] void saveUntilKilled(const QString& dataHome, Config config, int saved) {
    ConfigManager manager(dataHome);
    QElapsedTimer clock;
    clock.start();
    // The clock is read between saves, so a save under way at the limit still runs to its end.
    for (std::int64_t round = 0; clock.elapsed() < 60000; ++round) {
        config.recentProjectsCacheSize = round;
        // `config` must come with at least one folder sync, since first() needs a non-empty list.
        // The new key makes each round's content differ: round 0 adds "round-0", round 1 adds
        // "round-1".
        config.folderSyncs.first().syncedFileHashes.insert("round-" + QString::number(round));
        manager.save(config);
        if (round == 0) {
            (void)!::write(saved, "s", 1);
            ::close(saved);
        }
    }
    ::_exit(0);
}

}  // namespace

TEST(ConfigManager, MissingFileLoadsNothingAndCreatesNothing) {
    test::TempHome home;
    ConfigManager manager(home.dataHome());
    EXPECT_EQ(manager.configURL(), home.appSupport() + "/config.json");
    EXPECT_TRUE(QFileInfo(home.appSupport()).isDir());
    EXPECT_FALSE(manager.load());
    // Checked after load(), which must not write defaults in place of the missing file.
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
    // A second manager does the loading, so the record has to come from the disk and not from
    // anything the first one kept in memory.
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
    // The file held two keys, and the save writes the full set. Optional fields without a value
    // are left out, which gives 33.
    EXPECT_EQ(json.size(), 33u);
    // An unknown key does not make a file undecodable, so nothing is kept aside.
    EXPECT_TRUE(asideFiles(manager.folder()).isEmpty());
}

TEST(ConfigManager, UndecodableFileIsKeptAsideBeforeTheNextSave) {
    struct Case {
        const char* name;
        QByteArray content;
        // When false, save() is the first call to meet the bad file and has to notice by itself
        // that it cannot be decoded.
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
        // ASSERT, because first() below needs a non-empty list.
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
    // Left at 10, the failure would carry over to later writes in this process, those of other
    // tests included.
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
        // No load() has run yet: building the manager is what moves the folder, with the files
        // beside config.json too.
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
        // With both folders present the newer one wins, and the older one stays as it was,
        // unmerged.
        EXPECT_EQ(manager.load()->appLanguage, "de");
        EXPECT_EQ(test::readFile(home.dataHome() + "/Pellucar/config.json"), R"({"appLanguage":"es"})");
    }
    {
        SCOPED_TRACE("new folder empty but present");
        test::TempHome home;
        test::writeFile(home.dataHome() + "/Pellucar/config.json", R"({"appLanguage":"es"})");
        // An existing folder is enough to stop the move, even an empty one; load() then finds no
        // file.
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

// A process killed at any moment while saving never leaves a file that does not parse. The
// saving process is forked from this one, so that a round costs the saves and not a program's start
// (seconds each under the sanitizers on a busy machine); it is killed at a random point of the saves
// that follow its first.
TEST(ConfigManager, KilledWhileSavingNeverLeavesAnUnparsableFile) {
    Config config = Config::defaultValue();
    FolderSync sync{newUuid(), "/watched", "/project.prproj", "", true, std::nullopt, {}};
    // The 20000 keys are all different: numbers of equal length differ in their digits, others in
    // total length, and the longest (5 digits, 40 characters) is not cut. So many keys make a save
    // long enough for a random kill to land inside one.
    for (int i = 0; i < 20000; ++i) sync.syncedFileHashes.insert(QString::number(i).repeated(8).left(64));
    config.folderSyncs.append(sync);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::TempHome home;
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            // Does not return. It ends with _exit or a signal, so the child runs neither the rest
            // of the test nor the destructors of its copies, `home` among them.
            saveUntilKilled(home.dataHome(), config, saved[1]);
        }
        ::close(saved[1]);
        // A failed ASSERT returns from the test at once; the guard then ends the child and
        // collects it.
        const auto reap = qScopeGuard([child] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        });
        pollfd first{saved[0], POLLIN, 0};
        char byte = 0;
        // poll() also wakes when the child dies and its end of the pipe closes. read() then gives
        // 0 instead of 1, so a dead child does not count as a first save.
        const bool firstSaved = ::poll(&first, 1, test::kDefaultWaitMs) == 1 && ::read(saved[0], &byte, 1) == 1;
        ::close(saved[0]);
        ASSERT_TRUE(firstSaved) << "the first save never ended";
        // Kill at a random point of the following saves.
        QThread::usleep(QRandomGenerator::global()->bounded(60000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // kill() also succeeds on a child that has exited but is not yet collected, so the wait
        // status is what shows that the signal ended it.
        ASSERT_TRUE(WIFSIGNALED(status)) << "it stopped saving before it was killed";

        const QString path = home.appSupport() + "/config.json";
        const auto decoded = decodeConfig(test::readFile(path));
        ASSERT_TRUE(decoded.ok()) << qPrintable(decoded.error());
        ASSERT_EQ(decoded->folderSyncs.size(), 1);
        // The 20000 keys plus "round-0": the first save was complete before the kill, so no older
        // state may be found.
        EXPECT_GE(decoded->folderSyncs.first().syncedFileHashes.size(), 20001);
        EXPECT_TRUE(asideFiles(home.appSupport()).isEmpty());
    }
}
