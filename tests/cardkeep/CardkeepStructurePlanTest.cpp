/*
 * Plans where the files of a camera card go inside a project and checks the result in two forms:
 * the list of mappings with their destination paths, and the folder tree with a file count and
 * size per row. Tests fill a PlanCase, let it run the shared builder, and compare shortened paths
 * or walk the tree. Mappings come out grouped by kind and folder, not in input order, so
 * expectations that use an index rest on that grouping. A few cases also hand the mappings to
 * createFolderStructure and look at the directories that appear in a temporary project.
 */
#include "cardkeep/CardkeepStructureBuilder.h"

#include "CardkeepFixture.h"
#include "core/PathChecks.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrune;
using test::cardFile;

namespace {

// Inputs for one plan, preset to a single-day shoot with the standard preset and no files. plan()
// reads the members anew on each call, so a test can change one setting and plan again; settings
// from earlier steps stay in force until they are reset.
struct PlanCase {
    QString project = "/projects/New Shoot";  // missing: the preset decides
    QList<CardkeepSourceFile> files;
    CardkeepProjectConfig projectConfig;
    CardkeepCardConfig cardConfig;
    FolderStructurePreset preset = FolderStructurePreset::standard;
    std::optional<CustomFolderTemplate> customTemplate;

    PlanCase() {
        projectConfig.projectName = "New Shoot";
        // One undated day is the minimum for a plan: with an empty shootDays list the builder
        // returns no mappings, as the no-shoot-days case shows.
        cardConfig.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
    }
    CardkeepStructureBuilder::Plan plan(const QString& name) const {
        auto p = CardkeepStructureBuilder::shared().buildStructure(project, test::scanOf(files), projectConfig, cardConfig, preset, customTemplate);
        test::planText(p, project, name);
        return p;
    }
};

// Shortens each destination to the part below the project, so "/projects/New
// Shoot/02_Footage/C0001.MP4" becomes "02_Footage/C0001.MP4". A refused mapping yields "error"
// instead of being skipped, which keeps each index equal to the index in plan.mappings.
QStringList destinations(const CardkeepStructureBuilder::Plan& plan, const QString& project) {
    QStringList out;
    for (const auto& m : plan.mappings) out.append(m.planError ? "error" : QString(m.destinationPath).remove(project + "/"));
    return out;
}

}  // namespace

