#include "DownloadsWatcherFixture.h"

#include "intake/UnfinishedFilings.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The watcher keeping what it accepts in the list of work a cut leaves to the next start, until
// the receiver has offered it.
class DownloadsWatcherHandOverTest : public DownloadsWatcherFixture {
protected:
    void keep() {
        QDir().mkpath(m_home.appSupport());  // the program's folder, as a start makes it
        m_filings = std::make_unique<UnfinishedFilings>(m_home.appSupport());
        m_watcher->keepHandOversIn(m_filings.get());
    }
    // What the next start finds in the list, the entries it would offer again (sources, sorted).
    QStringList nextStartOffers() {
        EXPECT_TRUE(m_filings->flush(QDeadlineTimer(10000)));
        UnfinishedFilings next(m_home.appSupport());
        QStringList offered;
        for (const UnfinishedFilings::Filing& filing : next.takeEarlier()) {
            EXPECT_TRUE(UnfinishedFilings::isLeftBehind(filing, {downloads()})) << filing.source.toStdString();
            EXPECT_FALSE(filing.checking) << filing.source.toStdString();
            EXPECT_EQ(filing.origin, QString(kStockOrigin));
            offered << QDir(downloads()).relativeFilePath(filing.source);
        }
        offered.sort();
        return offered;
    }

    std::unique_ptr<UnfinishedFilings> m_filings;
};

// Handed over to a main thread that never takes it (a quit stopped its loop): the item stays in the
// list, an archive as the folder it was extracted into and no longer as the archive it removed, a
// damaged archive as itself.
TEST_F(DownloadsWatcherHandOverTest, WhatIsNeverOfferedIsLeftForTheNextStartAsItLiesNow) {
    makeWatcher();
    keep();
    const QString take = dropFile("take.wav", "t");
    const QString pack = dropZip("Pack.zip", {{"a.wav", "a"}, {"Sub/b.mov", "b"}});
    const QString broken = dropFile("broken.zip", "no archive at all");
    for (const QString& handed : {take, downloads() + "/Pack", broken})
        ASSERT_TRUE(waitForHandOver(handed)) << handed.toStdString();
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(pack); }));
    ASSERT_TRUE(waitUntilSettled({take, pack, broken, downloads() + "/Pack"}));
    EXPECT_EQ(nextStartOffers(), (QStringList{"Pack", "broken.zip", "take.wav"}));
}

// A receiver that offers what it is given lets each entry go, and what the watcher turns away
// (not ours, an empty placeholder, a file of a folder it takes whole) it lets go itself: nothing
// is left for the next start.
TEST_F(DownloadsWatcherHandOverTest, WhatIsOfferedOrTurnedAwayIsLetGo) {
    makeWatcher();
    keep();
    m_watcher->onNewFile = [this](const QString& path, const std::optional<QString>& origin, const QUuid& handOver) {
        {
            QMutexLocker lock(&m_lock);
            m_handOvers.append({path, origin, {}});
        }
        m_filings->ended(handOver);
    };
    dropFile("take.wav", "t");
    dropZip("Pack.zip", {{"a.wav", "a"}});
    const QString notOurs = dropFile("notes.wav", "n", std::nullopt);
    const QString placeholder = dropFile("later.wav", "");
    // Written into a folder made in Downloads: its files are the folder's.
    writeFile(downloads() + "/Stems/drums.wav", "d");
    writeFile(downloads() + "/Stems/bass.wav", "b");
    ASSERT_TRUE(waitForHandOver(downloads() + "/take.wav"));
    ASSERT_TRUE(waitForHandOver(downloads() + "/Pack"));
    ASSERT_TRUE(waitForHandOver(downloads() + "/Stems"));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(downloads() + "/Pack.zip"); }));
    ASSERT_TRUE(waitUntilSettled({downloads() + "/Pack.zip", downloads() + "/Pack", notOurs, placeholder,
                                  downloads() + "/Stems", downloads() + "/Stems/drums.wav", downloads() + "/Stems/bass.wav"}));
    EXPECT_EQ(handOverCount(notOurs), 0);
    EXPECT_TRUE(m_filings->isEmpty());
    EXPECT_EQ(nextStartOffers(), QStringList{});
}

