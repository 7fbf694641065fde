/*
 * Checks the rules that names and paths must pass before they are used on a disk. component() and
 * components() judge a name and refuse it with a reason; isUnder(), liesInside() and joinInside()
 * decide whether a path stays within a root; nameOnDisk() rewrites a name from outside instead of
 * refusing it. The two sides are tied together: what nameOnDisk() gives, component() has to take
 * for the same disk. Most tests are tables of cases, and the last one tries the same rules on real
 * mounted file systems.
 */
#include "core/PathChecks.h"
#include "support/ImageMount.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace kestrune;

// Outer blanks are trimmed before the name is judged, so " .. " is refused like "..", and 255
// letters between blanks still fit. Only the exact names "." and ".." are special: "..hidden"
// passes.
TEST(PathChecks, SingleComponent) {
    struct Case { QString input; std::optional<QString> expected; };
    // The limit counts bytes, not letters. An accented letter here takes two, so 127 make 254 and
    // fit while 128 make 256 and do not. The emoji takes four: 63 make 252, 70 make 280.
    const Case cases[] = {
        {"Music", "Music"},
        {" x ", "x"},
        {"Sound FX", "Sound FX"},
        {"..hidden", "..hidden"},
        {".cache", ".cache"},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {"..", std::nullopt},
        {" .. ", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {QString("a") + QChar(0) + "b", std::nullopt},
        // A folder name holds at most 255 bytes (UTF-8), whatever the letters.
        {QString(255, 'a'), QString(255, 'a')},
        {" " + QString(255, 'a') + " ", QString(255, 'a')},
        {QString(256, 'a'), std::nullopt},
        {QString(127, u'\u00e9'), QString(127, u'\u00e9')},
        {QString(128, u'\u00e9'), std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(63), QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(63)},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(70), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = PathChecks::component(c.input);
        if (c.expected) {
            ASSERT_TRUE(result) << c.input.toStdString();
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result) << c.input.toStdString();
            EXPECT_FALSE(result.error().message().isEmpty());
            // The refused inputs of more than 100 units are just the ones that are too long, so
            // their message has to name the limit.
            if (c.input.size() > 100) EXPECT_TRUE(result.error().message().contains("255")) << c.input.toStdString();
        }
    }
}

TEST(PathChecks, SeveralComponents) {
    EXPECT_EQ(*PathChecks::components("Audio/Music"), QStringList({"Audio", "Music"}));
    // Blanks are trimmed from each part, not only from the ends of the whole text.
    EXPECT_EQ(*PathChecks::components(" Audio / Music "), QStringList({"Audio", "Music"}));
    EXPECT_EQ(*PathChecks::components("Music"), QStringList({"Music"}));
    // An empty part is an error and is not skipped, which is why a leading, trailing or doubled
    // slash is refused.
    for (const char* bad : {"Audio/../x", "/Audio", "Audio/", "Audio//Music", "", "./Audio"}) {
        const auto result = PathChecks::components(bad);
        ASSERT_FALSE(result) << bad;
        // The error carries the whole text as typed: for "Audio/../x" that is all of it, not the
        // ".." at fault.
        EXPECT_EQ(result.error().input, bad);
    }
}

