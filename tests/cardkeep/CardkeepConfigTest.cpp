/*
 * Checks how project settings and card settings are stored and derived. The project tests write
 * real files into a temporary folder and read them back through load, through python3 or byte by
 * byte, because what matters is the file on disk: its key order, what happens to an unreadable
 * one, and whether a save may replace what is there. The card tests touch no files. They feed a
 * made-up scan and project settings to defaultFor and compare the derived days and bins, then send
 * a card configuration through JSON and back.
 */
#include "cardkeep/CardkeepCardConfig.h"
#include "cardkeep/CardkeepProjectConfig.h"

#include "CardkeepFixture.h"
#include "support/TempHome.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrune;
using kestrune::test::readFile;
using kestrune::test::writeFile;

namespace {

QString projectFile(const QTemporaryDir& folder) { return folder.path() + "/" + CardkeepProjectConfig::kFileName; }

// Leaves every other scan field at its default, so the tests depend on nothing but the volume and
// the days. An empty list stands for a card without dated files.
CardkeepScanResult scanWithDays(QList<double> days) {
    CardkeepScanResult scan;
    scan.volumeName = "A001";
    scan.volumePath = "/media/user/A001";
    scan.uniqueCalendarDays = std::move(days);
    return scan;
}

}  // namespace

// Key order cannot be checked through load, which gives the same object for any order, so a
// separate JSON reader looks at the raw file.
TEST(CardkeepProjectConfig, SavedFileHasSortedKeysAndWholeSecondDates) {
    const QTemporaryDir folder;
    CardkeepProjectConfig config = CardkeepProjectConfig::defaultValue();
    config.projectName = "Shoot";
    config.lastUpdated = 1709649000.75;
    ASSERT_TRUE(config.save(folder.path()));
    QFile::copy(projectFile(folder), test::screensFolder() + "/cardkeep-project.json");

    QProcess python;
    // object_pairs_hook=list keeps the pairs in file order. The date pattern has no room for a
    // fraction, so 1709649000.75 must be written as 2024-03-05T14:30:00Z.
    python.start("python3", {"-c",
                             "import json,sys,re\n"
                             "pairs = json.load(open(sys.argv[1]), object_pairs_hook=list)\n"
                             "keys = [k for k, v in pairs]\n"
                             "print(','.join(keys))\n"
                             "print(bool(re.match(r'^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$', dict(pairs)['lastUpdated'])))",
                             projectFile(folder)});
    // False on a timeout and also when python3 could not be started, so the test needs it on the
    // path.
    ASSERT_TRUE(python.waitForFinished(10000));
    // location is not among the keys: it gets a value only further down, and the round trip there
    // covers it.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              "audioPersons,cameraLabels,cameraSplitMode,dateSource,hasMultipleCameras,hasWildtrack,isMultiDayShoot,"
              "lastUpdated,linkAudioToDayStructure,photoCategories,projectName,splitRawJpeg,useTimestampAssignment\nTrue");

    const auto back = CardkeepProjectConfig::load(folder.path());
    ASSERT_TRUE(back);
    config.lastUpdated = 1709649000;  // the fraction is dropped
    EXPECT_EQ(*back, config);

    // The second save goes over an existing readable file and adds a text, a list and an enum
    // value to the round trip.
    config.location = "Rotterdam";
    config.cameraLabels = {"A", "B"};
    config.cameraSplitMode = CardkeepCameraSplitMode::byAngle;
    ASSERT_TRUE(config.save(folder.path()));
    EXPECT_EQ(CardkeepProjectConfig::load(folder.path()), config);
}