TEST(CardkeepStructurePlan, VideoDaysBinsAndSubfolders) {
    test::useEnglishStrings();
    const test::ScopedTimeZone zone("UTC");
    PlanCase c;
    c.files = {cardFile("C0001.MP4", 5), cardFile("C0002.MP4", 7)};
    auto plan = c.plan("standard-new-project");
    EXPECT_EQ(destinations(plan, c.project), (QStringList{"02_Footage/C0001.MP4", "02_Footage/C0002.MP4"}));
    // ASSERT rather than EXPECT, because the next lines index children[0] and must not run on an
    // empty list.
    ASSERT_EQ(plan.tree.children.size(), 1);
    EXPECT_EQ(plan.tree.children[0].displayName, "02_Footage");
    EXPECT_EQ(plan.tree.children[0].fileCount, 2);  // the folder that receives them
    EXPECT_EQ(plan.tree.displayName, "New Shoot");
    EXPECT_EQ(plan.tree.relativePath, c.project);

    c.cardConfig.useDateSubfolder = true;
    // The day folder is named day, month, year without separators: 5 March 2024 gives 05032024.
    c.cardConfig.shootDays[0].date = test::localTime(2024, 3, 5);
    plan = c.plan("date-subfolder");
    EXPECT_EQ(destinations(plan, c.project)[0], "02_Footage/05032024/C0001.MP4");
    EXPECT_EQ(plan.tree.children[0].children[0].fileCount, 2);
    // The two clips are 5 and 7 bytes, so the day row that receives them holds 12.
    EXPECT_EQ(plan.tree.children[0].children[0].totalSize, 12);

    // Bins with a day level: the day node counts the unassigned clip.
    c.cardConfig.videoBins = {{newUuid(), "A-cam"}, {newUuid(), " B-cam "}};
    // This clip is left out of fileSubfolderMap on purpose. With no bin it stays in the day folder
    // itself, beside the bin folders.
    c.files.append(cardFile("C0003.MP4", 1));
    // The map says "B-cam" while the bin is listed as " B-cam ": the bin name is trimmed, so both
    // lead to the same folder.
    c.cardConfig.fileSubfolderMap = {{c.files[0].id, "A-cam"}, {c.files[1].id, "B-cam"}};
    plan = c.plan("video-bins");
    EXPECT_EQ(destinations(plan, c.project), (QStringList{"02_Footage/05032024/A-cam/C0001.MP4",
                                                          "02_Footage/05032024/B-cam/C0002.MP4",
                                                          "02_Footage/05032024/C0003.MP4"}));
    // A reference into plan's tree, valid only until plan is assigned again for the next case.
    const auto& day = plan.tree.children[0].children[0];
    EXPECT_EQ(day.fileCount, 1);
    ASSERT_EQ(day.children.size(), 2);
    EXPECT_EQ(day.children[1].displayName, "B-cam");
    EXPECT_EQ(day.children[1].fileCount, 1);

    c.cardConfig.videoBins.clear();
    c.cardConfig.useDateSubfolder = false;
    // Video subfolders nest into one another rather than standing side by side, and the blank
    // entry is dropped, so the three entries make the two levels Cam A/Clips.
    c.cardConfig.videoSubfolders = {"Cam A", " ", "Clips"};
    plan = c.plan("video-subfolders");
    EXPECT_EQ(destinations(plan, c.project)[2], "02_Footage/Cam A/Clips/C0003.MP4");
    const auto& camA = plan.tree.children[0].children[0];
    EXPECT_EQ(camA.displayName, "Cam A");
    // The clips lie in the innermost folder. A row counts only its direct files, so Cam A shows 0
    // and Clips shows 3.
    EXPECT_EQ(camA.fileCount, 0);
    EXPECT_EQ(camA.children[0].relativePath, "02_Footage/Cam A/Clips");
    EXPECT_EQ(camA.children[0].fileCount, 3);

    PlanCase multi;
    multi.projectConfig.isMultiDayShoot = true;
    multi.cardConfig.shootDays = {{newUuid(), 1, test::localTime(2024, 3, 1), QString("Beach")},
                                  {newUuid(), 2, test::localTime(2024, 3, 2), QString("Town")}};
    // The files are listed against the order of the days. A.MP4 was recorded on 2 March and B.MP4
    // on 1 March, so the plan, which goes day by day, puts B.MP4 first. A day's label, when set,
    // is its whole folder name.
    multi.files = {cardFile("A.MP4", 1, test::localTime(2024, 3, 2, 10)), cardFile("B.MP4", 1, test::localTime(2024, 3, 1, 10))};
    EXPECT_EQ(destinations(multi.plan("multi-day-labels"), multi.project),
              (QStringList{"02_Footage/Beach/B.MP4", "02_Footage/Town/A.MP4"}));

    multi.cardConfig.shootDays.clear();
    // Without any shoot day the files are not reported as errors; there are simply no mappings.
    EXPECT_TRUE(multi.plan("no-shoot-days").mappings.isEmpty());
}

