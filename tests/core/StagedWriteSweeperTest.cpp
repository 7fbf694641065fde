#include "core/StagedWriteSweeper.h"

#include "core/StagedWriteJournal.h"
#include "platform/ParentDeath.h"
#include "platform/Paths.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
