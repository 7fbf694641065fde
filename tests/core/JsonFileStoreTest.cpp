/*
 * Exercises a JSON file store against real files in temporary folders: reading, replacing, and
 * setting unusable content aside. A failed read leaves the file alone; the next write first moves
 * the old content to a store.json.unreadable-* name and then writes the new. A caller that rejects
 * content which parsed well gets the same treatment by calling markUnreadable before it writes.
 */
#include "core/JsonFileStore.h"

#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Element reader handed to readArray. One refused element spoils the whole array, so [1,-2] yields
// nothing rather than a list holding 1.
std::optional<int> positive(const Json& value) {
    const auto n = jsonInteger(value);
    if (!n || *n <= 0) return std::nullopt;
    return static_cast<int>(*n);
}

// Returns bare file names, so callers must join them with the folder before reading.
QStringList keptAside(const QTemporaryDir& dir) { return QDir(dir.path()).entryList({"store.json.unreadable-*"}); }

}  // namespace

TEST(JsonFileStore, MissingFileReadsNothingAndIsWritten) {
    QTemporaryDir dir;
    JsonFileStore store(dir.filePath("store.json"));
    EXPECT_EQ(store.readArray(positive), std::nullopt);
    ASSERT_TRUE(store.write(OrderedJson::array({1, 2})));
    EXPECT_EQ(store.readArray(positive), (QList<int>{1, 2}));
    // A missing file is not unusable content, so nothing is set aside.
    EXPECT_TRUE(keptAside(dir).isEmpty());
}

// The program's folder deleted, or renamed aside, while the program runs: the next write makes it
// again and the file is there for the next start, whole.
TEST(JsonFileStore, AFolderGoneWhileInUseIsMadeAgainByTheNextWrite) {
    for (const bool renamedAside : {false, true}) {
        SCOPED_TRACE(renamedAside ? "renamed aside" : "deleted");
        QTemporaryDir dir;
        const QString folder = dir.filePath("Kestrune");
        JsonFileStore store(folder + "/store.json");
        ASSERT_TRUE(store.write(OrderedJson::array({1})));
        if (renamedAside) ASSERT_TRUE(QDir().rename(folder, folder + " old"));
        else ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(store.write(OrderedJson::array({1, 2})));
        // Reads through a new store, so the values must come from the disk and not from the store
        // that wrote them.
        EXPECT_EQ(JsonFileStore(folder + "/store.json").readArray(positive), (QList<int>{1, 2}));
    }
}

TEST(JsonFileStore, UnusableContentIsKeptAsideOnceBeforeItIsReplaced) {
    // In turn: not JSON, JSON that is not an array, an array with a refused element, and an empty
    // file.
    for (const QByteArray& content : {QByteArray("not json"), QByteArray(R"({"a":1})"), QByteArray("[1,-2]"),
                                      QByteArray("")}) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath("store.json"), content);
        JsonFileStore store(path);
        EXPECT_EQ(store.readArray(positive), std::nullopt);
        EXPECT_EQ(readFile(path), content);  // untouched until the next write

        ASSERT_TRUE(store.write(OrderedJson::array({3})));
        // The second write replaces good content, [3], so it must not add another file aside.
        ASSERT_TRUE(store.write(OrderedJson::array({4})));
        const QStringList aside = keptAside(dir);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(aside.first())), content);
        EXPECT_EQ(readFile(path), "[4]");
    }
}

TEST(JsonFileStore, ContentTheCallerRefusesIsKeptAside) {
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("store.json"), R"({"version":99})");
    JsonFileStore store(path);
    const auto json = store.read();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["version"], 99);
    // The read succeeded, so the store has no reason of its own to keep this content; the mark
    // must come before the write that replaces it.
    store.markUnreadable();
    ASSERT_TRUE(store.write(QByteArray("{}")));
    EXPECT_EQ(keptAside(dir).size(), 1);
}