TEST(CardkeepStructurePlan, ExistingProjectAudioAndPhotos) {
    test::useEnglishStrings();
    const test::ScopedTimeZone zone("UTC");
    const QTemporaryDir project;
    // The folder must really exist on disk: the builder finds it and plans into "Footage" instead
    // of the preset's "02_Footage".
    QDir().mkpath(project.path() + "/Footage");
    PlanCase c;
    c.project = project.path();
    // With clips and photos together each kind gets a level of its own, Video and Photo. The text
    // file is neither, so it gets no mapping at all, not even a refused one.
    c.files = {cardFile("C0001.MP4"), cardFile("IMG_1.JPG"), cardFile("notes.txt")};
    EXPECT_EQ(destinations(c.plan("footage-video-photo"), c.project), (QStringList{"Footage/Video/C0001.MP4", "Footage/Photo/IMG_1.JPG"}));
    c.files = {cardFile("C0001.MP4")};
    // Once the photo is gone there is nothing to separate, and the Video level disappears.
    EXPECT_EQ(destinations(c.plan("footage-clips-only"), c.project), QStringList{"Footage/C0001.MP4"});

    PlanCase audio;
    audio.projectConfig.audioPersons = {"Boom", "Lav"};
    audio.projectConfig.hasWildtrack = true;
    // Five recordings for two persons are dealt out in consecutive blocks, with the remainder
    // going to the last person: ZOOM1 and ZOOM2 to Boom, ZOOM3 to ZOOM5 to Lav.
    for (int i = 1; i <= 5; ++i) audio.files.append(cardFile(QString("ZOOM%1.WAV").arg(i)));
    auto plan = audio.plan("audio-persons");
    EXPECT_EQ(destinations(plan, audio.project).mid(1, 2), (QStringList{"03_Audio/Boom/ZOOM2.WAV", "03_Audio/Lav/ZOOM3.WAV"}));
    const auto& audioNode = plan.tree.children[0];
    // Boom, Lav and Wildtrack: the wildtrack folder follows the persons and has a row of its own.
    ASSERT_EQ(audioNode.children.size(), 3);
    EXPECT_EQ(audioNode.children[1].fileCount, 3);
    EXPECT_EQ(audioNode.children[2].displayName, "Wildtrack");
    EXPECT_EQ(audioNode.fileCount, 0);
    // Linked to a single day: the same as not linked.
    audio.projectConfig.linkAudioToDayStructure = true;
    // plan still holds the result from before the link was switched on, so it serves as the
    // expected value here.
    EXPECT_EQ(destinations(audio.plan("audio-linked-one-day"), audio.project), destinations(plan, audio.project));

    PlanCase photos;
    photos.projectConfig.splitRawJpeg = true;
    // CR3 is the raw file here; HEIC is not raw and is filed under JPEG with the ordinary JPG.
    photos.files = {cardFile("A.CR3"), cardFile("B.jpg"), cardFile("C.heic")};
    plan = photos.plan("photos-split");
    EXPECT_EQ(destinations(plan, photos.project),
              (QStringList{"02_Footage/RAW/A.CR3", "02_Footage/JPEG/B.jpg", "02_Footage/JPEG/C.heic"}));
    photos.files = {cardFile("B.jpg")};
    plan = photos.plan("photos-split-jpeg-only");
    ASSERT_EQ(plan.tree.children[0].children.size(), 2);  // both folders, even an empty RAW
    EXPECT_EQ(plan.tree.children[0].children[0].fileCount, 0);

    PlanCase days;
    days.projectConfig.isMultiDayShoot = true;
    days.cardConfig.shootDays = {{newUuid(), 1, test::localTime(2024, 3, 1), std::nullopt},
                                 {newUuid(), 2, test::localTime(2024, 3, 2), std::nullopt}};
    days.files = {cardFile("IMG_1.JPG", 1, test::localTime(2024, 3, 1, 9))};
    plan = days.plan("photos-multi-day");
    // Without a label the day folder is named from its number and date, "Day 1_01032024".
    EXPECT_EQ(destinations(plan, days.project), QStringList{"02_Footage/Day 1_01032024/IMG_1.JPG"});
    // Day 2 received no photo and still has its row, so the tree shows the whole shoot.
    EXPECT_EQ(plan.tree.children[0].children.size(), 2);
    EXPECT_EQ(plan.tree.children[0].children[1].displayName, "Day 2_02032024");

    PlanCase other;
    other.files = {cardFile("readme.txt")};
    plan = other.plan("only-other-files");
    // Files of no known kind produce neither rows nor mappings, so a card holding nothing else
    // gives an empty plan.
    EXPECT_TRUE(plan.tree.children.isEmpty());
    EXPECT_TRUE(plan.mappings.isEmpty());
}

