#include "core/StagedWriteJournal.h"

#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList journaled(const QString& journal) {
    QStringList folders;
    for (const QJsonValue& folder : QJsonDocument::fromJson(readFile(journal)).object().value("folders").toArray())
        folders.append(folder.toString());
    return folders;
}

// A name of that kind beside `target`, held by `journal` and made there with `bytes` (a folder
// when `bytes` is empty).
QByteArray make(StagedWriteJournal& journal, const QString& target, StagedWriteJournal::Kind kind, const QByteArray& bytes) {
    const QByteArray path = StagedWriteJournal::freshName(target, kind);
    EXPECT_EQ(journal.begin(path), 0);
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
    const QString away = m_dir.path() + "/Away";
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