TEST(PathChecks, IsUnderComparesWholeComponents) {
    struct Case { const char* path; const char* root; bool under; };
    const Case cases[] = {
        {"/Work", "/Work", true},
        {"/Work/x", "/Work", true},
        {"/Work/x", "/Work/", true},
        {"/Work2/x", "/Work", false},
        {"/Work2", "/Work", false},
        {"/Wor", "/Work", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/x", "", false},
        {"/Work/../etc", "/Work", true},  // lexical cleaning is liesInside's job
    };
    // A plain prefix test would put "/Work2" under "/Work"; the root has to end where a component
    // ends. The root counts as under itself, its trailing slash does not matter, and an empty root
    // holds nothing. Nothing is resolved here, so a path containing ".." has to go through
    // liesInside() instead.
    for (const auto& c : cases) EXPECT_EQ(PathChecks::isUnder(c.path, c.root), c.under) << c.path << " in " << c.root;
}

TEST(PathChecks, LiesInsideAfterCleaning) {
    struct Case { const char* path; const char* root; bool inside; };
    const Case cases[] = {
        {"/Work/Show/Audio/../Music/a.wav", "/Work/Show", true},
        {"/Work/Show/../Other/a.wav", "/Work/Show", false},
        {"/Work/Show/./a.wav", "/Work/Show/.", true},
        {"/Work//Show/a.wav", "/Work/Show/", true},
        {"/Work/Show2", "/Work/Show", false},
        {"/etc/passwd", "/", true},
    };
    // Both sides are cleaned before they are compared: "/Work/Show/../Other/a.wav" becomes
    // "/Work/Other/a.wav" and is outside, while "Audio/../Music" stays within the root.
    for (const auto& c : cases)
        EXPECT_EQ(PathChecks::liesInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

TEST(PathChecks, JoinInsideRefusesEscapes) {
    EXPECT_EQ(*PathChecks::joinInside("/Work/Show", "Audio/Music"), "/Work/Show/Audio/Music");
    EXPECT_EQ(*PathChecks::joinInside("/Work/Show/", " Audio "), "/Work/Show/Audio");
    // The relative path is split into components, each held to the rules for a name, so the ".."
    // is what gets refused.
    EXPECT_EQ(PathChecks::joinInside("/Work/Show", "../Other").error().kind, PathCheckError::Kind::dotName);
    // "/etc" splits into an empty part and "etc". It is refused for the empty part and not taken
    // as an absolute path that would replace the root.
    EXPECT_EQ(PathChecks::joinInside("/Work/Show", "/etc").error().kind, PathCheckError::Kind::empty);
}

// What FAT, exFAT and NTFS refuse in a typed name, with the reason; every other disk takes it.
TEST(PathChecks, ATypedNameIsHeldToTheDestinationsDisk) {
    using K = FileSystemKind;
    using E = PathCheckError::Kind;
    struct Case {
        QString name;
        K disk;
        std::optional<E> refusal;  // none: taken
        // What the error should point at: the forbidden character itself, its code such as U+0001
        // when it is a control character, or the device name as typed, without the blanks around
        // it.
        QString character = {};
    };
    // Where several things are wrong, one is reported: "C:\Media" names the colon, its first bad
    // character, and "Dan" with a tab at the end is refused for the character, not as a trailing
    // blank. Device names count only as the whole part before the first dot, so "CON.txt" is
    // refused, while "CONFORM", "COM10" and "x.AUX" are taken.
    const Case cases[] = {
        {"Anna: Lav", K::exfat, E::diskCharacter, ":"},
        {"Anna: Lav", K::posix, std::nullopt},
        {"Boom?", K::fat, E::diskCharacter, "?"},
        {"Eve<1>", K::ntfs, E::diskCharacter, "<"},
        {"A|B", K::exfat, E::diskCharacter, "|"},
        {"Best*", K::ntfs, E::diskCharacter, "*"},
        {"The \"cut\"", K::fat, E::diskCharacter, "\""},
        {"C:\\Media", K::exfat, E::diskCharacter, ":"},
        {"back\\slash", K::ntfs, E::diskCharacter, "\\"},
        {QString("Take") + QChar(0x01), K::exfat, E::diskCharacter, "U+0001"},
        {QString("Take") + QChar(0x1f) + "2", K::fat, E::diskCharacter, "U+001F"},
        {QString("Take") + QChar(0x1f) + "2", K::posix, std::nullopt},
        // A final dot is refused or dropped, which would make another name of it; FAT and NTFS
        // refuse a final blank too. The name is judged as given: a stored one is written so.
        {"Final.", K::fat, E::diskTrailing},
        {"Final.", K::exfat, E::diskTrailing},
        {"Final. ", K::ntfs, E::diskTrailing},
        {"Final.", K::posix, std::nullopt},
        {"Dan ", K::ntfs, E::diskTrailing},
        {"Dan ", K::fat, E::diskTrailing},
        {"Dan ", K::exfat, std::nullopt},
        {"Dan ", K::posix, std::nullopt},
        {" Dan", K::ntfs, std::nullopt},
        {"Dan\t", K::ntfs, E::diskCharacter, "U+0009"},
        {"v1.2 final", K::ntfs, std::nullopt},
        {".hidden", K::fat, std::nullopt},
        {"Café – Zoë 🎬", K::exfat, std::nullopt},
        {"Cam A (wide) #2 & more", K::ntfs, std::nullopt},
        // Windows reads the part before the first dot, blanks at its end aside, as a device: NTFS
        // refuses the name, FAT and exFAT take it but Windows cannot open it.
        {"Aux", K::ntfs, E::diskDeviceName, "Aux"},
        {"CON.txt", K::fat, E::diskDeviceName, "CON"},
        {"com1.wav", K::exfat, E::diskDeviceName, "com1"},
        {"LPT9", K::ntfs, E::diskDeviceName, "LPT9"},
        {"nul.tar.gz", K::ntfs, E::diskDeviceName, "nul"},
        {"PRN .wav", K::exfat, E::diskDeviceName, "PRN"},
        {" prn", K::fat, E::diskDeviceName, "prn"},
        {" prn ", K::exfat, E::diskDeviceName, "prn"},
        {"COM\u00b2", K::ntfs, E::diskDeviceName, "COM\u00b2"},
        {"Aux", K::posix, std::nullopt},
        {"Aux Sends", K::ntfs, std::nullopt},
        {"Auxiliary.wav", K::fat, std::nullopt},
        {"CONFORM", K::exfat, std::nullopt},
        {"COM0", K::ntfs, std::nullopt},
        {"COM10", K::ntfs, std::nullopt},
        {"LPT", K::ntfs, std::nullopt},
        {"x.AUX", K::ntfs, std::nullopt},
        {"AUX_.wav", K::ntfs, std::nullopt},
        // Each disk's own measure: 255 UTF-16 units on FAT, exFAT and NTFS, 255 bytes elsewhere.
        {QString(200, u'\u00e9'), K::exfat, std::nullopt},
        {QString(200, u'\u00e9'), K::posix, E::tooLong},
        {QString(255, u'x'), K::fat, std::nullopt},
        {QString(256, u'x'), K::ntfs, E::tooLong},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(127), K::ntfs, std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(128), K::exfat, E::tooLong},
        // The rules of every disk hold on each.
        {"a/b", K::exfat, E::containsSlash},
        {"..", K::fat, E::dotName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on " + FileSystemType::displayName(c.disk).toStdString());
        // The disk's rules have to see the name before any trimming: "Dan " is refused on NTFS for
        // just that last blank.
        const auto result = PathChecks::component(c.name, c.disk);
        if (!c.refusal) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, *c.refusal);
        // The name comes back as given, blanks included: for " prn " the input keeps them while
        // the character field holds "prn".
        EXPECT_EQ(result.error().input, c.name);
        if (*c.refusal == E::diskCharacter) {
            EXPECT_EQ(result.error().character, c.character);
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
            EXPECT_TRUE(result.error().message().contains(c.character));
        }
        if (*c.refusal == E::diskTrailing)
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
        if (*c.refusal == E::diskDeviceName) {
            EXPECT_EQ(result.error().character, c.character);
            EXPECT_TRUE(result.error().message().contains(c.character));
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
        }
        // 200 accented letters are 200 UTF-16 units, which exFAT holds, but 400 bytes, which is
        // too long elsewhere. The emoji takes two units, so 127 make 254 and fit on NTFS, while
        // 128 make 256 and do not fit on exFAT.
        if (*c.refusal == E::tooLong) {
            EXPECT_TRUE(result.error().message().contains("255"));
            EXPECT_TRUE(result.error().message().contains(FileSystemType::displayName(c.disk)));
        }
        // A slash and the dot names are refused on every disk. Length counts as a disk rule, even
        // on a POSIX one, because its measure differs from disk to disk.
        EXPECT_EQ(result.error().isDiskRule(), *c.refusal != E::containsSlash && *c.refusal != E::dotName);
    }
}

// A name from outside becomes one the disk can hold, and only as much as it must.
TEST(PathChecks, ANameFromOutsideIsMappedToOneTheDiskCanHold) {
    using K = FileSystemKind;
    struct Case {
        QString name;
        K disk;
        QString expected;
    };
    // Each forbidden character becomes one "_"; on POSIX that means the slash and the null
    // character. Final dots and blanks are cut on FAT and NTFS, but a name of nothing else turns
    // into underscores, so "..." gives "___". An empty name stays empty, which a caller has to
    // expect.
    const Case cases[] = {
        {"Mix: Final?.wav", K::exfat, "Mix_ Final_.wav"},
        {"Mix: Final?.wav", K::posix, "Mix: Final?.wav"},
        {"<Hip Hop | Rap>", K::ntfs, "_Hip Hop _ Rap_"},
        {"Hip Hop / Rap", K::posix, "Hip Hop _ Rap"},
        {"Hip Hop / Rap", K::fat, "Hip Hop _ Rap"},
        {QString("a") + QChar(0) + "b", K::posix, "a_b"},
        {QString("clip") + QChar(0x07) + ".mov", K::exfat, "clip_.mov"},
        {"\"quoted\" *star*.mp3", K::fat, "_quoted_ _star_.mp3"},
        {"Take 1. ", K::fat, "Take 1"},
        {"Take 1. ", K::ntfs, "Take 1"},
        {"Take 1. ", K::posix, "Take 1. "},
        {"...", K::posix, "___"},
        {"...", K::fat, "___"},
        {" ", K::fat, "_"},
        {"", K::fat, ""},
        {" Intro.wav", K::fat, " Intro.wav"},
        {"Café Stems", K::ntfs, "Café Stems"},
        // A device name takes "_" after it, in any case and with any extension.
        {"AUX.wav", K::ntfs, "AUX_.wav"},
        {"con.mp3", K::exfat, "con_.mp3"},
        {"CON.MOV", K::fat, "CON_.MOV"},
        {"COM1.MOV", K::ntfs, "COM1_.MOV"},
        {"lpt1.tar.gz", K::exfat, "lpt1_.tar.gz"},
        {"NUL", K::fat, "NUL_"},
        {"nul. ", K::ntfs, "nul_"},
        {"Con .txt", K::ntfs, "Con_ .txt"},
        {"aux.mov", K::posix, "aux.mov"},
        {"AUX?.wav", K::ntfs, "AUX_.wav"},
        {"Auxiliary.wav", K::ntfs, "Auxiliary.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on " + FileSystemType::displayName(c.disk).toStdString());
        // The device name is looked for after the other changes. "AUX?.wav" is already harmless as
        // "AUX_.wav" and gets no second underscore, while "nul. " becomes a device name only when
        // its end is cut, and so gives "nul_". In "Con .txt" the underscore goes right after the
        // word, before the blank.
        const QString mapped = PathChecks::nameOnDisk(c.name, c.disk);
        EXPECT_EQ(mapped, c.expected);
        // What the mapping gives, the disk's check takes (a name it keeps blanks around aside).
        if (!mapped.isEmpty()) EXPECT_TRUE(PathChecks::component(mapped.trimmed().isEmpty() ? "_" : mapped, c.disk));
    }
}

// A name from outside longer than its disk holds is shortened to fit, keeping its extension, cut
// only between whole characters.
TEST(PathChecks, ALongNameFromOutsideIsShortenedToFit) {
    using K = FileSystemKind;
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // two UTF-16 units, four bytes
    const QString accented = QString::fromUtf8("e\xCC\x81");           // "e" and a combining acute accent
    // The label stands in for the name in failure output, where hundreds of equal letters would
    // tell nothing.
    struct Case {
        const char* label;
        QString name;
        K disk;
        QString expected;
    };
    // The extension's room is set aside first: ".wav" leaves 251 of 255. That holds 251 plain
    // letters; at two bytes each 125 accented ones; of the emoji 125 on NTFS (two units each) but
    // 62 on ext4 (four bytes each). The "e" with its combining accent is two units or three bytes,
    // giving 125 or 83, and the pair is not split.
    const Case cases[] = {
        {"ASCII on exFAT", QString(300, u'a') + ".wav", K::exfat, QString(251, u'a') + ".wav"},
        {"ASCII on ext4", QString(300, u'a') + ".wav", K::posix, QString(251, u'a') + ".wav"},
        {"fits exFAT by units", QString(200, u'\u00e9') + ".wav", K::exfat, QString(200, u'\u00e9') + ".wav"},
        {"two bytes a letter on ext4", QString(200, u'\u00e9') + ".wav", K::posix, QString(125, u'\u00e9') + ".wav"},
        {"emoji on NTFS", clapper.repeated(130) + ".mov", K::ntfs, clapper.repeated(125) + ".mov"},
        {"emoji on ext4", clapper.repeated(130) + ".mov", K::posix, clapper.repeated(62) + ".mov"},
        {"accents on FAT", accented.repeated(130) + ".wav", K::fat, accented.repeated(125) + ".wav"},
        {"accents on ext4", accented.repeated(130) + ".wav", K::posix, accented.repeated(83) + ".wav"},
        {"no extension", QString(300, u'x'), K::ntfs, QString(255, u'x')},
        {"an extension with no room", "a." + QString(300, u'b'), K::exfat, "a." + QString(253, u'b')},
        {"a blank left at the end", QString(254, u'x') + " yy", K::exfat, QString(254, u'x')},
        {"a device name kept apart", "AUX." + QString(300, u'b'), K::ntfs, "AUX_." + QString(250, u'b')},
        {"a device name one too long", "AUX." + QString(251, u'b'), K::exfat, "AUX_." + QString(250, u'b')},
        {"one character longer than a name", "e" + QString(300, u'\u0301'), K::exfat, "e" + QString(254, u'\u0301')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An extension too long to keep is cut like the rest: "a." plus 253 letters. Cutting can
        // leave a blank at the end, which then goes as well. "AUX." with 251 letters fits at 255,
        // but the underscore makes it 256, so the length has to hold after that step too. One "e"
        // with 300 accents cannot be kept whole and is cut within the character.
        const QString mapped = PathChecks::nameOnDisk(c.name, c.disk);
        EXPECT_EQ(mapped, c.expected) << mapped.size();
        EXPECT_TRUE(PathChecks::component(mapped, c.disk));
    }
}

// What the check takes and what the mapping gives, each real disk holds under that very name; what
// the check refuses, NTFS (mounted with Windows names, as the desktop mounts it) refuses too.
TEST(PathChecks, EachRealDiskHoldsWhatTheChecksTakeAndTheMappingGives) {
    using test::ImageMount;
    // ASCII only: fusefat takes no other letters, unlike the kernel's FAT driver.
    const QStringList fromOutside{"AUX.wav", "con.mp3", "CON.MOV", "aux.mov", "COM1.MOV", "lpt1.tar.gz", "nul",
                                  "Prn .txt", "Mix: Final?.wav", QString(300, u'a') + ".wav", "b." + QString(300, u'c'),
                                  QString(300, u'd')};
    // Mixes names that the checks take with names they refuse; both kinds are tried on the disk
    // below.
    const QStringList typed{"Aux", "CON.txt", "com9", "nul.tar.gz", QString(256, u'u'), "Aux Sends", "COM10",
                            "CONFORM.mov", QString(255, u't')};
    // Written byte for byte, as a person or folder name stored in a project's settings is.
    const QStringList stored{"Dan ", "Eve.", "Joe. ", " Lead", "Boom\t", "Boom"};
    // An ASSERT in here leaves only this lambda, not the whole test.
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        const FileSystemKind kind = FileSystemType::of(disk);
        // If the mounted image were taken for a POSIX disk, the names below would be held to the
        // wrong rules.
        ASSERT_NE(kind, FileSystemKind::posix);
        for (const QString& name : fromOutside) {
            const QString mapped = PathChecks::nameOnDisk(name, kind);
            SCOPED_TRACE(name.left(24).toStdString() + " as " + mapped.left(24).toStdString());
            QFile file(disk + "/" + mapped);
            // NewOnly fails if the file exists, so a leftover from an earlier name shows up
            // instead of being reused.
            ASSERT_TRUE(file.open(QIODevice::NewOnly)) << file.errorString().toStdString();
            file.close();
            // Opening alone proves little: a driver may drop a final dot and store another name.
            // The listing shows what the disk really kept, and it has to be this one name.
            EXPECT_EQ(QDir(disk).entryList(QDir::Files), QStringList{mapped});
            ASSERT_TRUE(QFile::remove(disk + "/" + mapped));
        }
        for (const QString& name : typed) {
            SCOPED_TRACE(name.left(24).toStdString());
            const QByteArray path = QFile::encodeName(disk + "/" + name.trimmed());
            const bool taken = PathChecks::component(name, kind).ok();
            const bool made = ::mkdir(path.constData(), 0755) == 0;
            // The check may be stricter than the driver: on the other formats a refused name that
            // can still be made is no failure, as Windows could not open some of them. Only NTFS
            // has to refuse the same names.
            if (taken) EXPECT_TRUE(made) << std::strerror(errno);
            else if (format == ImageMount::Format::ntfs) EXPECT_FALSE(made);
            // A folder left behind would make a later mkdir() of that name fail and look like a
            // refusal by the disk.
            if (made) ::rmdir(path.constData());
        }
        for (const QString& name : stored) {
            SCOPED_TRACE("stored \"" + name.toStdString() + "\"");
            // Not trimmed, unlike the typed names above: the blank or dot at the end is what is
            // being tried.
            const QByteArray path = QFile::encodeName(disk + "/" + name);
            const bool taken = PathChecks::component(name, kind).ok();
            const bool made = ::mkdir(path.constData(), 0755) == 0;
            if (taken) {
                EXPECT_TRUE(made) << std::strerror(errno);
                // A name that was taken must also be listed unchanged, so "Dan " may not come back
                // as "Dan".
                EXPECT_EQ(QDir(disk).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{name});
            } else if (format == ImageMount::Format::ntfs) {
                EXPECT_FALSE(made);
            }
            if (made) ::rmdir(path.constData());
        }
    });
}
