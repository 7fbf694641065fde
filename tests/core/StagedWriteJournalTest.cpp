#include "core/StagedWriteJournal.h"

#include "core/FileNames.h"
#include "core/StagedWrite.h"
#include "platform/FileSystem.h"

#include "support/ForkedChild.h"
#include "support/ImageMount.h"
#include "support/LoggedWarnings.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include <sys/mount.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList journaled(const QString& journal) {
    QStringList folders;
    for (const QJsonValue& folder : QJsonDocument::fromJson(readFile(journal)).object().value("folders").toArray())
        folders.append(folder.toObject().value("path").toString());
    return folders;
}

// A name of that kind beside `target`, held by `journal` and made there with `bytes` (a folder
// when `bytes` is empty). A claim is begun for `target` when `whole` is set, as the program does.
QByteArray make(StagedWriteJournal& journal, const QString& target, StagedWriteJournal::Kind kind, const QByteArray& bytes,
                bool whole = false) {
    const QByteArray path = StagedWriteJournal::freshName(target, kind);
    EXPECT_EQ(journal.begin(path, whole ? target : QString()), 0);
    if (bytes.isEmpty()) {
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(path)));
        writeFile(QFile::decodeName(path) + "/a.wav", "stem");
    } else {
        writeFile(QFile::decodeName(path), bytes);
    }
    return path;
}

class StagedWriteJournalTest : public ::testing::Test {
protected:
    QString journalFile() const { return m_dir.path() + "/Kestrune/staged_writes.json"; }
    QString folder() const { return m_dir.path() + "/Project/03_Audio"; }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

    QTemporaryDir m_dir;
};