TEST(CardkeepStructurePlan, NoTwoFilesShareADestination) {
    PlanCase c;
    auto first = cardFile("IMG_0001.JPG");
    first.relativePath = "/media/CARD/DCIM/100CANON/IMG_0001.JPG";
    auto second = cardFile("IMG_0001.JPG");
    second.relativePath = "/media/CARD/DCIM/101CANON/IMG_0001.JPG";
    // The third name differs only in case. It still counts as taken, because on a disk that
    // ignores case it would land on the first file. The number goes before the extension and the
    // file keeps its own spelling: img_0001_3.jpg.
    c.files = {first, second, cardFile("img_0001.jpg")};
    EXPECT_EQ(destinations(c.plan("same-names"), c.project),
              (QStringList{"02_Footage/IMG_0001.JPG", "02_Footage/IMG_0001_2.JPG", "02_Footage/img_0001_3.jpg"}));
}

// Each of the three files passes through a name that is no plain folder name: the day label
// "../x", the bin "a/b" or the audio person "..". A refused file stays in the mappings with its
// error and an empty destination, so it can be reported instead of vanishing from the plan.
TEST(CardkeepStructurePlan, OutsideNamesNeverBecomeFolders) {
    PlanCase c;
    c.projectConfig.isMultiDayShoot = true;
    c.cardConfig.shootDays = {{newUuid(), 1, std::nullopt, QString("../x")}};
    c.cardConfig.videoBins = {{newUuid(), "a/b"}};
    c.files = {cardFile("A.MP4"), cardFile("B.WAV"), cardFile("C.JPG")};
    c.cardConfig.fileSubfolderMap = {{c.files[0].id, "a/b"}};
    c.projectConfig.audioPersons = {".."};
    const auto plan = c.plan("refused-names");
    ASSERT_EQ(plan.mappings.size(), 3);
    for (const auto& m : plan.mappings) {
        EXPECT_TRUE(m.planError) << m.source.fileName.toStdString();
        EXPECT_TRUE(m.destinationPath.isEmpty());
    }

    PlanCase custom;
    custom.preset = FolderStructurePreset::custom;
    custom.customTemplate = CustomFolderTemplate{};
    // A template path is held to the same rule as a label: a step up with ".." would leave the
    // project, so the file is refused.
    custom.customTemplate->mapping.rawFootagePath = "../Out";
    custom.files = {cardFile("A.MP4")};
    EXPECT_EQ(destinations(custom.plan("refused-template-path"), custom.project), QStringList{"error"});

    custom.customTemplate->mapping.rawFootagePath = "";
    // An empty raw footage path is no folder: footage goes where the placement files it.
    EXPECT_EQ(custom.plan("template-path-empty").mappings[0].destinationPath, custom.project + "/Footage/A.MP4");

    const QTemporaryDir project;
    // With nothing but refused mappings there is no folder to make. That counts as success, and
    // the project stays empty.
    EXPECT_TRUE(CardkeepStructureBuilder::shared().createFolderStructure(project.path(), plan.mappings));
    EXPECT_TRUE(QDir(project.path()).isEmpty());
}

namespace {

// Each folder counts the files planned directly into it, and no two rows of one parent are one folder.
void expectCountsOfMappings(const CardkeepTargetFolder& node, const QString& project,
                            const QList<CardkeepFileMapping>& mappings, bool root = true) {
    // Recomputes the row's count from the mappings alone, so the tree is checked against an
    // independent source.
    qint64 inHere = 0;
    for (const auto& m : mappings) {
        if (m.planError) continue;
        const QString parent = m.destinationPath.left(m.destinationPath.lastIndexOf('/'));
        // The root row's relativePath is the project path itself, while the rows below are
        // relative to it, hence the two forms. For ".../New Shoot/02_Footage/C0001.MP4" the parent
        // is ".../New Shoot/02_Footage", which matches the row "02_Footage".
        if (parent == (root ? project : project + "/" + node.relativePath)) ++inHere;
    }
    EXPECT_EQ(node.fileCount, inHere) << node.relativePath.toStdString();
    QSet<QString> paths;
    for (const auto& child : node.children) {
        EXPECT_FALSE(paths.contains(child.relativePath)) << "twice: " << child.relativePath.toStdString();
        EXPECT_TRUE(PathChecks::component(child.displayName)) << "a row for a refused name: " << child.relativePath.toStdString();
        paths.insert(child.relativePath);
        // Skipped at the root, whose absolute path is no prefix of its children's relative ones.
        if (!root) EXPECT_TRUE(child.relativePath.startsWith(node.relativePath + "/")) << child.relativePath.toStdString();
        expectCountsOfMappings(child, project, mappings, false);
    }
}

}  // namespace

