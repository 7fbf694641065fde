/*
 * Checks the log of file moves: each logMove() call adds one JSON object on a line of its own and
 * leaves the earlier bytes alone. The file is read back raw first, to check the line ends, and
 * then parsed line by line. A log whose folder does not exist is given up without an error.
 */
#include "core/Logger.h"

#include "core/JsonValues.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;

TEST(Logger, AppendsOneParsableLinePerMove) {
    QTemporaryDir dir;
    const QString path = dir.filePath("actions.log");
    Logger logger(path);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // Quotes and a backslash break the JSON line unless escaped, and the other letters need
    // correct UTF-8.
    const QString odd = QString::fromUtf8("/dl/\"quoted\" back\\slash Müller ♫.wav");

    // Read before and after the moves, the clock brackets the logged time without fixing it.
    const double before = now();
    logger.logMove(odd, "/Work/Show/Audio/a.wav", first);
    const QByteArray afterFirst = test::readFile(path);
    logger.logMove("/dl/b.wav", "/Work/Show/Audio/b.wav", second);
    const QByteArray content = test::readFile(path);

    ASSERT_TRUE(afterFirst.endsWith('\n'));
    EXPECT_EQ(afterFirst.count('\n'), 1);
    EXPECT_TRUE(content.startsWith(afterFirst)) << "the earlier line is unchanged";
    // The last newline is dropped first, or split() would add an empty third line.
    const QList<QByteArray> lines = content.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 2);

    const Json one = parseJson(lines[0]);
    const Json two = parseJson(lines[1]);
    ASSERT_FALSE(one.is_discarded());
    ASSERT_FALSE(two.is_discarded());
    EXPECT_EQ(fromStd(one["from"]), odd);
    EXPECT_EQ(one["to"], "/Work/Show/Audio/a.wav");
    EXPECT_EQ(fromStd(one["itemId"]), uuidToString(first));
    EXPECT_EQ(fromStd(two["itemId"]), uuidToString(second));
    EXPECT_TRUE(uuidFromString(fromStd(one["id"])));
    // Hex digits are written in upper case, as uuidToString() does.
    EXPECT_EQ(fromStd(one["id"]), fromStd(one["id"]).toUpper());
    EXPECT_NE(one["id"], two["id"]);
    EXPECT_GE(one["time"].get<double>(), before);
    EXPECT_LE(one["time"].get<double>(), now());
    // The five are id, time, from, to and itemId; a new field has to be added here.
    EXPECT_EQ(one.size(), 5u);
}

TEST(Logger, KeepsWhatIsThere) {
    QTemporaryDir dir;
    const QString path = test::writeFile(dir.filePath("actions.log"), "{\"earlier\":1}\n");
    Logger(path).logMove("/a", "/b", QUuid::createUuid());
    const QByteArray content = test::readFile(path);
    EXPECT_TRUE(content.startsWith("{\"earlier\":1}\n"));
    EXPECT_EQ(content.count('\n'), 2);
}

TEST(Logger, MissingFolderFailsSilentlyAndCreatesNothing) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("Kestrune");
    Logger(missing + "/actions.log").logMove("/a", "/b", QUuid::createUuid());
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Lists hidden entries too, so a stray temporary file would also be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(Logger, SharedLogLivesInTheApplicationFolder) {
    test::TempHome home;
    EXPECT_EQ(Logger::shared().logPath(), home.appSupport() + "/actions.log");
}
