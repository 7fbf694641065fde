/*
 * Checks how files already in a project are found and what that means for a copy. detectDuplicates
 * marks mappings by name and size below the given folders, then CardkeepCopyDecider compares
 * contents and settles what happens to each file, so detection has to run first. Both change the
 * mappings passed to them, which is why the last test works on copies. createFolderStructure is
 * tested apart from this: it makes the folders that planned destinations need, and none outside
 * the project.
 */
#include "cardkeep/CardkeepCopyDecision.h"
#include "cardkeep/CardkeepStructureBuilder.h"

#include "CardkeepFixture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using test::cardFile;
using test::writeFile;

namespace {

// The destination may stay empty where a test looks only at names and sizes.
CardkeepFileMapping mappingOf(const QString& name, qint64 size, const QString& destination = {}) {
    return {cardFile(name, size), destination, {}, false, {}, std::nullopt};
}

}  // namespace

TEST(CardkeepDuplicates, NameAndSizeBelowTheFootageFolder) {
    const QTemporaryDir project;
    const QString footage = project.path() + "/Footage";
    // Ten bytes under a lower-case name, two folders down: it has to match C0001.MP4 of size 10
    // despite the case and the depth.
    const QString twin = writeFile(footage + "/Day 2/A-cam/c0001.MP4", "0123456789");
    // A number added to the name still counts as the same name, so this is a twin of IMG_0001.JPG
    // with its 5 bytes.
    writeFile(footage + "/IMG_0001_2.JPG", "12345");
    // The next files would match by name and size, but lie where the search does not go: in a
    // hidden folder, in a .fcpbundle, and in Audio, which is not among the folders asked for.
    writeFile(footage + "/.h/HIDDEN.MP4", "0123456789");
    writeFile(footage + "/X.fcpbundle/BUNDLED.MP4", "0123456789");
    writeFile(project.path() + "/Audio/ZOOM1.WAV", "0123");
    const QTemporaryDir outside;
    writeFile(outside.path() + "/LINKED.MP4", "0123456789");
    // Neither a link to a folder nor a link to a file counts as a twin, though both lead to a
    // matching LINKED.MP4.
    QFile::link(outside.path(), footage + "/link");
    QFile::link(outside.path() + "/LINKED.MP4", footage + "/LINKED.MP4");

    QList<CardkeepFileMapping> mappings{mappingOf("C0001.MP4", 10), mappingOf("C0001.MP4", 11), mappingOf("IMG_0001.JPG", 5),
                                        mappingOf("HIDDEN.MP4", 10), mappingOf("BUNDLED.MP4", 10), mappingOf("LINKED.MP4", 10),
                                        mappingOf("ZOOM1.WAV", 4),   mappingOf("OTHER.MP4", 10)};
    CardkeepStructureBuilder::shared().detectDuplicates(mappings, project.path(), {"Footage"});
    // Index 1 has the name of the twin but 11 bytes instead of 10, so it is no duplicate. Index 2
    // is the numbered copy.
    const bool expected[] = {true, false, true, false, false, false, false, false};
    for (int i = 0; i < mappings.size(); ++i) EXPECT_EQ(mappings[i].isDuplicate, expected[i]) << i;
    EXPECT_EQ(mappings[0].twinPaths, QStringList{twin});

    // Names beyond ASCII fold their case as the names asked about do; every twin of a name is found,
    // a numbered copy among them.
    const QString umlaut = writeFile(footage + "/Tag 1/Ärger Öl.mov", "012");
    const QStringList both{writeFile(footage + "/A/C0009.MP4", "0123456"), writeFile(footage + "/B/c0009_1.mp4", "0123456")};
    QList<CardkeepFileMapping> more{mappingOf("ÄRGER ÖL.MOV", 3), mappingOf("C0009.MP4", 7)};
    CardkeepStructureBuilder::shared().detectDuplicates(more, project.path(), {"Footage"});
    EXPECT_EQ(more[0].twinPaths, QStringList{umlaut});
    QStringList found = more[1].twinPaths;
    // The order in which twins are found is not part of the contract, so the list is sorted before
    // it is compared.
    found.sort();
    EXPECT_EQ(found, both);

    QList<CardkeepFileMapping> none{mappingOf("C0001.MP4", 10)};
    // A missing project simply has no duplicates.
    CardkeepStructureBuilder::shared().detectDuplicates(none, project.path() + "/missing", {"Footage"});
    // This folder lies above the project and so contains the twin of C0001.MP4. The mark staying
    // false shows that it was not searched.
    CardkeepStructureBuilder::shared().detectDuplicates(none, project.path(), {"../.."});
    EXPECT_FALSE(none[0].isDuplicate);
}

