/*
 * Checks how the manager lists, pauses, cancels and removes transfers, and how a quit stops them
 * within a time limit. A hook between the copy passes holds a run until the test sets a flag,
 * which gives the test a transfer that is certain to be in progress. Each test ends by waiting for
 * the runs, since a run can outlive its place in the manager's list.
 */
#include "cardkeep/CardkeepTransferManager.h"
#include "cardkeep/CardkeepTransferRun.h"

#include "CardkeepTransferFixture.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(CardkeepTransferManager, ListsStartsCancelsAndRemoves) {
    const QTemporaryDir card, project, otherProject;
    const QString clip = writeFile(card.path() + "/C0001.MP4", QByteArray(1 << 20, 'x'));
    CardkeepTransferManager manager;
    int changes = 0;
    QObject::connect(&manager, &CardkeepTransferManager::transfersChanged, [&] { ++changes; });

    RecordingIO io;
    std::atomic<bool> release{false};
    // Keeps the first transfer in the middle of its only file, so the checks for a running
    // transfer do not depend on how fast the disk is.
    io.onBetweenPasses = [&](const QByteArray&, int) { while (!release) QThread::msleep(2); };
    const QUuid first = manager.startTransfer({mappingFor(clip, project.path() + "/A")}, "P", "CARD", card.path(),
                                              project.path(), std::nullopt, {}, 0, true, &io);
    // With no mappings there is nothing to copy, so this transfer reports soon while the first is
    // held. The 2 passed as skipped files has to come back in its report.
    const QUuid second = manager.startTransfer({}, "P", "", "", otherProject.path(), std::nullopt, {}, 2, true);
    ASSERT_EQ(manager.transfers().size(), 2);
    EXPECT_EQ(manager.transfers()[0]->id(), first);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(manager.hasActiveTransfers());

    manager.removeTransfer(first);  // running: stays
    EXPECT_EQ(manager.transfers().size(), 2);
    ASSERT_TRUE(waitFor([&] { return manager.transfer(second)->report().has_value(); }));
    EXPECT_EQ(manager.transfer(second)->report()->skippedCount, 2);
    manager.removeTransfer(second);  // dismissed report
    ASSERT_EQ(manager.transfers().size(), 1);

    manager.pauseTransfer(first);
    EXPECT_TRUE(manager.transfer(first)->isPaused());
    manager.resumeTransfer(first);
    EXPECT_FALSE(manager.transfer(first)->isPaused());
    manager.pauseTransfer(QUuid::createUuid());  // unknown ids do nothing

    // Cancel then remove: gone at once, and the records are still written.
    manager.cancelTransfer(first);
    manager.removeTransfer(first);
    EXPECT_FALSE(manager.hasTransfers());
    // Only now can the cancelled run leave the hook. The manager no longer lists it, so the
    // records are looked for on disk.
    release = true;
    EXPECT_TRUE(waitFor([&] { return QFile::exists(project.path() + "/.cardkeep-project.json") &&
                                     QFile::exists(project.path() + "/.cardkeep-log.json"); }));
    // The second transfer wrote those too: the cancelled run is done only once no run works.
    EXPECT_TRUE(CardkeepTransferRun::waitForAllRuns(10000));
}

TEST(CardkeepTransferManager, QuitStopsTransfersWithTheirRecordsWithinTheBound) {
    // The same quit is played twice: once with a run that can move on after the stop, once with a
    // run that stays stuck in the hook for the whole wait.
    for (const bool hung : {false, true}) {
        const QTemporaryDir card, project;
        const QString first = writeFile(card.path() + "/C0001.MP4", QByteArray(1 << 20, 'x'));
        const QString second = writeFile(card.path() + "/C0002.MP4", QByteArray(1 << 20, 'y'));
        CardkeepTransferManager manager;
        RecordingIO io;
        std::atomic<bool> held{false}, release{false};
        io.onBetweenPasses = [&](const QByteArray&, int) {
            held = true;
            while (!release) QThread::msleep(2);
        };
        CardkeepProjectConfig config;
        config.projectName = "Shoot";
        manager.startTransfer({mappingFor(first, project.path() + "/Footage"), mappingFor(second, project.path() + "/Footage")},
                              "Shoot", "CARD", card.path(), project.path(), std::nullopt, config, 0, true, &io);
        ASSERT_TRUE(waitFor([&] { return held.load(); }));
        ASSERT_TRUE(QFile::exists(project.path() + "/Footage/C0001.MP4.cardkeep-tmp"));

        // The quit: stop, then wait within the bound. A run that reaches its next block ends with
        // its records; one hung on its card is left, and its temporary copy removed.
        manager.stopAllTransfers();
        if (!hung) release = true;
        QElapsedTimer clock;
        clock.start();
        // The result says whether the stopped runs ended in time. The hung run cannot end within
        // 300 ms, so false is expected there and true in the other round.
        EXPECT_EQ(CardkeepTransferManager::finishStoppedTransfers(hung ? 300 : 5000), !hung);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(QFile::exists(project.path() + "/Footage/C0001.MP4.cardkeep-tmp")) << hung;
        if (!hung) {
            const QByteArray text = readFile(project.path() + "/Cardkeep_Report_Shoot.txt");
            EXPECT_TRUE(text.contains("TRANSFER CANCELLED")) << text.toStdString();
            // The second clip has to be named in the report although the transfer was cancelled
            // during the first.
            EXPECT_TRUE(text.contains("C0002.MP4"));
            EXPECT_TRUE(QFile::exists(project.path() + "/.cardkeep-log.json"));
        }
        // The hook refers to local variables of this round, so the hung run has to be let go and
        // waited for before they are destroyed.
        release = true;
        EXPECT_TRUE(CardkeepTransferRun::waitForAllRuns(10000));
    }
}