// Runs the same six files through differing settings and demands that the tree and the mappings
// agree each time, whatever the layout. The cases state no expected paths; they only have to keep
// count, size and nesting consistent.
TEST(CardkeepStructurePlan, TheTreeShowsEveryFolderAndAddsUpToTheFiles) {
    test::useEnglishStrings();
    const test::ScopedTimeZone zone("UTC");
    const auto day = [](int d, int hour = 9) { return test::localTime(2024, 3, d, hour); };
    struct TreeCase {
        const char* name;
        // Changes a PlanCase whose files are already in place, since some cases need the ids of
        // those files for the bin map.
        std::function<void(PlanCase&)> setUp;
    };
    const QList<TreeCase> cases{
        {"one day, no day folder", [](PlanCase&) {}},
        {"bins without a day folder",
         [](PlanCase& c) {
             c.cardConfig.videoBins = {{newUuid(), "A-cam"}};
             c.cardConfig.fileSubfolderMap = {{c.files[0].id, "A-cam"}};
         }},
        {"bins on two days of a single-day project",
         [&](PlanCase& c) {
             // isMultiDayShoot stays false although the card now lists two days, and the first of
             // them has no date.
             c.cardConfig.shootDays.append({newUuid(), 2, day(2, 0), std::nullopt});
             c.cardConfig.videoBins = {{newUuid(), "A-cam"}};
             c.cardConfig.fileSubfolderMap = {{c.files[0].id, "A-cam"}, {c.files[1].id, "A-cam"}};
         }},
        {"audio per day without persons",
         [&](PlanCase& c) {
             c.projectConfig.isMultiDayShoot = true;
             c.cardConfig.shootDays = {{newUuid(), 1, day(1, 0), std::nullopt}, {newUuid(), 2, day(2, 0), std::nullopt}};
         }},
        {"photo bins, unassigned photos",
         [](PlanCase& c) {
             c.cardConfig.photoBins = {{newUuid(), "Stills"}};
             // Index 4 is IMG_1.JPG, the first photo; IMG_2.JPG stays without a bin.
             c.cardConfig.fileSubfolderMap = {{c.files[4].id, "Stills"}};
         }},
        {"a refused person", [](PlanCase& c) { c.projectConfig.audioPersons = {"Anna/Ben"}; }},
        {"a custom footage folder two levels down",
         [](PlanCase& c) {
             c.preset = FolderStructurePreset::custom;
             c.customTemplate = CustomFolderTemplate{};
             // The footage folder is two levels deep and shares its parent 01_Media with the
             // stills, so that parent must appear as one row, not two.
             c.customTemplate->mapping.rawFootagePath = "01_Media/Footage";
             c.customTemplate->mapping.photoPath = "01_Media/Stills";
         }},
    };
    for (const TreeCase& t : cases) {
        SCOPED_TRACE(t.name);
        PlanCase c;
        // Every kind of file occurs once on each of the two days. The order matters, because the
        // cases above pick files by index. If none is refused, the sizes add up to 5 + 7 + 3 + 3 +
        // 2 + 2 = 22.
        c.files = {cardFile("C0001.MP4", 5, day(1)), cardFile("C0002.MP4", 7, day(2)), cardFile("ZOOM1.WAV", 3, day(1)),
                   cardFile("ZOOM2.WAV", 3, day(2)), cardFile("IMG_1.JPG", 2, day(1)), cardFile("IMG_2.JPG", 2, day(2))};
        t.setUp(c);
        const auto plan = c.plan("tree-adds-up");
        // Refused files are left out of both sums, because the tree does not count them either.
        qint64 toCopy = 0, bytes = 0;
        for (const auto& m : plan.mappings)
            if (!m.planError) ++toCopy, bytes += m.source.fileSize;
        EXPECT_EQ(plan.tree.totalFileCount(), toCopy);
        expectCountsOfMappings(plan.tree, c.project, plan.mappings);
        qint64 treeBytes = 0;
        // Adds up totalSize over all rows. This works because a row holds only the bytes of its
        // direct files; if it included its subfolders, deep files would be counted several times.
        // The type is spelled out as std::function so that the lambda can call itself.
        const std::function<void(const CardkeepTargetFolder&)> sum = [&](const CardkeepTargetFolder& n) {
            treeBytes += n.totalSize;
            for (const auto& child : n.children) sum(child);
        };
        sum(plan.tree);
        EXPECT_EQ(treeBytes, bytes);
    }

    // Video and photos share the footage folder: its row holds both.
    PlanCase c;
    c.files = {cardFile("C0001.MP4"), cardFile("ZOOM1.WAV"), cardFile("IMG_1.JPG")};
    const auto plan = c.plan("footage-row");
    ASSERT_EQ(plan.tree.children.size(), 2);
    const auto& footage = plan.tree.children[0];
    EXPECT_EQ(footage.displayName, "02_Footage");
    EXPECT_EQ(footage.relativePath, "02_Footage");
    ASSERT_EQ(footage.children.size(), 2);
    EXPECT_EQ(footage.children[0].displayName, "Video");
    EXPECT_EQ(footage.children[1].displayName, "Photo");
    EXPECT_EQ(plan.tree.children[1].displayName, "03_Audio");
}