TEST(CardkeepDuplicates, FoldersOnlyForPlannedFiles) {
    const QTemporaryDir project;
    const QString p = project.path();
    // Destinations are file paths. The folders to make are their parents, and two files may share
    // one.
    QList<CardkeepFileMapping> mappings{mappingOf("A.MP4", 1, p + "/02_Footage/Day 1/A.MP4"),
                                        mappingOf("B.MP4", 1, p + "/02_Footage/Day 1/B.MP4"),
                                        mappingOf("C.WAV", 1, p + "/03_Audio/Boom/C.WAV")};
    ASSERT_TRUE(CardkeepStructureBuilder::shared().createFolderStructure(p, mappings));
    EXPECT_EQ(QDir(p).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"02_Footage", "03_Audio"}));
    EXPECT_TRUE(QFileInfo(p + "/02_Footage/Day 1").isDir());
    EXPECT_TRUE(QDir(p + "/03_Audio").entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{"Boom"});
    // Nothing planned is a success and not an error.
    EXPECT_TRUE(CardkeepStructureBuilder::shared().createFolderStructure(p, {}));

    // A plain file where a folder is needed. The error then names the folder that could not be
    // made, not the planned file.
    writeFile(p + "/Blocked", "a file");
    const auto blocked = CardkeepStructureBuilder::shared().createFolderStructure(p, {mappingOf("D.MP4", 1, p + "/Blocked/Day/D.MP4")});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().path, p + "/Blocked/Day");
    EXPECT_EQ(blocked.error().errorCode, ENOTDIR);

    // Folders only below the project folder, and only while it exists: one that is gone (its disk
    // unplugged) is not made again, nor is anything outside it.
    const QString gone = p + "/Gone Project";
    // The first project folder does not exist, and the second destination climbs out of one that
    // does. They are told apart by ENOENT and EINVAL.
    const struct {
        QString folder;
        int error;
    } refused[] = {{gone + "/02_Footage/Day 1", ENOENT}, {p + "/../Beside/Day 1", EINVAL}};
    for (const auto& c : refused) {
        // The first case passes the missing folder as the project, the second the existing one.
        const auto made = CardkeepStructureBuilder::shared().createFolderStructure(
            c.folder.startsWith(gone) ? gone : p, {mappingOf("E.MP4", 1, c.folder + "/E.MP4")});
        ASSERT_FALSE(made) << c.folder.toStdString();
        EXPECT_EQ(made.error().errorCode, c.error) << c.folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(gone));
    // Beside would have been made next to the project folder, so that is where to look for it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(p).path() + "/Beside"));
}

// What the previews count as in the project already is what the copy decides: bytes decide,
// wherever the file lies in the project, and a file already in place is never written again,
// skipped or not.
TEST(CardkeepDuplicates, TheCopysDecisionsUnderEitherChoice) {
    using Kind = CardkeepCopyDecision::Kind;
    const QTemporaryDir project, card;
    const QString p = project.path();
    struct Case {
        const char* label;
        QString planned;         // relative to the project
        QString existing;        // a file already in the project, relative to it; none when empty
        bool sameBytes;          // the existing file holds the card file's bytes (same size either way)
        // The decision expected when duplicates are skipped, and the one when they are copied.
        Kind skipping, copying;
    };
    // The sound file lies outside Footage, so it is never marked as a duplicate. It is still
    // alreadyThere under both choices because the same bytes are at its planned place.
    const Case cases[] = {
        {"new clip", "Footage/Video/C0001.MP4", {}, false, Kind::copy, Kind::copy},
        {"identical twin in another footage folder", "Footage/Video/C0002.MP4", "Footage/Day 1/C0002.MP4", true,
         Kind::skipped, Kind::copy},
        {"identical at its planned place", "Footage/Video/C0003.MP4", "Footage/Video/C0003.MP4", true, Kind::skipped,
         Kind::alreadyThere},
        {"sound file in place outside the footage folder", "Audio/ZOOM0001.WAV", "Audio/ZOOM0001.WAV", true,
         Kind::alreadyThere, Kind::alreadyThere},
        {"same name and size, other bytes", "Footage/Video/C0004.MP4", "Footage/Video/C0004.MP4", false, Kind::copy,
         Kind::copy},
    };
    QList<CardkeepFileMapping> mappings;
    for (const Case& c : cases) {
        const QString name = QFileInfo(c.planned).fileName();
        // Fills 64 bytes with the character before the suffix: C0002.MP4 has nine characters, so
        // index 4 gives 64 times the digit 2.
        const QByteArray bytes = QByteArray(64, name[name.size() - 5].toLatin1());
        CardkeepFileMapping mapping = mappingOf(name, bytes.size(), p + "/" + c.planned);
        // Holds the full path of the file on the card, since the decider has to read its bytes.
        mapping.source.relativePath = writeFile(card.path() + "/" + name, bytes);
        // The other content has the same length, so name and size agree and only reading the bytes
        // tells the two apart.
        if (!c.existing.isEmpty()) writeFile(p + "/" + c.existing, c.sameBytes ? bytes : QByteArray(bytes.size(), '#'));
        mappings.append(mapping);
    }
    CardkeepStructureBuilder::shared().detectDuplicates(mappings, p, {"Footage"});
    for (const bool skip : {true, false}) {
        // Deciding may change the destination paths, so each call gets its own copy and the marks
        // in mappings stay as detected.
        QList<CardkeepFileMapping> decided = mappings;
        // The kinds returned are those for skipping, whatever skip says. The choice affects only
        // the names given to the mappings.
        const QList<CardkeepCopyDecision> found = CardkeepCopyDecider::decideRunFindingInProject(decided, skip);
        QList<CardkeepFileMapping> copied = mappings;
        const QList<CardkeepCopyDecision> copying = CardkeepCopyDecider::decideRun(copied, false);
        // The loop below indexes the decisions by case, so a shorter list has to stop the test
        // here.
        ASSERT_EQ(found.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].label) + (skip ? ", planned skipping" : ", planned copying"));
            EXPECT_EQ(found[i].kind, cases[i].skipping) << "found with duplicates skipped, whatever the choice";
            // Both skipped and alreadyThere count as in the project, so a preview need not tell
            // them apart.
            EXPECT_EQ(found[i].isInProject(), cases[i].skipping != Kind::copy);
            EXPECT_EQ(copying[i].kind, cases[i].copying);
        }
        // The mappings are named for the choice made: the other bytes go beside the file in place.
        EXPECT_EQ(decided[4].destinationPath, p + "/Footage/Video/C0004_2.MP4");
    }
}
