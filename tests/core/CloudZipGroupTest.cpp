/*
 * Checks how the part names of a split cloud download are read and how a group of parts is judged.
 * parse() turns a name into a group identity, a folder name, a total and a part number. A group
 * then decides from its expected count and received parts whether it is complete, and picks a name
 * for the merge folder. The tests are tables of plain values and need no files on disk.
 */
#include "core/CloudZipGroup.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(CloudZipGroup, ParsesPartNames) {
    struct Case { const char* name; const char* baseName; const char* folderName; std::int64_t total; std::int64_t part; };
    // The base name is rebuilt with the count as a number, which is why 02 and 2 meet in one
    // group. Date and time need the right number of digits but are not checked as calendar values,
    // and part 000 parses although it does not count towards a complete group.
    const Case cases[] = {
        {"Footage-20240115T093012Z-2-001.zip", "Footage-20240115T093012Z-2", "Footage", 2, 1},
        {"Footage-20240115T093012Z-2-002.zip", "Footage-20240115T093012Z-2", "Footage", 2, 2},
        // "02" and "2" are the same group.
        {"Footage-20240115T093012Z-02-001.zip", "Footage-20240115T093012Z-2", "Footage", 2, 1},
        {"My-Folder-Name-20240115T093012Z-3-003.zip", "My-Folder-Name-20240115T093012Z-3", "My-Folder-Name", 3, 3},
        // Greedy folder name: only the last timestamp-count-part triple is split off.
        {"A-20240115T093012Z-2-001-20240116T000000Z-5-004.zip", "A-20240115T093012Z-2-001-20240116T000000Z-5",
         "A-20240115T093012Z-2-001", 5, 4},
        {"Footage-20240115T093012Z-999-999.zip", "Footage-20240115T093012Z-999", "Footage", 999, 999},
        {"Footage-20240115T093012Z-2-000.zip", "Footage-20240115T093012Z-2", "Footage", 2, 0},
        {"Footage-99999999T999999Z-2-001.zip", "Footage-99999999T999999Z-2", "Footage", 2, 1},
        // A count beyond 64 bits reads as 0.
        {"F-20240115T093012Z-99999999999999999999-001.zip", "F-20240115T093012Z-0", "F", 0, 1},
        {"..-20240115T093012Z-2-001.zip", "..-20240115T093012Z-2", "..", 2, 1},
    };
    for (const auto& c : cases) {
        const auto parsed = CloudZipGroup::parse(QString::fromUtf8(c.name));
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->baseName, QString::fromUtf8(c.baseName)) << c.name;
        EXPECT_EQ(parsed->folderName, QString::fromUtf8(c.folderName)) << c.name;
        EXPECT_EQ(parsed->totalParts, c.total) << c.name;
        EXPECT_EQ(parsed->partNumber, c.part) << c.name;
    }
}

TEST(CloudZipGroup, RejectsNearMisses) {
    // The whole name must match, with case respected, so a trailing space or a browser's
    // partial-download suffix is enough for a refusal.
    const char* names[] = {
        "Footage-20240115T093012Z-001.zip",       // no count
        "Footage-20240115T093012Z-2-01.zip",      // two-digit part
        "Footage-20240115T093012Z-2-1000.zip",    // four-digit part: at most 999 parts
        "Footage-20240115T093012Z-2-001.ZIP",     // extension case
        "Footage-20240115t093012z-2-001.zip",     // timestamp letters case
        "-20240115T093012Z-2-001.zip",            // empty folder name
        "Footage-20240115T093012Z-2-001.zip.crdownload",
        "Footage-20240115T093012Z--001.zip",
        "Footage-2024011T093012Z-2-001.zip",      // seven-digit date
        "Footage-20240115T093012Z-x-001.zip",
        "Footage-20240115T093012Z-2-001.zip ",
        "Footage.zip",
        "",
    };
    for (const char* name : names) EXPECT_FALSE(CloudZipGroup::parse(QString::fromUtf8(name))) << name;
}

namespace {

CloudZipGroup groupOf(std::int64_t expected, std::initializer_list<std::int64_t> parts) {
    CloudZipGroup group;
    group.expectedPartCount = expected;
    // The completeness checks depend on part numbers, so each part gets a new id and an empty
    // path.
    for (std::int64_t n : parts) group.receivedParts.append({QUuid::createUuid(), QString(), n});
    return group;
}

}  // namespace

TEST(CloudZipGroup, CompleteMeansEveryDistinctPartOneToN) {
    struct Case { const char* what; CloudZipGroup group; std::int64_t distinct; bool complete; };
    // Only distinct numbers from 1 to the expected count are counted, so with 2 expected, parts 1
    // and 3 give 1 and the group stays incomplete. An expected count of 0 is not complete even
    // with no parts, although 0 of 0 would match.
    const Case cases[] = {
        {"all of 3", groupOf(3, {2, 3, 1}), 3, true},
        {"single part archive", groupOf(1, {1}), 1, true},
        {"2 of 3", groupOf(3, {1, 2}), 2, false},
        {"count 0", groupOf(0, {1}), 0, false},
        {"count 0, no parts", groupOf(0, {}), 0, false},
        {"a part twice", groupOf(2, {1, 1}), 1, false},
        {"parts 001 and 003 of 2", groupOf(2, {1, 3}), 1, false},
        {"part 000", groupOf(1, {0}), 0, false},
        {"duplicate among all", groupOf(2, {1, 2, 2}), 2, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.group.distinctPartCount(), c.distinct) << c.what;
        EXPECT_EQ(c.group.isComplete(), c.complete) << c.what;
    }
}

TEST(CloudZipGroup, MergeFolderFallsBackToBaseNameForUnusableNames) {
    struct Case { const char* firstPart; const char* baseName; const char* folder; };
    // The folder name is read from the first part's file name and trimmed, so " Footage " gives
    // Footage. If that leaves nothing, or a dot name such as .., or the file name does not parse,
    // the base name is used as it stands, spaces included. A folder named .. would otherwise mean
    // the parent directory.
    const Case cases[] = {
        {"/dl/Footage-20240115T093012Z-2-001.zip", "Footage-20240115T093012Z-2", "Footage"},
        {"/dl/..-20240115T093012Z-2-001.zip", "..-20240115T093012Z-2", "..-20240115T093012Z-2"},
        {"/dl/.-20240115T093012Z-2-001.zip", ".-20240115T093012Z-2", ".-20240115T093012Z-2"},
        {"/dl/ -20240115T093012Z-2-001.zip", " -20240115T093012Z-2", " -20240115T093012Z-2"},
        {"/dl/ Footage -20240115T093012Z-2-001.zip", " Footage -20240115T093012Z-2", "Footage"},
        {"/dl/not-a-part.zip", "X-20240115T093012Z-2", "X-20240115T093012Z-2"},
    };
    for (const auto& c : cases) {
        CloudZipGroup group;
        group.baseName = QString::fromUtf8(c.baseName);
        group.receivedParts.append({QUuid::createUuid(), QString::fromUtf8(c.firstPart), 1});
        EXPECT_EQ(group.mergeFolderName(), QString::fromUtf8(c.folder)) << c.firstPart;
    }
    // With no parts received there is no file name to parse, so the base name is the result.
    CloudZipGroup empty;
    empty.baseName = "B-20240115T093012Z-2";
    EXPECT_EQ(empty.mergeFolderName(), "B-20240115T093012Z-2");
}
