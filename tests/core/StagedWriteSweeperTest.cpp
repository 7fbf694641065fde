#include "core/StagedWriteSweeper.h"

#include "core/StagedWriteJournal.h"
#include "platform/ParentDeath.h"
#include "platform/Paths.h"
#include "support/ImageMount.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A folder of extracted stems that a run cut off left in `folder`, as the next start finds it.
QString leftByACut(const QString& folder) {
    StagedWriteJournal cutOff(Paths::applicationSupport() + "/" + StagedWriteJournal::kFileName);
    const QByteArray stems = StagedWriteJournal::freshName(folder + "/Stems", StagedWriteJournal::Kind::temporary);
    EXPECT_EQ(cutOff.begin(stems), 0);
    writeFile(QFile::decodeName(stems) + "/a.wav", "stem");
    return QFile::decodeName(stems);
}

class StagedWriteSweeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&m_sweeper, &StagedWriteSweeper::settled, [this] { m_settled = true; });
    }
    void TearDown() override { StagedWriteSweeper::setQuietMsForTesting(-1); }

    QTemporaryDir m_folder;
    StagedWriteSweeper m_sweeper;
    bool m_settled = false;
};

}  // namespace

// A tool the last run started (unzip) is ended with it, but one busy writing to a slow disk ends
// only once that write returns, after the program is gone: the next start's sweep waits until it
// is gone, and only then removes what the cut left.
TEST_F(StagedWriteSweeperTest, TheStartsSweepWaitsUntilTheLastRunsToolsAreGone) {
    const QString stems = leftByACut(m_folder.path());
    QProcess tool;
    endWithParent(tool, SIGKILL, true);
    tool.start("sleep", {"600"});
    ASSERT_TRUE(tool.waitForStarted());
    ASSERT_FALSE(toolsGone()) << "the tool holds no lock";

    m_sweeper.start({});
    EXPECT_FALSE(waitFor([&] { return m_settled; }, 1000)) << "swept while a tool of the last run still ran";
    EXPECT_TRUE(QFileInfo::exists(stems));
    tool.kill();
    tool.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return m_settled; }));
    EXPECT_FALSE(QFileInfo::exists(stems));
}

// What the start's sweep could not remove, because something still wrote there, is swept once the
// writing has stopped for the quiet period, not left until the next start.
TEST_F(StagedWriteSweeperTest, WhatTheStartsSweepCouldNotRemoveGoesOnceItIsQuiet) {
    const QString stems = leftByACut(m_folder.path());
    if (!setImmutable(stems + "/a.wav", true)) GTEST_SKIP() << "no immutable flag on this disk";
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int n = 0; writing; ++n) {
            writeFile(stems + "/b.wav", QByteArray(n, 'b'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    StagedWriteSweeper::setQuietMsForTesting(500);
    m_sweeper.start({});
    ASSERT_TRUE(waitFor([] { return StagedWriteJournal::shared().hasLeftBehind(); })) << "the sweep removed it all";
    EXPECT_FALSE(waitFor([&] { return m_settled; }, 1500)) << "given up while it was still written to";
    // The file could be removed now; the writer stops only after that, so no look in between is quiet.
    ASSERT_TRUE(setImmutable(stems + "/a.wav", false));
    writing = false;
    writer.join();
    ASSERT_TRUE(waitFor([&] { return m_settled; }));
    EXPECT_FALSE(QFileInfo::exists(stems));
}

namespace {

QStringList listed(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList journaled() {
    QStringList folders;
    const QByteArray journal = readFile(Paths::applicationSupport() + "/" + StagedWriteJournal::kFileName);
    for (const QJsonValue& folder : QJsonDocument::fromJson(journal).object().value("folders").toArray())
        folders.append(folder.toObject().value("path").toString());
    return folders;
}

class ReplacedDiskTest : public StagedWriteSweeperTest, public ::testing::WithParamInterface<ImageMount::Format> {};

}  // namespace

// A project on a FAT or exFAT disk, cut off with a take claimed aside and a clip half copied. The
// disk is unplugged and another one is plugged in at its place (the desktop mounts a disk by its
// label), holding a project of the same name: the next start never takes that disk's folder for
// the one written into, whatever numbers it gives, touches nothing of it, and keeps the folder in
// the journal. Once the disk written into is plugged in again, while the program runs, its take
// comes back and the half clip goes.
TEST_P(ReplacedDiskTest, AClaimOnADiskReplacedInItsPlaceComesBackWhenThatDiskIsPluggedInAgain) {
    ImageMount written(GetParam()), other(GetParam());
    if (written.path().isEmpty()) GTEST_SKIP() << written.unavailable().toStdString();
    if (other.path().isEmpty()) GTEST_SKIP() << other.unavailable().toStdString();
    const QString place = m_folder.path() + "/CARD";
    ASSERT_TRUE(QDir().mkpath(place));
    written.unplug();
    other.unplug();
    ASSERT_TRUE(written.plugIn(place)) << written.unavailable().toStdString();
    const QString audio = place + "/Promo/03_Audio";
    const QString take = writeFile(audio + "/take.wav", "the take");
    {
        StagedWriteJournal cutOff(Paths::applicationSupport() + "/" + StagedWriteJournal::kFileName);
        const QByteArray claim = StagedWriteJournal::freshName(take, StagedWriteJournal::Kind::claim);
        ASSERT_EQ(cutOff.begin(claim, take), 0);
        ASSERT_TRUE(QFile::rename(take, QFile::decodeName(claim)));
        const QByteArray half = StagedWriteJournal::freshName(audio + "/C0001.MP4", StagedWriteJournal::Kind::temporary);
        ASSERT_EQ(cutOff.begin(half), 0);
        writeFile(QFile::decodeName(half), "half a clip");
    }
    written.unplug();
    ASSERT_TRUE(other.plugIn(place)) << other.unavailable().toStdString();
    writeFile(audio + "/take.wav", "the other disk's take");
    writeFile(audio + "/.C0002.MP4.kestrune-Ab12Cd", "the other disk's");
    const QStringList there = listed(audio);

    m_sweeper.start({});
    ASSERT_TRUE(waitFor([&] { return m_settled; }));
    EXPECT_EQ(listed(audio), there);
    EXPECT_EQ(readFile(audio + "/take.wav"), "the other disk's take");
    EXPECT_EQ(journaled(), QStringList{audio}) << "the folder written into was forgotten";

    other.unplug();
    ASSERT_TRUE(written.plugIn(place)) << written.unavailable().toStdString();
    EXPECT_TRUE(waitFor([&] { return listed(audio) == QStringList{"take.wav"}; }, 20000)) << listed(audio).join(", ").toStdString();
    EXPECT_EQ(readFile(audio + "/take.wav"), "the take");
    EXPECT_TRUE(waitFor([&] { return journaled().isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Disks, ReplacedDiskTest, ::testing::Values(ImageMount::Format::fat32, ImageMount::Format::exfat),
                         [](const ::testing::TestParamInfo<ImageMount::Format>& info) {
                             return ImageMount::name(info.param).toStdString();
                         });