TEST(CardkeepStructurePlan, ManyFilesOfOneNameAreNumberedInOrder) {
    PlanCase c;
    // Thousands of equal names, so the numbering is exercised far beyond a handful of collisions.
    for (int i = 0; i < 3002; ++i) c.files.append(cardFile("IMG_0001.JPG"));
    c.files.insert(1, cardFile("IMG_0001_3.JPG"));  // a name the numbering must step over
    const QStringList planned = destinations(c.plan("one-name"), c.project);
    ASSERT_EQ(planned.size(), 3003);
    EXPECT_EQ(planned[0], "02_Footage/IMG_0001.JPG");
    EXPECT_EQ(planned[1], "02_Footage/IMG_0001_3.JPG");
    EXPECT_EQ(planned[2], "02_Footage/IMG_0001_2.JPG");
    EXPECT_EQ(planned[3], "02_Footage/IMG_0001_4.JPG");
    // Of the 3002 equal names the first stays plain and 3001 need a number. Counting from 2 and
    // leaving out the taken 3, the last of them gets 3003.
    EXPECT_EQ(planned.last(), "02_Footage/IMG_0001_3003.JPG");
    EXPECT_EQ(QSet<QString>(planned.begin(), planned.end()).size(), planned.size());
}

TEST(CardkeepStructurePlan, OnlyFoldersThatReceiveAFileAreMade) {
    PlanCase c;
    c.projectConfig.audioPersons = {"Anna"};
    c.projectConfig.hasWildtrack = true;
    c.cardConfig.useDateSubfolder = true;
    c.cardConfig.shootDays[0].date = test::localTime(2024, 3, 5);
    c.cardConfig.videoBins = {{newUuid(), "Drone"}, {newUuid(), "Gimbal"}};
    // One file for each outcome: C0001 has no bin and goes into the day folder, DJI_0001 goes into
    // Drone, and ZOOM1 goes to Anna. Gimbal and Wildtrack receive nothing.
    c.files = {cardFile("C0001.MP4", 5), cardFile("DJI_0001.MP4", 7), cardFile("ZOOM1.WAV", 3)};
    c.cardConfig.fileSubfolderMap = {{c.files[1].id, "Drone"}};
    const QTemporaryDir project;
    c.project = project.path();
    auto plan = c.plan("made-folders");
    // The clip in Drone is already in the project: with duplicates skipped, the copy makes its folder
    // only if the twin turns out to differ.
    plan.mappings[0].isDuplicate = true;
    // The third argument leaves duplicates out of the folder making. emptyFolders names folders
    // wanted even without a file; this is how Wildtrack comes to exist while the unused Gimbal
    // does not.
    ASSERT_TRUE(CardkeepStructureBuilder::shared().createFolderStructure(c.project, plan.mappings, true, plan.emptyFolders));
    QStringList made;
    QDirIterator it(c.project, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) made << it.next().mid(c.project.size() + 1);
    // QDirIterator gives no fixed order, so the list is sorted before it is compared.
    made.sort();
    // Drops the file name from the planned path, leaving the Drone folder. It serves only the
    // failure message below.
    const QString drone = QString(plan.mappings[0].destinationPath).remove(c.project + "/").section('/', 0, -2);
    EXPECT_EQ(made, (QStringList{"03_Audio", "03_Audio/Anna", "03_Audio/Wildtrack", "Footage", "Footage/05032024"}))
        << "no empty Gimbal, and Drone (" << drone.toStdString() << ") only for a file that is copied";
}

