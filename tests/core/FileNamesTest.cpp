/*
 * Checks that adding a number or version to a file name keeps the extension and shortens the stem
 * just enough for the disk's limit, which is counted differently per kind of disk.
 */
#include "core/FileNames.h"
#include "core/PathChecks.h"

#include <gtest/gtest.h>

using namespace kestrune;

// A numbered or versioned name keeps its extension and fits its disk, however long the name.
TEST(FileNames, ANumberedNameFitsItsDisk) {
    using K = FileSystemKind;
    // Two UTF-16 units, four UTF-8 bytes; a cut must not split it.
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC");
    // A letter and its combining accent, which have to be dropped together.
    const QString accented = QString::fromUtf8("e\xCC\x81");
    struct Case {
        QString name;
        int number;
        bool versioned;
        K disk;
        QString expected;
    };
    // For posix UTF-8 bytes count: 124 "é" are 248, plus 6 for "_2.mov" makes 254, and one more
    // would make 256. For exfat UTF-16 units count, so 249 fit: 249 + 6 = 255.
    const Case cases[] = {
        {"clip.mov", 2, false, K::posix, "clip_2.mov"},
        {"notes", 3, false, K::exfat, "notes_3"},
        {".hidden", 2, false, K::posix, ".hidden_2"},
        {"mix.final.wav", 2, true, K::posix, "mix.final_v2.wav"},
        {"Stems", 12, true, K::ntfs, "Stems_v12"},
        {QString(251, u'a') + ".wav", 2, false, K::posix, QString(249, u'a') + "_2.wav"},
        {QString(251, u'a') + ".wav", 2, true, K::fat, QString(248, u'a') + "_v2.wav"},
        {QString(251, u'\u00e9') + ".mov", 2, false, K::exfat, QString(249, u'\u00e9') + "_2.mov"},
        {QString(251, u'\u00e9') + ".mov", 2, false, K::posix, QString(124, u'\u00e9') + "_2.mov"},
        {clapper.repeated(125) + ".mov", 10, false, K::ntfs, clapper.repeated(124) + "_10.mov"},
        {accented.repeated(127), 2, true, K::exfat, accented.repeated(126) + "_v2"},
        {QString(255, u'x'), 100, false, K::posix, QString(251, u'x') + "_100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(12).toStdString() + " " + std::to_string(c.name.size()));
        const QString named = c.versioned ? versionedName(c.name, c.number, c.disk) : numberedName(c.name, c.number, c.disk);
        EXPECT_EQ(named, c.expected) << named.size();
        EXPECT_LE(nameLength(named, c.disk), kMaxNameLength);
        EXPECT_TRUE(PathChecks::component(named, c.disk));
    }
}