// Every round breaks one key of a valid file, expects load to refuse the whole file, and then
// expects an ordinary save to succeed while the refused bytes survive under another name.
TEST(CardkeepProjectConfig, UnreadableFilesAreKeptAsideBeforeTheNextSave) {
    const QTemporaryDir folder;
    ASSERT_TRUE(CardkeepProjectConfig::defaultValue().save(folder.path()));
    const Json good = Json::parse(readFile(projectFile(folder)).toStdString());

    // A null value means that the key is removed, not that null is written. The others are a date
    // with a fraction, an unknown enum name and a number where a bool belongs.
    const std::pair<const char*, Json> broken[] = {
        {"lastUpdated", "2024-03-05T14:30:00.5Z"}, {"dateSource", nullptr}, {"cameraSplitMode", "both"}, {"hasWildtrack", 1}};
    for (const auto& [key, value] : broken) {
        // A fresh copy per round, so that a refusal can only come from the key under test.
        Json json = good;
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
        writeFile(projectFile(folder), QByteArray::fromStdString(json.dump()));
        EXPECT_FALSE(CardkeepProjectConfig::load(folder.path())) << key;

        ASSERT_TRUE(CardkeepProjectConfig::defaultValue().save(folder.path()));
        // The kept name starts with a dot, so without QDir::Hidden the list would be empty.
        const QStringList aside = QDir(folder.path()).entryList({".cardkeep-project.json.unreadable-*"}, QDir::Files | QDir::Hidden);
        ASSERT_FALSE(aside.isEmpty()) << key;
        EXPECT_EQ(readFile(folder.path() + "/" + aside.last()), QByteArray::fromStdString(json.dump())) << key;
        // Clears the way for the next round, whose last entry must be its own, and for the final
        // count of one file.
        for (const QString& name : aside) QFile::remove(folder.path() + "/" + name);
    }
    // A readable file is simply replaced.
    ASSERT_TRUE(CardkeepProjectConfig::defaultValue().save(folder.path()));
    // One entry means the project file alone. Hidden files are counted, so a copy set aside
    // without need would show up here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(CardkeepProjectConfig, SavingIntoAMissingFolderCreatesNothing) {
    const QTemporaryDir parent;
    const auto saved = CardkeepProjectConfig::defaultValue().save(parent.path() + "/missing");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().errorCode, ENOENT);
    // Hidden entries count too, so neither the folder nor a temporary file beside it may remain
    // after the failed save.
    EXPECT_TRUE(QDir(parent.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Equal addresses mean that defaultValue hands out one shared object by reference. The tests
    // take a copy before they change a field.
    EXPECT_EQ(&CardkeepProjectConfig::defaultValue(), &CardkeepProjectConfig::defaultValue());
}

// Given what its caller saw of the file, a save replaces that and nothing else: settings another
// person made or changed since (a shared disk) are left as they are.
TEST(CardkeepProjectConfig, ASaveReplacesOnlyTheFileItsCallerSaw) {
    CardkeepProjectConfig own = CardkeepProjectConfig::defaultValue();
    own.projectName = "Harbour Doc";
    own.lastUpdated = 1'700'000'000;  // a whole second, as the file holds it
    CardkeepProjectConfig theirs = CardkeepProjectConfig::defaultValue();
    theirs.projectName = "Harbour";
    theirs.audioPersons = {"Anna", "Ben"};
    // Differs from theirs by one label, which is enough to make the file's bytes differ from those
    // seen.
    CardkeepProjectConfig changed = theirs;
    changed.cameraLabels = {"A-Cam"};
    using Step = std::function<void(const QString& folder)>;
    const Step nothing = [](const QString&) {};
    // Builds a step that holds its own copy of the configuration. ASSERT_TRUE returns from the
    // function it stands in, so the inner lambda must return void, and a failure there ends the
    // step but not the test.
    const auto save = [](const CardkeepProjectConfig& config) {
        return [config](const QString& folder) { ASSERT_TRUE(config.save(folder)); };
    };
    // beforeReading prepares what the caller gets to see, afterReading is what happens between
    // that look and the save, and replaced tells whether the save may go through.
    struct Case {
        const char* label;
        Step beforeReading;
        Step afterReading;
        bool replaced;
    };
    const Case cases[] = {
        {"none seen, none there", nothing, nothing, true},
        {"none seen, theirs made since", nothing, save(theirs), false},
        {"theirs seen, still the same", save(theirs), nothing, true},
        {"theirs seen, changed since", save(theirs), save(changed), false},
        {"a broken file seen, still the same",
         [](const QString& folder) { writeFile(folder + "/" + CardkeepProjectConfig::kFileName, "{"); }, nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QTemporaryDir folder;
        c.beforeReading(folder.path());
        // The loaded value is dropped because only seen matters. It has to be filled even when
        // load fails, as with a missing file or the broken one holding just a brace.
        CardkeepProjectConfig::Seen seen;
        (void)CardkeepProjectConfig::load(folder.path(), &seen);
        c.afterReading(folder.path());
        // Taken right before the save, so a refused save can be shown to have left the bytes
        // alone.
        const QByteArray there = readFile(projectFile(folder));
        CardkeepProjectConfig::Seen written;
        const auto saved = own.save(folder.path(), seen, &written);
        if (c.replaced) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(CardkeepProjectConfig::load(folder.path()), own);
            // After a save, written must describe the new file, a flag that it exists and its
            // bytes, which is the form a following save takes as seen.
            EXPECT_EQ(written, (CardkeepProjectConfig::Seen{true, readFile(projectFile(folder))}));
        } else {
            ASSERT_FALSE(saved);
            // The same code covers both refusals: a file that appeared where none was seen, and
            // one whose content changed.
            EXPECT_EQ(saved.error().errorCode, EEXIST);
            EXPECT_EQ(readFile(projectFile(folder)), there);
        }
    }
}

TEST(CardkeepCardConfig, DefaultShootDays) {
    // Fixes the zone so that the local dates below do not depend on the machine.
    const test::ScopedTimeZone zone("UTC");
    // March 3 is left out on purpose: days are numbered by position, so March 4 becomes day 3 and
    // not day 4.
    const double march1 = test::localTime(2024, 3, 1), march2 = test::localTime(2024, 3, 2), march4 = test::localTime(2024, 3, 4);
    CardkeepProjectConfig project;
    project.isMultiDayShoot = true;

    const auto multi = CardkeepCardConfig::defaultFor(scanWithDays({march1, march2, march4}), project);
    ASSERT_EQ(multi.shootDays.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(multi.shootDays[i].dayNumber, i + 1);
        EXPECT_FALSE(multi.shootDays[i].label);
    }
    EXPECT_EQ(multi.shootDays[2].date, march4);
    EXPECT_NE(multi.shootDays[0].id, multi.shootDays[1].id);
    EXPECT_EQ(multi.volumeName, "A001");
    EXPECT_FALSE(multi.dateOverride);

    // Read before the call so that the day made from the clock can be bracketed. A scan without
    // dates still yields one shoot day, dated now, even for a multi-day shoot.
    const double before = now();
    const auto undated = CardkeepCardConfig::defaultFor(scanWithDays({}), project);
    ASSERT_EQ(undated.shootDays.size(), 1);
    EXPECT_GE(*undated.shootDays[0].date, before);
    EXPECT_LE(*undated.shootDays[0].date, now());

    // Without multi-day, two scanned days collapse into one that carries the first date.
    project.isMultiDayShoot = false;
    const auto material = CardkeepCardConfig::defaultFor(scanWithDays({march1, march2}), project);
    ASSERT_EQ(material.shootDays.size(), 1);
    EXPECT_EQ(material.shootDays[0].date, march1);
    // With the download date as source, the scanned days are passed over and the clock is used.
    // The earlier reading of before is still a valid lower bound.
    project.dateSource = CardkeepDateSource::downloadDate;
    const auto download = CardkeepCardConfig::defaultFor(scanWithDays({march1, march2}), project);
    EXPECT_GE(*download.shootDays[0].date, before);
}

TEST(CardkeepCardConfig, CameraBinsAndEffectiveLists) {
    CardkeepProjectConfig project;
    project.hasMultipleCameras = true;
    // Spaces and tabs are trimmed and blank labels dropped, but a newline is kept: five labels
    // become A, B and C with its line break.
    project.cameraLabels = {" A ", "", "B", "C\n", "\t "};
    const auto config = CardkeepCardConfig::defaultFor(scanWithDays({}), project);
    QStringList names;
    for (const auto& bin : config.videoBins) names.append(bin.name);
    EXPECT_EQ(names, (QStringList{"A", "B", "C\n"}));
    // The stored list holds one empty entry, which the effective list drops, so code that makes
    // folders should ask the effective one.
    EXPECT_EQ(config.videoSubfolders, QStringList{""});
    EXPECT_TRUE(config.effectiveVideoSubfolders().isEmpty());

    // The labels are still set. Turning the flag off is enough to get no bins and no subfolder
    // entry.
    project.hasMultipleCameras = false;
    const auto single = CardkeepCardConfig::defaultFor(scanWithDays({}), project);
    EXPECT_TRUE(single.videoBins.isEmpty());
    EXPECT_TRUE(single.videoSubfolders.isEmpty());

    CardkeepCardConfig edited;
    // The second name is blank, and the third equals the first once trimmed, so three bins come
    // down to one name.
    edited.videoBins = {{newUuid(), "A"}, {newUuid(), "  "}, {newUuid(), " A\t"}};
    edited.photoSubfolders = {" Stills ", "", "BTS"};
    EXPECT_EQ(edited.effectiveVideoBinNames(), QStringList{"A"}) << "one folder, however often it is listed";
    EXPECT_EQ(edited.effectivePhotoSubfolders(), (QStringList{"Stills", "BTS"}));
}

TEST(CardkeepCardConfig, JsonDefaultsAndFileMap) {
    // The five keys here are enough for a configuration to be read. Anything else takes a default
    // when absent.
    const Json minimal = Json::parse(R"({"shootDays": [], "volumePath": "/media/A001", "volumeName": "A001",
        "videoSubfolders": [""], "photoSubfolders": []})");
    const auto config = cardConfigFromOffloadJson(minimal);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->videoBins.isEmpty());
    EXPECT_TRUE(config->fileSubfolderMap.isEmpty());
    EXPECT_FALSE(config->useDateSubfolder);
    // An unset date is left out of the JSON rather than written as null.
    EXPECT_FALSE(toOffloadJson(*config).contains("dateOverride"));

    CardkeepCardConfig full = *config;
    const QUuid file = newUuid();
    full.fileSubfolderMap.insert(file, "Cam A");
    full.videoBins = {{newUuid(), "Cam A"}};
    full.dateOverride = 1709649000;
    full.shootDays = {{newUuid(), 1, 1709649000.0, QString("Beach")}};
    const Json json = toOffloadJson(full);
    // Map keys are the file ids as text, in the form uuidToString gives.
    EXPECT_TRUE(json["fileSubfolderMap"].contains(uuidToString(file).toStdString()));
    EXPECT_EQ(cardConfigFromOffloadJson(json), full);

    Json badKey = json;
    // One key that is no id refuses the whole configuration instead of dropping that entry.
    badKey["fileSubfolderMap"] = Json::parse(R"({"not-a-uuid": "x"})");
    EXPECT_FALSE(cardConfigFromOffloadJson(badKey));
    Json missing = minimal;
    // volumeName has no default, so leaving it out is an error, unlike the optional keys above.
    missing.erase("volumeName");
    EXPECT_FALSE(cardConfigFromOffloadJson(missing));
}
