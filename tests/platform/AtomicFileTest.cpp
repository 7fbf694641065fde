/*
 * These tests run AtomicFile on real files in a fresh temporary home: replacing, creating without
 * replacing, moving a damaged file aside and clearing leftovers. Writes return an error or
 * nothing, so EXPECT_FALSE on a write means that it succeeded. Several cases end by counting the
 * files in the folder, which shows whether a temporary was left beside the target.
 */
#include "platform/AtomicFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    TempHome home;
    const QString file = home.path() + "/x.json";
    writeFile(file, "old");
    EXPECT_FALSE(AtomicFile::write(file, "new content"));
    EXPECT_EQ(readFile(file), "new content");
    // Temporaries have names that begin with a dot, so without QDir::Hidden a leftover would not
    // be counted.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, NamesAtTheLengthLimitAreWrittenToo) {
    TempHome home;
    // 255 bytes, the longest name a folder can hold.
    const QString file = home.path() + "/" + QString(124, QChar(0xE9)) + "xy.json";
    // é takes two bytes in UTF-8: 124 * 2 + 7 for "xy.json" = 255. A temporary named by adding a
    // suffix to the full name would be too long to create.
    ASSERT_EQ(file.section('/', -1).toUtf8().size(), 255);
    EXPECT_FALSE(AtomicFile::writeNew(file, "first"));
    EXPECT_FALSE(AtomicFile::write(file, "second"));
    EXPECT_EQ(readFile(file), "second");
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, FailedWriteKeepsOldFile) {
    TempHome home;
    const QString file = writeFile(home.path() + "/x.json", "old");
    AtomicFile::setFailAfterBytesForTesting(3);
    EXPECT_EQ(AtomicFile::write(file, "much longer content"), AtomicFileError::writeFailed);
    // The setting is static and outlives this test; left at 3, it would reach later writes in the
    // same process.
    AtomicFile::setFailAfterBytesForTesting(-1);
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, KeepAsideTwiceInOneSecondKeepsBoth) {
    TempHome home;
    const QString file = home.path() + "/config.json";
    writeFile(file, "first");
    const auto a = AtomicFile::keepAside(file);
    writeFile(file, "second");
    const auto b = AtomicFile::keepAside(file);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(a->contains("config.json.unreadable-"));
    EXPECT_EQ(readFile(*a), "first");
    EXPECT_EQ(readFile(*b), "second");
    EXPECT_FALSE(QFile::exists(file));
    // The second call moved the file away, so there is nothing left to keep and the result is
    // empty.
    EXPECT_FALSE(AtomicFile::keepAside(file));
}

TEST(AtomicFile, WriteNewNeverReplacesAndReportsErrno) {
    TempHome home;
    const QString file = writeFile(home.path() + "/log.json", "first");
    int error = 0;
    // The name being taken shows up as a failed rename with EEXIST, and the first content stays.
    EXPECT_EQ(AtomicFile::writeNew(file, "second", &error), AtomicFileError::renameFailed);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_FALSE(AtomicFile::writeNew(home.path() + "/other.json", "new", &error));
    EXPECT_EQ(readFile(home.path() + "/other.json"), "new");

    // The parent folder is not created, so the write already fails at its temporary.
    EXPECT_EQ(AtomicFile::write(home.path() + "/missing/x.json", "x", &error), AtomicFileError::cannotCreateTemporary);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(AtomicFile, StaleTemporariesAreRemovedAndNothingElse) {
    TempHome home;
    const QString folder = home.path() + "/app";
    for (const char* name : {".config.json.tmp-a1B2c3", ".analytics_queue.json.tmp-XYZ789"})
        writeFile(folder + "/" + name, "half written");
    // Near misses: five characters after the dash instead of six, no leading dot, no ".tmp-" part.
    const QStringList kept{"config.json", ".config.json.tmp-short", "notes.tmp-a1B2c3", ".hidden"};
    for (const QString& name : kept) writeFile(folder + "/" + name, "keep");
    // A folder and a link stay even when their names match the pattern.
    QDir().mkpath(folder + "/.dir.tmp-a1B2c3");
    QFile::link(folder + "/config.json", folder + "/.link.tmp-a1B2c3");

    EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder), 2);
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    QStringList expected = kept + QStringList{".dir.tmp-a1B2c3", ".link.tmp-a1B2c3"};
    expected.sort();
    EXPECT_EQ(left, expected);
}