// A file system mounted at a folder for the test's lifetime (root only): a folder of this disk
// bound there, or a new empty disk (tmpfs).
class Mounted {
public:
    Mounted(const QString& source, const QString& at) : m_at(QFile::encodeName(at)) {
        const bool bind = !source.isEmpty();
        m_mounted = ::mount(bind ? QFile::encodeName(source).constData() : "tmpfs", m_at.constData(),
                            bind ? nullptr : "tmpfs", bind ? MS_BIND : 0, nullptr) == 0;
        m_error = errno;
    }
    ~Mounted() {
        if (m_mounted) ::umount2(m_at.constData(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    bool ok() const { return m_mounted; }
    QString why() const { return QString::fromLocal8Bit(std::strerror(m_error)); }

private:
    QByteArray m_at;
    bool m_mounted = false;
    int m_error = 0;
};

}  // namespace

// A run cut off in the middle of its writes, and the next start: the program's temporaries go,
// sources it had claimed come back under their names (numbered where the name was taken since),
// and nothing of the user's is touched, names that merely look alike included.
TEST_F(StagedWriteJournalTest, WhatACutLeftIsRemovedAtTheNextStartAndClaimedSourcesComeBack) {
    using Kind = StagedWriteJournal::Kind;
    {
        StagedWriteJournal cutOff(journalFile());
        make(cutOff, folder() + "/score.wav", Kind::temporary, "half a score");
        make(cutOff, folder() + "/Stems", Kind::temporary, {});
        const QByteArray card = StagedWriteJournal::cardCopyName(folder() + "/C0001.MP4");
        ASSERT_EQ(cutOff.begin(card), 0);
        writeFile(QFile::decodeName(card), "half a clip");
        make(cutOff, folder() + "/take.wav", Kind::claim, "take");
        make(cutOff, folder() + "/kick.wav", Kind::claim, "claimed kick");
        writeFile(folder() + "/kick.wav", "a new kick under the name meanwhile");
        EXPECT_EQ(journaled(journalFile()), QStringList{folder()});
    }
    const QStringList users{".cardkeep-tmp", ".hidden", ".score.wav.kestrune-abc12", "clip.mov", "notes.kestrune-abc123"};
    for (const QString& name : users) writeFile(folder() + "/" + name, "the user's");

    StagedWriteJournal nextStart(journalFile());
    EXPECT_EQ(nextStart.sweepAll(), 5);
    QStringList expected = QStringList(users) << "kick.wav" << "kick_2.wav" << "take.wav";
    expected.sort();
    EXPECT_EQ(entries(folder()), expected);
    EXPECT_EQ(readFile(folder() + "/take.wav"), "take");
    EXPECT_EQ(readFile(folder() + "/kick.wav"), "a new kick under the name meanwhile");
    EXPECT_EQ(readFile(folder() + "/kick_2.wav"), "claimed kick");
    for (const QString& name : users) EXPECT_EQ(readFile(folder() + "/" + name), "the user's") << name.toStdString();
    EXPECT_TRUE(journaled(journalFile()).isEmpty());
}

// A sweep while the program writes: what it is writing stays, what an earlier cut left goes.
TEST_F(StagedWriteJournalTest, NamesInUseAreNeverSwept) {
    StagedWriteJournal journal(journalFile());
    const QByteArray writing = make(journal, folder() + "/score.wav", StagedWriteJournal::Kind::temporary, "being written");
    const QByteArray card = StagedWriteJournal::cardCopyName(folder() + "/C0002.MP4");
    ASSERT_EQ(journal.begin(card), 0);
    writeFile(QFile::decodeName(card), "being copied");
    const QString left = QFile::decodeName(StagedWriteJournal::freshName(folder() + "/old.wav", StagedWriteJournal::Kind::temporary));
    writeFile(left, "left by a cut");

    EXPECT_EQ(journal.sweepBelow(m_dir.path() + "/Project"), 1);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_EQ(readFile(QFile::decodeName(writing)), "being written");
    EXPECT_EQ(readFile(QFile::decodeName(card)), "being copied");

    EXPECT_TRUE(journal.discard(writing));
    EXPECT_TRUE(journal.discard(card));
    EXPECT_TRUE(entries(folder()).isEmpty());
}

// A disk that is not plugged in at the next start: its folder stays in the journal and is swept
// before anything is next written into it. Folders whose writes all ended leave the journal.
TEST_F(StagedWriteJournalTest, AFolderAwayAtTheStartIsSweptWhenItIsNextWrittenInto) {
    QByteArray left;
    {
        StagedWriteJournal cutOff(journalFile());
        left = make(cutOff, folder() + "/score.wav", StagedWriteJournal::Kind::temporary, "half");
    }
    // Out of every place it would be looked for: its disk unplugged.
    QTemporaryDir outside;
    const QString away = outside.path() + "/Away";
    ASSERT_TRUE(QDir().rename(m_dir.path() + "/Project", away));

    StagedWriteJournal journal(journalFile());
    EXPECT_EQ(journal.sweepAll(), 0);
    EXPECT_EQ(journaled(journalFile()), QStringList{folder()});

    ASSERT_TRUE(QDir().rename(away, m_dir.path() + "/Project"));
    const QByteArray next = make(journal, folder() + "/score.wav", StagedWriteJournal::Kind::temporary, "whole");
    EXPECT_FALSE(QFile::exists(QFile::decodeName(left)));
    EXPECT_EQ(readFile(QFile::decodeName(next)), "whole");
    ASSERT_EQ(QFile::rename(QFile::decodeName(next), folder() + "/score.wav"), true);
    journal.end(next);
    EXPECT_EQ(entries(folder()), QStringList{"score.wav"});

    const QString other = m_dir.path() + "/Other";
    ASSERT_TRUE(QDir().mkpath(other));
    const QByteArray elsewhere = make(journal, other + "/b.wav", StagedWriteJournal::Kind::temporary, "b");
    EXPECT_EQ(journaled(journalFile()), QStringList{other});
    journal.discard(elsewhere);
}


// The folder a cut left names in is away at the next start, and another disk is mounted where it
// was. That folder is passed over (a name in it that looks like the program's own stays) and the
// journal keeps the entry; once the folder written into is back, its claimed take comes back and
// its temporary goes.
TEST_F(StagedWriteJournalTest, AnotherDiskAtItsPlaceIsPassedOverUntilTheOneWrittenIntoIsBack) {
    const QString disk = m_dir.path() + "/disk";  // a folder of this disk, mounted at the volume's place
    const QString place = m_dir.path() + "/Volume";
    const QString footage = place + "/Footage";
    ASSERT_TRUE(QDir().mkpath(disk + "/Footage") && QDir().mkpath(place));
    std::optional<Mounted> mounted, other;
    mounted.emplace(disk, place);
    if (!mounted->ok()) GTEST_SKIP() << "cannot mount here: " << mounted->why().toStdString();
    writeFile(footage + "/take.wav", "the take");
    {
        StagedWriteJournal cutOff(journalFile());
        const QByteArray claim = StagedWriteJournal::freshName(footage + "/take.wav", StagedWriteJournal::Kind::claim);
        ASSERT_EQ(cutOff.begin(claim, footage + "/take.wav"), 0);
        ASSERT_TRUE(QFile::rename(footage + "/take.wav", QFile::decodeName(claim)));
        make(cutOff, footage + "/C0001.MP4", StagedWriteJournal::Kind::temporary, "half a clip");
    }
    mounted.reset();
    other.emplace(QString(), place);
    ASSERT_TRUE(other->ok()) << other->why().toStdString();
    ASSERT_TRUE(QDir().mkpath(footage));
    const QString lookalike = footage + "/.C0002.MP4.kestrune-Ab12Cd";
    writeFile(lookalike, "not this run's");
    writeFile(footage + "/take.wav", "the other folder's take");
    const QStringList there = entries(footage);

    EXPECT_EQ(StagedWriteJournal(journalFile()).sweepAll(), 0);
    EXPECT_EQ(entries(footage), there);
    EXPECT_EQ(readFile(footage + "/take.wav"), "the other folder's take");
    EXPECT_EQ(journaled(journalFile()), QStringList{footage}) << "the folder written into was forgotten";

    other.reset();
    mounted.emplace(disk, place);
    EXPECT_EQ(StagedWriteJournal(journalFile()).sweepAll(), 2);
    EXPECT_EQ(entries(footage), QStringList{"take.wav"});
    EXPECT_EQ(readFile(footage + "/take.wav"), "the take");
    EXPECT_TRUE(journaled(journalFile()).isEmpty());
}

// A disk whose numbers change when it is mounted again (FAT and exFAT drivers number their entries
// as they meet them): the folder at the path is another inode, but it holds the names begun in it,
// so it is the folder written into, and it is swept.
TEST_F(StagedWriteJournalTest, TheFolderWrittenIntoIsKnownByItsNamesWhenItsNumbersChanged) {
    QByteArray left;
    {
        StagedWriteJournal cutOff(journalFile());
        left = make(cutOff, folder() + "/score.wav", StagedWriteJournal::Kind::temporary, "half");
    }
    writeFile(folder() + "/notes.txt", "the user's");
    const QString renumbered = m_dir.path() + "/Project/renumbered";
    ASSERT_TRUE(QDir().mkpath(renumbered));
    for (const QString& name : entries(folder())) ASSERT_TRUE(QFile::rename(folder() + "/" + name, renumbered + "/" + name));
    ASSERT_TRUE(QDir().rmdir(folder()) && QDir().rename(renumbered, folder()));

    EXPECT_EQ(StagedWriteJournal(journalFile()).sweepAll(), 1);
    EXPECT_EQ(entries(folder()), QStringList{"notes.txt"});
    EXPECT_TRUE(journaled(journalFile()).isEmpty());
}

// A source claimed before a cut comes back whole under its whole name, extension included, however
// long the name and whatever its characters (the claim's own name, cut to fit, keeps the
// extension), in whatever folder its folder is by the next start: where it was, renamed by the
// user, below a project renamed four levels up, below two folders renamed, below a client's folder
// renamed five levels up, on its disk mounted again at another place, on a FAT disk unmounted and
// mounted again (whose numbers then change), or in a project moved to another disk.
TEST_F(StagedWriteJournalTest, AClaimedSourceComesBackWholeWhereverItsFolderIsNow) {
    const QString names[] = {QString(236, u'a') + ".wav", QString(118, QChar(0x00E9)) + ".wav",
                             QString(81, QChar(0x3042)) + ".wav", QString(250, u'b') + ".wav"};
    enum class Change {
        none, folderRenamed, projectRenamed, twoRenamed, clientRenamed, mountedElsewhere, fatMountedAgain, movedToAnotherDisk
    };
    const std::pair<const char*, Change> changes[] = {{"where it was", Change::none},
                                                      {"its folder renamed", Change::folderRenamed},
                                                      {"its project renamed four levels up", Change::projectRenamed},
                                                      {"two folders on its way renamed", Change::twoRenamed},
                                                      {"its client's folder renamed five levels up", Change::clientRenamed},
                                                      {"its disk mounted again elsewhere", Change::mountedElsewhere},
                                                      {"its FAT disk unmounted and mounted again", Change::fatMountedAgain},
                                                      {"its project moved to another disk", Change::movedToAnotherDisk}};
    const QString happy = "/03_Audio/Music/Happy";  // music filed by mood
    int run = 0;
    for (const auto& [label, change] : changes) {
        for (const QString& name : names) {
            SCOPED_TRACE(label);
            SCOPED_TRACE(QFile::encodeName(name).size());
            const QString base = m_dir.path() + "/" + QString::number(++run);
            QTemporaryDir otherDisk;
            std::optional<Mounted> mounted;
            std::optional<ImageMount> fat;
            QString project = base + "/Work/Acme/Promo";
            if (change == Change::mountedElsewhere) {
                QDir().mkpath(base + "/disk");
                QDir().mkpath(base + "/Volume A");
                QDir().mkpath(base + "/Volume B");
                mounted.emplace(base + "/disk", base + "/Volume A");
                if (!mounted->ok()) GTEST_SKIP() << "cannot mount here: " << mounted->why().toStdString();
                project = base + "/Volume A/Promo";
            } else if (change == Change::fatMountedAgain) {
                fat.emplace(ImageMount::Format::fat32);
                if (fat->path().isEmpty()) GTEST_SKIP() << fat->unavailable().toStdString();
                project = fat->path() + "/Promo";
            }
            const QString original = writeFile(project + happy + "/" + name, "the take");
            if (!QFileInfo::exists(original)) continue;  // fusefat holds no long name of other letters
            QByteArray claim;
            {
                StagedWriteJournal cutOff(journalFile());
                claim = StagedWriteJournal::freshName(original, StagedWriteJournal::Kind::claim);
                ASSERT_EQ(cutOff.begin(claim, original), 0);
                ASSERT_TRUE(QFile::rename(original, QFile::decodeName(claim)));
                make(cutOff, project + happy + "/C0001.MP4", StagedWriteJournal::Kind::temporary, "half a clip");
            }
            EXPECT_LE(claim.mid(claim.lastIndexOf('/') + 1).size(), 255);
            EXPECT_TRUE(claim.contains(".wav.kestrune-claim-")) << claim.toStdString();
            QString folder = project + happy;
            switch (change) {
            case Change::none: break;
            case Change::folderRenamed:
                ASSERT_TRUE(QDir().rename(folder, folder + " old"));
                folder += " old";
                break;
            case Change::projectRenamed:
                ASSERT_TRUE(QDir().rename(project, base + "/Work/Acme/Promo v2"));
                folder = base + "/Work/Acme/Promo v2" + happy;
                break;
            case Change::twoRenamed:
                ASSERT_TRUE(QDir().rename(project + "/03_Audio/Music", project + "/03_Audio/Musik"));
                ASSERT_TRUE(QDir().rename(project, base + "/Work/Acme/Promo v2"));
                folder = base + "/Work/Acme/Promo v2/03_Audio/Musik/Happy";
                break;
            case Change::clientRenamed:
                ASSERT_TRUE(QDir().rename(base + "/Work/Acme", base + "/Work/Acme Inc"));
                folder = base + "/Work/Acme Inc/Promo" + happy;
                break;
            case Change::mountedElsewhere:
                mounted.reset();
                mounted.emplace(base + "/disk", base + "/Volume B");
                ASSERT_TRUE(mounted->ok());
                folder = base + "/Volume B/Promo" + happy;
                break;
            case Change::fatMountedAgain: ASSERT_TRUE(fat->remount(true)) << fat->unavailable().toStdString(); break;
            case Change::movedToAnotherDisk:
                // Copied whole (hidden names too) by a file manager onto another disk, into a folder
                // of another name there, and removed here.
                mounted.emplace(QString(), otherDisk.path());
                if (!mounted->ok()) GTEST_SKIP() << "cannot mount here: " << mounted->why().toStdString();
                ASSERT_TRUE(QDir().mkpath(otherDisk.path() + "/Clients"));
                ASSERT_EQ(QProcess::execute("cp", {"-a", project, otherDisk.path() + "/Clients/Promo 2024"}), 0);
                ASSERT_TRUE(QDir(project).removeRecursively());
                folder = otherDisk.path() + "/Clients/Promo 2024" + happy;
                break;
            }
            EXPECT_EQ(StagedWriteJournal(journalFile()).sweepAll(), 2);
            EXPECT_EQ(entries(folder), QStringList{name});
            EXPECT_EQ(readFile(folder + "/" + name), "the take");
            EXPECT_TRUE(journaled(journalFile()).isEmpty());
        }
    }
}

// A journal damaged between a cut and the next start (cut short, garbage, another program's JSON):
// it is kept aside and said so in the log; what can be read of it is swept as ever (the claimed
// take back under its whole name, the temporary gone); of what cannot be read nothing is touched,
// and a claim it named is still found by the name it was made under (restoreClaimsOf, which the
// approved-downloads list asks for).
TEST_F(StagedWriteJournalTest, ADamagedJournalIsKeptAsideAndWhatItNamesComesBack) {
    const QString name = QString(236, u'a') + ".wav";
    const struct {
        const char* label;
        std::function<QByteArray(const QByteArray& journal)> damage;
        bool readable;  // what it names can be read from it
    } rows[] = {
        {"cut short", [](const QByteArray& j) { return j.left(j.indexOf('\n', j.indexOf("\"path\"")) + 1); }, true},
        {"garbage", [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); }, false},
        {"another program's list", [](const QByteArray&) { return QByteArray(R"(["a", "journal", 3])"); }, false},
        {"another program's object", [](const QByteArray&) { return QByteArray(R"({"folders": {"path": 3}})"); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const QString original = writeFile(folder() + "/" + name, "the take");
        writeFile(folder() + "/.notes.kestrune-claim-Ab12Cd.txt", "the user's own");
        QByteArray claim;
        {
            StagedWriteJournal cutOff(journalFile());
            claim = StagedWriteJournal::freshName(original, StagedWriteJournal::Kind::claim);
            ASSERT_EQ(cutOff.begin(claim, original), 0);
            ASSERT_TRUE(QFile::rename(original, QFile::decodeName(claim)));
            make(cutOff, folder() + "/C0001.MP4", StagedWriteJournal::Kind::temporary, "half a clip");
        }
        QFile file(journalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray damaged = row.damage(file.readAll());
        file.close();
        writeFile(journalFile(), damaged);

        LoggedWarnings warnings;
        StagedWriteJournal nextStart(journalFile());
        nextStart.sweepAll();
        const QStringList aside = QDir(QFileInfo(journalFile()).path()).entryList({"staged_writes.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(QFileInfo(journalFile()).path() + "/" + aside.first()), damaged);
        EXPECT_EQ(warnings.lines().filter("staged_writes.json").size(), 1) << warnings.lines().join("\n").toStdString();
        EXPECT_EQ(readFile(folder() + "/.notes.kestrune-claim-Ab12Cd.txt"), "the user's own");
        if (!row.readable) {
            EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(claim))) << "a claim nothing named was touched";
            EXPECT_EQ(nextStart.restoreClaimsOf(original), 1);
        }
        EXPECT_EQ(readFile(original), "the take");
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(claim)));
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QFile::remove(QFileInfo(journalFile()).path() + "/" + aside.first());
    }
}

// Whatever the journal says (whole, garbage, cut short inside a folder's entry, another program's),
// the next start finds the program's own names in the watched folders and, where the journal
// could not be read whole, below the projects folders: a download's claim in Downloads comes back
// under the whole name the list of what was left to file holds for it (240 bytes, 247 bytes of
// three-byte characters), beside a re-download that took its name meanwhile under a numbered whole
// name; a claim in a project whose folders were renamed since comes back there; temporaries go;
// a user's names that merely look alike, and what is not hidden, stay.
TEST_F(StagedWriteJournalTest, TheProgramsNamesAreFoundInWatchedFoldersAndProjectsWhateverTheJournalSays) {
    const QString longName = QString(236, u'a') + ".wav";
    const QString wideName = QString(81, QChar(0x3042)) + ".wav";
    ASSERT_EQ(QFile::encodeName(wideName).size(), 247);
    const struct {
        const char* label;
        std::function<QByteArray(const QByteArray& journal)> damage;
    } rows[] = {
        {"whole", [](const QByteArray& j) { return j; }},
        {"garbage", [](const QByteArray&) { return QByteArray("\x01\x7f{{{ not a journal"); }},
        {"cut short inside a folder's names", [](const QByteArray& j) { return j.left(j.indexOf(".kestrune-claim-")); }},
        {"another program's object", [](const QByteArray&) { return QByteArray(R"({"folders": {"path": 3}})"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const QString base = QDir(m_dir.path()).filePath(QString::fromLatin1(row.label).replace(u'\'', u'_'));
        const QString downloads = base + "/Downloads";
        const QString projects = base + "/Projects";
        const QString happy = projects + "/Promo/03_Audio/Music/Happy";
        const QString first = writeFile(happy + "/first.wav", "the user's first take");
        const QString take = writeFile(downloads + "/" + longName, "a long take");
        const QString wide = writeFile(downloads + "/" + wideName, "a wide take");
        QList<QByteArray> claims;
        {
            StagedWriteJournal cutOff(journalFile());
            for (const QString& original : {take, wide, first}) {
                const QByteArray claim = StagedWriteJournal::freshName(original, StagedWriteJournal::Kind::claim);
                ASSERT_EQ(cutOff.begin(claim, original), 0);
                ASSERT_TRUE(QFile::rename(original, QFile::decodeName(claim)));
                claims.append(claim);
            }
            make(cutOff, downloads + "/Pack", StagedWriteJournal::Kind::temporary, {});
            make(cutOff, happy + "/C0001.MP4", StagedWriteJournal::Kind::temporary, "half a clip");
        }
        QFile file(journalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray journal = file.readAll();
        file.close();
        writeFile(journalFile(), row.damage(journal));
        // Meanwhile: a re-download under the wide name, the project and a folder in it renamed.
        writeFile(wide, "the re-download");
        ASSERT_TRUE(QDir().rename(projects + "/Promo/03_Audio/Music", projects + "/Promo/03_Audio/Musik"));
        ASSERT_TRUE(QDir().rename(projects + "/Promo", projects + "/Promo 2024"));
        const QString happyNow = projects + "/Promo 2024/03_Audio/Musik/Happy";
        const QStringList users{".notes.kestrune-claim-Ab12Cd.txt", "notes.kestrune-claim-Ab12Cd"};
        for (const QString& name : users) writeFile(downloads + "/" + name, "the user's own");
        // A name of the program's own form in a folder it neither watches nor files into, which no
        // journal names: not its to touch.
        const QString outside = QFile::decodeName(
            StagedWriteJournal::freshName(base + "/Documents/score.wav", StagedWriteJournal::Kind::claim));
        writeFile(outside, "kept by another tool");

        StagedWriteJournal nextStart(journalFile());
        nextStart.sweepAll({take, wide});
        nextStart.sweepByName({downloads}, {projects});
        QStringList expected = QStringList(users) << longName << wideName << numberedName(wideName, 2);
        expected.sort();
        EXPECT_EQ(entries(downloads), expected);
        EXPECT_EQ(readFile(take), "a long take");
        EXPECT_EQ(readFile(wide), "the re-download");
        EXPECT_EQ(readFile(downloads + "/" + numberedName(wideName, 2)), "a wide take");
        for (const QString& name : users) EXPECT_EQ(readFile(downloads + "/" + name), "the user's own");
        EXPECT_EQ(entries(happyNow), QStringList{"first.wav"});
        EXPECT_EQ(entries(base + "/Documents"), QStringList{QFileInfo(outside).fileName()});
        EXPECT_EQ(readFile(happyNow + "/first.wav"), "the user's first take");
        EXPECT_TRUE(journaled(journalFile()).isEmpty());
        for (const QString& aside : QDir(QFileInfo(journalFile()).path()).entryList({"staged_writes.json.unreadable-*"}))
            QFile::remove(QFileInfo(journalFile()).path() + "/" + aside);
    }
}

// A claim whose name was taken meanwhile comes back under a numbered name, unless what took it holds
// the claim's very bytes: the claim is then a second copy of what is filed there (a filing that
// replaced an earlier download of the same take, cut off once the new one was in place), and it goes
// instead of standing beside it. Judged by the bytes, never by the size or the names: a folder of
// the same files under the names its disk gave them is the same; one file of it changed is not.
TEST_F(StagedWriteJournalTest, AClaimWhoseBytesStandUnderItsNameGoesInsteadOfComingBackBesideThem) {
    const QByteArray take(70000, 't');
    QByteArray other = take;
    other[69999] = 'o';
    const struct {
        const char* name;
        std::function<void(const QString& at)> claimed;  // what the claim holds
        std::function<void(const QString& at)> standing;  // what took its name meanwhile
        bool filed;                                       // the claim goes
    } rows[] = {
        {"the same bytes", [&](const QString& at) { writeFile(at, take); }, [&](const QString& at) { writeFile(at, take); }, true},
        {"other bytes of the same size", [&](const QString& at) { writeFile(at, take); },
         [&](const QString& at) { writeFile(at, other); }, false},
        {"a folder of the same files under other names",
         [&](const QString& at) {
             writeFile(at + "/kick.wav", take);
             writeFile(at + "/Loops/loop 1.wav", "loop");
         },
         [&](const QString& at) {
             writeFile(at + "/KICK.WAV", take);
             writeFile(at + "/LOOPS/LOOP1.WAV", "loop");
         },
         true},
        {"a folder with one file changed",
         [&](const QString& at) {
             writeFile(at + "/kick.wav", take);
             writeFile(at + "/Loops/loop 1.wav", "loop");
         },
         [&](const QString& at) {
             writeFile(at + "/kick.wav", other);
             writeFile(at + "/Loops/loop 1.wav", "loop");
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString original = folder() + "/Stems";
        row.claimed(original);
        QByteArray claim;
        {
            StagedWriteJournal cutOff(journalFile());
            claim = StagedWriteJournal::freshName(original, StagedWriteJournal::Kind::claim);
            ASSERT_EQ(cutOff.begin(claim, original), 0);
            ASSERT_TRUE(QFile::rename(original, QFile::decodeName(claim)));
        }
        row.standing(original);
        EXPECT_EQ(StagedWriteJournal(journalFile()).sweepAll(), 1);
        EXPECT_EQ(entries(folder()), row.filed ? QStringList{"Stems"} : QStringList({"Stems", "Stems_2"}));
        EXPECT_TRUE(journaled(journalFile()).isEmpty());
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
}

// What a sweep could not remove (a tool of the last run still writing into its temporary) is
// swept once more as soon as nothing changed there since the last look, not left to the next start.
TEST_F(StagedWriteJournalTest, WhatASweepCouldNotRemoveIsSweptAgainOnceItIsQuiet) {
    QString stems;
    {
        StagedWriteJournal cutOff(journalFile());
        stems = QFile::decodeName(make(cutOff, folder() + "/Stems", StagedWriteJournal::Kind::temporary, {}));
    }
    if (!setImmutable(stems + "/a.wav", true)) GTEST_SKIP() << "no immutable flag on this disk";
    StagedWriteJournal journal(journalFile());
    journal.sweepAll();
    EXPECT_TRUE(QFileInfo::exists(stems));
    EXPECT_TRUE(journal.hasLeftBehind());

    // The tool goes on writing: not yet.
    ASSERT_TRUE(setImmutable(stems + "/a.wav", false));
    writeFile(stems + "/b.wav", "still being extracted");
    EXPECT_TRUE(journal.sweepLeftBehind());
    EXPECT_TRUE(QFileInfo::exists(stems));
    // Nothing changed since: swept.
    EXPECT_FALSE(journal.sweepLeftBehind());
    EXPECT_FALSE(QFileInfo::exists(stems));
    EXPECT_FALSE(journal.hasLeftBehind());
    EXPECT_TRUE(journaled(journalFile()).isEmpty());
}

namespace {

struct TakingItsName {
    const char* name;
    ImageMount::Format format;
    bool folder;
    int cutAtClaim;  // a folder moved by its entries claims each name it makes
};

void PrintTo(const TakingItsName& row, std::ostream* out) { *out << row.name; }

class CutWhileTakingItsNameTest : public ::testing::TestWithParam<TakingItsName> {
protected:
    TempHome m_home;
};

}  // namespace

// On a disk without rename flags a write claims its name before it is renamed there. Cut off in
// between, the next start's sweep puts the whole write in the claim's place (an archive's folder in
// Downloads, a card's clip, a report), rather than leaving an empty name and removing the write.
TEST_P(CutWhileTakingItsNameTest, TheSweepPutsTheWholeWriteInPlace) {
    const TakingItsName& row = GetParam();
    ImageMount disk(row.format);
    if (disk.path().isEmpty()) GTEST_SKIP() << disk.unavailable().toStdString();
    const QString downloads = disk.path() + "/Downloads";
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString name = row.folder ? "Pack" : "score.wav";
    const QString target = downloads + "/" + name;
    const QByteArray score(256 * 1024, 's');

    const pid_t child = ::fork();
    if (child == 0) {
        FileSystem::setAfterNameClaimForTesting([left = row.cutAtClaim](const QByteArray&) mutable {
            if (--left == 0) ::_exit(0);
        });
        StagedWrite staged(target, row.folder ? StagedWrite::Kind::folder : StagedWrite::Kind::file);
        if (row.folder) {
            writeFile(QFile::decodeName(staged.path()) + "/kick.wav", "kick");
            writeFile(QFile::decodeName(staged.path()) + "/Loops/loop.wav", "loop");
            writeFile(QFile::decodeName(staged.path()) + "/snare.wav", "snare");
        } else if (::write(staged.descriptor(), score.constData(), score.size()) != score.size()) {
            ::_exit(2);
        }
        staged.commit(target);
        ::_exit(1);
    }
    const std::string ended = endOfChild(child);
    ASSERT_TRUE(ended.empty()) << "not cut between claim and rename: " << ended;
    ASSERT_TRUE(QFileInfo::exists(target));

    EXPECT_EQ(StagedWriteJournal::shared().sweepAll(), 1);
    EXPECT_EQ(entries(downloads), QStringList{name}) << "the write goes into its name, nothing beside it";
    if (row.folder) {
        EXPECT_EQ(readFile(target + "/kick.wav"), "kick");
        EXPECT_EQ(readFile(target + "/Loops/loop.wav"), "loop");
        EXPECT_EQ(readFile(target + "/snare.wav"), "snare");
    } else {
        EXPECT_EQ(readFile(target), score);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, CutWhileTakingItsNameTest,
    ::testing::Values(TakingItsName{"FileOnFat32", ImageMount::Format::fat32, false, 1},
                      TakingItsName{"FileOnExfat", ImageMount::Format::exfat, false, 1},
                      TakingItsName{"FolderOnFat32", ImageMount::Format::fat32, true, 1},
                      TakingItsName{"FolderOnFat32HalfMoved", ImageMount::Format::fat32, true, 3},
                      TakingItsName{"FolderOnExfat", ImageMount::Format::exfat, true, 1}),
    [](const ::testing::TestParamInfo<TakingItsName>& info) { return std::string(info.param.name); });