// A download is kept from the moment it is seen: an end during its checks leaves it to the next
// start, marked as still in its checks (what it would be offered with is not known yet).
TEST_F(DownloadsWatcherHandOverTest, WhatAnEndCaughtInItsChecksIsLeftToBeCheckedAgain) {
    DownloadsWatcher::Intervals checks = quickIntervals();
    checks.firstCheckMs = 600000;  // not in this run
    makeWatcher(Config::defaultValue(), checks);
    keep();
    const QString take = dropFile("take.wav", "t");
    const QString notes = dropFile("notes.wav", "n", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return m_watcher->isProcessing(take) && m_watcher->isProcessing(notes); }));
    EXPECT_TRUE(m_watcher->endWork(QDeadlineTimer(10000)));
    ASSERT_TRUE(m_filings->flush(QDeadlineTimer(10000)));
    UnfinishedFilings next(m_home.appSupport());
    QStringList left;
    for (const UnfinishedFilings::Filing& filing : next.takeEarlier()) {
        EXPECT_TRUE(filing.checking);
        EXPECT_EQ(filing.origin, std::nullopt);
        EXPECT_TRUE(UnfinishedFilings::isLeftBehind(filing, {downloads()}));
        left << filing.source;
    }
    left.sort();
    EXPECT_EQ(left, (QStringList{notes, take}));
}

// A download handed over, then moved out of Downloads and back: its row was shown before and is
// only shown again, so nothing of it is kept for the next start.
TEST_F(DownloadsWatcherHandOverTest, ADownloadMovedOutAndBackIsNotKeptAgain) {
    makeWatcher();
    keep();
    QList<QUuid> entries;
    m_watcher->onNewFile = [&](const QString& path, const std::optional<QString>& origin, const QUuid& handOver) {
        {
            QMutexLocker lock(&m_lock);
            m_handOvers.append({path, origin, {}});
            entries.append(handOver);
        }
        m_filings->ended(handOver);  // its row is shown
    };
    int gone = 0;
    m_watcher->onItemMoved = [&](const QString&, const std::optional<QString>& to) { gone += !to; };
    const QString take = dropFile("take.wav", "t");
    ASSERT_TRUE(waitForHandOver(take));
    ASSERT_TRUE(QFile::rename(take, staging() + "/take.wav"));
    ASSERT_TRUE(waitFor([&] { return gone == 1; }));
    ASSERT_TRUE(QFile::rename(staging() + "/take.wav", take));
    ASSERT_TRUE(waitFor([&] { return handOverCount(take) == 2; }));
    QMutexLocker lock(&m_lock);
    EXPECT_FALSE(entries.value(0).isNull());
    EXPECT_TRUE(entries.value(1).isNull()) << "kept again for the next start";
    EXPECT_TRUE(m_filings->isEmpty());
}

// What a cut left is offered again as a new download of it would be: an archive still there (its
// extraction was cut off) is extracted and its folder handed over, anything else as it is.
TEST_F(DownloadsWatcherHandOverTest, AnArchiveACutLeftIsExtractedWhenOfferedAgain) {
    writeFile(downloads() + "/Pack.zip", makeZip({{"a.wav", "a"}}));
    writeFile(downloads() + "/take.wav", "t");
    makeWatcher();
    keep();
    m_watcher->offerAgain(downloads() + "/Pack.zip", QString(kStockOrigin), {});
    m_watcher->offerAgain(downloads() + "/take.wav", QString(kStockOrigin), {});
    ASSERT_TRUE(waitForHandOver(downloads() + "/Pack"));
    ASSERT_TRUE(waitForHandOver(downloads() + "/take.wav"));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(downloads() + "/Pack.zip"); }));
    EXPECT_EQ(readFile(downloads() + "/Pack/a.wav"), "a");
    EXPECT_EQ(handOverCount(downloads() + "/Pack.zip"), 0);
    EXPECT_EQ(nextStartOffers(), (QStringList{"Pack", "take.wav"}));
}

}  // namespace