// A settings file edited by hand may list a label twice: each still names one folder, and every
// card file is planned once.
TEST(CardkeepStructurePlan, LabelsListedTwiceNameOneFolder) {
    const QTemporaryDir project;
    CardkeepProjectConfig written = CardkeepProjectConfig::defaultValue();
    written.projectName = "Doubles";
    // Anna is listed twice outright, while the second "A-cam " below differs from the first only
    // by a trailing space. Both kinds of repetition have to collapse.
    written.audioPersons = {"Anna", "Ben", "Anna"};
    written.cameraLabels = {"A-cam", "A-cam ", "B-cam"};
    written.hasMultipleCameras = true;
    // Goes through a real save and load, so the plan works with the settings as they come back
    // from disk.
    ASSERT_TRUE(written.save(project.path()));
    const auto readBack = CardkeepProjectConfig::load(project.path());
    ASSERT_TRUE(readBack);

    PlanCase c;
    c.project = project.path();
    c.projectConfig = *readBack;
    for (int i = 1; i <= 6; ++i) c.files.append(cardFile(QString("ZOOM%1.WAV").arg(i)));
    c.files.append(cardFile("C0001.MP4"));
    // The card's defaults take their video bins from the project's camera labels, so a repeated
    // label would reach the plan by this way too.
    c.cardConfig = CardkeepCardConfig::defaultFor(test::scanOf(c.files), c.projectConfig);
    const auto plan = c.plan("labels-twice");

    QSet<QUuid> sources;
    for (const auto& mapping : plan.mappings) {
        EXPECT_FALSE(sources.contains(mapping.source.id)) << mapping.source.fileName.toStdString() << " planned twice";
        sources.insert(mapping.source.id);
        // No two files of this card share a name, so a "_2" could only mean that one file was
        // planned into the same folder twice.
        EXPECT_FALSE(mapping.destinationPath.contains("_2.")) << mapping.destinationPath.toStdString();
    }
    // Together with the check for repeats above, an equal size proves that no card file was left
    // out.
    EXPECT_EQ(sources.size(), c.files.size());
    const std::function<QStringList(const CardkeepTargetFolder&)> names = [&](const CardkeepTargetFolder& node) {
        QStringList out{node.relativePath};
        for (const auto& child : node.children) out << names(child);
        return out;
    };
    const QStringList folders = names(plan.tree);
    // The pattern is anchored at the end, so it matches the row of the folder itself and not rows
    // below it.
    EXPECT_EQ(folders.filter(QRegularExpression("/Anna$")).size(), 1) << folders.join(", ").toStdString();
    EXPECT_EQ(CardkeepCardConfig::defaultFor(test::scanOf(c.files), c.projectConfig).videoBins.size(), 2);
    CardkeepCardConfig bins;
    // Set directly on a card, without the project's labels in between: the names are trimmed,
    // repeats are dropped, and the first occurrence decides the order.
    bins.videoBins = {{newUuid(), "A"}, {newUuid(), " A"}, {newUuid(), "B"}};
    EXPECT_EQ(bins.effectiveVideoBinNames(), (QStringList{"A", "B"}));
}

// Planned for an exFAT disk: a card file's name becomes one the disk can hold (numbered when two
// become one), while a folder name it cannot hold is refused with the reason on the files below it
// and gets no row.
TEST(CardkeepStructurePlan, NamesAreHeldToTheDestinationsDisk) {
    // Chosen to fall between two limits: exFAT allows 255 UTF-16 units for a name, Linux file
    // systems commonly 255 bytes. The same name therefore fits the first disk and is too long for
    // the second.
    const QString accented(200, u'\u00e9');  // 400 bytes, 200 UTF-16 units
    const auto planOn = [&](FileSystemKind disk) {
        // Base folders and disk kind are given outright, so no preset is involved and the two
        // plans differ only in the disk.
        CardkeepStructureBuilder::BasePaths paths{"02_Footage", "03_Audio", "02_Footage", true, disk};
        CardkeepProjectConfig project;
        project.projectName = "Shoot";
        // Four persons for the four recordings below, so each name is tried by exactly one file,
        // in order.
        project.audioPersons = {"Anna: Lav", "Boom", "Aux", accented};
        CardkeepCardConfig card;
        card.shootDays = {{newUuid(), 1, std::nullopt, std::nullopt}};
        // The first two names become the same once ":" and "?" turn into "_", so the second is
        // numbered; its stem already ends in "_", hence "take__2". CON is a reserved device name
        // and gets a "_". "Clip. .MP4" stays as it is, since its dot and space are not at the end
        // of the name.
        const QList<CardkeepSourceFile> files{cardFile("A001:take?.MOV"), cardFile("A001?take:.MOV"), cardFile("CON.MOV"),
                                              cardFile("ZOOM_1.WAV"),     cardFile("ZOOM_2.WAV"),     cardFile("ZOOM_3.WAV"),
                                              cardFile("ZOOM_4.WAV"),     cardFile("Clip. .MP4")};
        return CardkeepStructureBuilder::shared().buildStructure("/projects/Shoot", test::scanOf(files), project, card, paths);
    };
    const auto onExfat = planOn(FileSystemKind::exfat);
    test::planText(onExfat, "/projects/Shoot", "names-on-exfat");
    EXPECT_EQ(destinations(onExfat, "/projects/Shoot"),
              (QStringList{"02_Footage/A001_take_.MOV", "02_Footage/A001_take__2.MOV", "02_Footage/CON_.MOV",
                           "02_Footage/Clip. .MP4", "error", "03_Audio/Boom/ZOOM_2.WAV", "error",
                           "03_Audio/" + accented + "/ZOOM_4.WAV"}));
    // The four clips come first in the plan, so index 4 is the first recording, the one for "Anna:
    // Lav".
    const PathCheckError refusal = *onExfat.mappings[4].planError;
    EXPECT_EQ(refusal.kind, PathCheckError::Kind::diskCharacter);
    EXPECT_EQ(refusal.character, ":");
    const PathCheckError device = *onExfat.mappings[6].planError;
    EXPECT_EQ(device.kind, PathCheckError::Kind::diskDeviceName);
    // For a device name the error carries the whole name, not a single character. The comparison
    // ignores case, as "Aux" is refused like "AUX".
    EXPECT_EQ(device.character, "Aux");
    QStringList audioRows;
    for (const auto& top : onExfat.tree.children)
        for (const auto& row : top.children) audioRows.append(row.displayName);
    EXPECT_FALSE(audioRows.contains("Anna: Lav"));
    EXPECT_FALSE(audioRows.contains("Aux"));
    EXPECT_TRUE(audioRows.contains("Boom"));
    EXPECT_TRUE(audioRows.contains(accented));

    // A disk that holds the names keeps them, and holds a name to its own measure.
    const auto onExt4 = planOn(FileSystemKind::posix);
    // The first two clips keep different names here, so neither needs a number. Only the accented
    // folder fails, at 400 bytes.
    EXPECT_EQ(destinations(onExt4, "/projects/Shoot"),
              (QStringList{"02_Footage/A001:take?.MOV", "02_Footage/A001?take:.MOV", "02_Footage/CON.MOV",
                           "02_Footage/Clip. .MP4", "03_Audio/Anna: Lav/ZOOM_1.WAV", "03_Audio/Boom/ZOOM_2.WAV",
                           "03_Audio/Aux/ZOOM_3.WAV", "error"}));
    EXPECT_EQ(onExt4.mappings[7].planError->kind, PathCheckError::Kind::tooLong);
}
