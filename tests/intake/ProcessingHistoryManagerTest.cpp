/*
 * Runs the download history against real files in a temporary home, with the clock held in a
 * variable the tests move by hand. Records go into memory at once and reach a JSON file through a
 * later write, so a test calls flush() before it looks at the file. A restart is played by
 * building another manager over the same folder. The tests pin the order of records, the size
 * limit, the day rule, the handling of unreadable files, and how writes behave when held back or
 * made to fail.
 */
#include "intake/ProcessingHistoryManager.h"

#include "platform/AtomicFile.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Noon of a fixed day, local time, so that "today" never depends on when the test runs.
TimeStamp localNoon(int day) {
    return static_cast<TimeStamp>(QDateTime(QDate(2024, 3, day), QTime(12, 0)).toSecsSinceEpoch());
}

class ProcessingHistoryTest : public ::testing::Test {
protected:
    // The clock lambda reads m_now at each call, so assigning to m_now moves time for a manager
    // that is already running. It captures the fixture, so a manager must not outlive the test.
    std::unique_ptr<ProcessingHistoryManager> start() {
        return std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [this] { return m_now; });
    }

    // The path need not exist on disk; most tests pass made-up ones. Without a target the item
    // stands for one that was not placed anywhere.
    DownloadItem item(const QString& path, std::optional<QString> target = std::nullopt) const {
        DownloadItem item;
        item.id = newUuid();
        item.path = path;
        item.predictedType = AssetType::sfx;
        item.status = ItemStatus::completed;
        item.targetPath = std::move(target);
        return item;
    }

    // Reads what is on disk at this moment, so a record still waiting for its write is not seen.
    Json fileJson() const { return parseJson(readFile(historyFile())); }
    QString historyFile() const { return m_home.appSupport() + "/processing_history.json"; }

    TempHome m_home;
    TimeStamp m_now = localNoon(10);
};

}  // namespace

TEST_F(ProcessingHistoryTest, RecordsAreSavedAndReadBackAtTheNextStart) {
    const QString folder = m_home.downloads() + "/Pack";
    writeFile(folder + "/a.wav", "a");
    writeFile(folder + "/b.wav", "b");
    writeFile(folder + "/Sub/c.wav", "c");
    writeFile(folder + "/.hidden", "h");

    auto history = start();
    DownloadItem placed = item(folder, QString("/p/Job/03_Audio/SFX/Pack"));
    placed.targetProject = ProjectInfo{newUuid(), "Job", "/p", "/p/Job/Job.prproj", 0};
    history->record(placed);
    m_now += 60;
    // This file was never created: a source that is gone must still be recorded, as a single file
    // with a count of 1.
    history->record(item(m_home.downloads() + "/gone.wav"));

    const QList<HistoryItem> records = history->records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].filename, "Pack");
    EXPECT_TRUE(records[0].isFolder);
    EXPECT_EQ(records[0].fileCount, 3);  // the files at any depth, as its queue row counts them; not the hidden one
    EXPECT_EQ(records[0].targetProject, QString("Job"));
    EXPECT_EQ(records[0].destinationPath, QString("/p/Job/03_Audio/SFX/Pack"));
    EXPECT_FALSE(records[1].isFolder);
    EXPECT_EQ(records[1].fileCount, 1);

    // Absent values leave their keys out of the file.
    ASSERT_TRUE(history->flush());
    const Json json = fileJson();
    ASSERT_TRUE(json.is_array());
    EXPECT_FALSE(json[1].contains("destinationPath"));
    EXPECT_FALSE(json[1].contains("targetProject"));
    EXPECT_EQ(json[0]["assetType"], "SFX");
    EXPECT_EQ(json[0]["status"], "completed");
    EXPECT_TRUE(fromStd(json[0]["timestamp"]).endsWith('Z'));

    // The first manager is still alive here. The second sees its records only because the flush
    // above has already put them in the file.
    const auto again = start();
    EXPECT_EQ(again->records(), records);
    const QList<HistoryItem> today = again->todayRecords();
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].filename, "gone.wav");  // newest first
}

// Newest first holds for records made within one second, before and after a restart, and for a
// file of an older version that kept whole seconds.
TEST_F(ProcessingHistoryTest, RecordsOfOneSecondListNewestFirstAcrossARestart) {
    // From a start at .25 s the second case gives .2500, .2504 and .2508. Cut to milliseconds all
    // three read .250, so times alone cannot order them, and in the last case they are equal even
    // in memory.
    const struct {
        const char* name;
        double step;  // seconds between the records
    } cases[] = {{"a tenth apart", 0.1}, {"under a millisecond apart", 0.0004}, {"the same instant", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file and the same time; records left by the case before would
        // be loaded too and break the count of three.
        QFile::remove(historyFile());
        m_now = localNoon(10) + 0.25;
        {
            auto history = start();
            for (const char* name : {"first.wav", "second.wav", "third.wav"}) {
                history->record(item(QString("/d/") + name));
                m_now += c.step;
            }
            ASSERT_EQ(history->todayRecords().size(), 3);
            EXPECT_EQ(history->todayRecords()[0].filename, "third.wav");
            ASSERT_TRUE(history->flush());
        }
        const QList<HistoryItem> today = start()->todayRecords();
        ASSERT_EQ(today.size(), 3);
        EXPECT_EQ(today[0].filename, "third.wav");
        EXPECT_EQ(today[1].filename, "second.wav");
        EXPECT_EQ(today[2].filename, "first.wav");
    }

    // An older file, whole seconds only.
    OrderedJson old = OrderedJson::array();
    // Both records get the same time, so only their place in the array tells them apart: the later
    // entry counts as the newer.
    for (const char* name : {"older.wav", "newer.wav"}) {
        HistoryItem record;
        record.id = newUuid();
        record.filename = name;
        record.sourcePath = QString("/d/") + name;
        OrderedJson json = toJson(record);
        // Qt::ISODate writes no fraction of a second, which gives the whole-second form; it
        // replaces whatever time toJson wrote.
        json["timestamp"] = toStd(QDateTime::fromSecsSinceEpoch(qint64(localNoon(10)), Qt::UTC).toString(Qt::ISODate));
        old.push_back(json);
    }
    writeFile(historyFile(), QByteArray::fromStdString(old.dump()));
    const QList<HistoryItem> today = start()->todayRecords();
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].filename, "newer.wav");
    EXPECT_EQ(today[0].timestamp, localNoon(10));
}

TEST_F(ProcessingHistoryTest, TheFiveHundredAndFirstRecordDropsTheOldest) {
    // A full day's history written in one go (one save per record would make the test slow).
    OrderedJson full = OrderedJson::array();
    for (int i = 0; i < ProcessingHistoryManager::kMaxRecords; ++i) {
        HistoryItem record;
        record.id = newUuid();
        record.filename = QStringLiteral("%1.wav").arg(i);
        record.sourcePath = "/d/" + record.filename;
        // The times run from 11:00:00 to 11:08:19, one second apart. All lie on the current day
        // and before now, so the day rule drops none of them at the start and only the limit is
        // tested.
        record.timestamp = m_now - 3600 + i;
        full.push_back(toJson(record));
    }
    writeFile(historyFile(), QByteArray::fromStdString(full.dump()));

    auto history = start();
    ASSERT_EQ(history->records().size(), 500);
    history->record(item("/d/500.wav"));
    const QList<HistoryItem> records = history->records();
    ASSERT_EQ(records.size(), 500);
    // 0.wav has made room, so the list now runs from 1.wav to 500.wav, oldest first.
    EXPECT_EQ(records.first().filename, "1.wav");
    EXPECT_EQ(records.last().filename, "500.wav");
    ASSERT_TRUE(history->flush());
    EXPECT_EQ(fileJson().size(), 500u);
}

TEST_F(ProcessingHistoryTest, YesterdaysRecordsAreGoneAfterARestart) {
    m_now = localNoon(9);
    // The manager is a temporary that ends with this statement, so the next one starts after it is
    // gone.
    start()->record(item("/d/yesterday.wav"));
    m_now = localNoon(10);
    auto history = start();
    EXPECT_TRUE(history->records().isEmpty());
    // Nothing was recorded since this start, yet the file must come to hold an empty array:
    // dropping old records reaches the disk as well.
    ASSERT_TRUE(history->flush());
    EXPECT_EQ(fileJson(), Json::array());

    history->record(item("/d/today.wav"));
    // Moving the clock removes nothing from a running manager. records() still returns the record,
    // while todayRecords() compares with the clock when called.
    m_now = localNoon(11);
    // Still in memory after midnight, but no longer today's.
    EXPECT_EQ(history->records().size(), 1);
    EXPECT_TRUE(history->todayRecords().isEmpty());
}

TEST_F(ProcessingHistoryTest, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
    const QByteArray valid = R"([{"id":"6F1A3C1E-0000-4000-8000-000000000001","filename":"a.wav","assetType":"SFX",)"
                             R"("sourcePath":"/d/a.wav","timestamp":"2024-03-10T11:00:00Z","status":"completed",)"
                             R"("isFolder":false,"fileCount":1}])";
    // Three ways to be unreadable: text that is not JSON, a record lacking a required key, and an
    // asset type that is not known.
    for (const QByteArray& broken : {QByteArray("not json"), QByteArray(valid).replace(R"("fileCount":1)", R"("x":1)"),
                                     QByteArray(valid).replace("SFX", "Noise")}) {
        // The file set aside in the previous round would otherwise be found again, making two
        // where one is expected.
        for (const QString& name : QDir(m_home.appSupport()).entryList(QDir::Files))
            QFile::remove(m_home.appSupport() + "/" + name);
        writeFile(historyFile(), broken);

        auto history = start();
        EXPECT_TRUE(history->records().isEmpty());
        EXPECT_EQ(readFile(historyFile()), broken);  // untouched until the next save
        history->record(item("/d/new.wav"));
        ASSERT_TRUE(history->flush());

        const QStringList aside = QDir(m_home.appSupport()).entryList({"processing_history.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(m_home.appSupport() + "/" + aside.first()), broken);
        EXPECT_EQ(fileJson().size(), 1u);
    }

    // The same record, well formed, is read.
    writeFile(historyFile(), valid);
    EXPECT_EQ(start()->records().size(), 1);
}

TEST_F(ProcessingHistoryTest, UpdatingARecordChangesOnlyItsPlaceProjectAndType) {
    auto history = start();
    history->record(item("/d/a.wav", QString("/p/A/a.wav")));
    const HistoryItem before = history->records().first();

    history->updateRecord(before.id, "/p/B/a_2.wav", "B", AssetType::music);
    // Starting from a full copy and changing three fields makes the comparison catch a change to
    // any other field, such as the id or the timestamp.
    HistoryItem expected = before;
    expected.destinationPath = "/p/B/a_2.wav";
    expected.targetProject = "B";
    expected.assetType = AssetType::music;
    EXPECT_EQ(history->records().first(), expected);
    ASSERT_TRUE(history->flush());
    EXPECT_EQ(start()->records().first().destinationPath, QString("/p/B/a_2.wav"));

    // An id that matches no record must leave the existing one as it was.
    history->updateRecord(newUuid(), "/x", "X", AssetType::vo);
    EXPECT_EQ(history->records().first(), expected);
}

TEST_F(ProcessingHistoryTest, ABurstDuringAHeldWriteNeitherBlocksNorLosesRecords) {
    std::atomic<bool> hold{true};
    std::atomic<int> writes{0};
    // The hook runs before the file is written and holds the write while hold is set. The
    // five-second bound keeps a failed assertion from hanging the test. The flags are declared
    // before the manager because the hook refers to them until it is destroyed.
    auto history = std::make_unique<ProcessingHistoryManager>(m_home.appSupport(), [this] { return m_now; }, [&] {
        ++writes;
        const QDeadlineTimer bound(5000);
        while (hold && !bound.hasExpired()) QThread::msleep(1);
    });

    history->record(item("/d/0.wav"));
    // The first write must already be inside the hook before the burst begins; otherwise some of
    // the burst could join it and the count of writes below would vary.
    ASSERT_TRUE(waitFor([&] { return writes == 1; }, 2000));
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i < 50; ++i) history->record(item(QStringLiteral("/d/%1.wav").arg(i)));
    EXPECT_LT(burst.elapsed(), 1000) << "recording waited on the held write";
    EXPECT_EQ(history->records().size(), 50);  // readers see the burst at once
    // The write is still held, so the short wait runs out and flush() reports false.
    EXPECT_FALSE(history->flush(20));
    EXPECT_FALSE(QFileInfo::exists(historyFile()));

    hold = false;
    ASSERT_TRUE(history->flush());
    // One write was held with 0.wav, and the 49 records made meanwhile share a single further one.
    EXPECT_EQ(writes, 2) << "the burst is one write of the newest records";
    const Json json = fileJson();
    ASSERT_EQ(json.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(json[i]["filename"], QStringLiteral("%1.wav").arg(i).toStdString());
    history.reset();
    EXPECT_EQ(start()->records().size(), 50);
}

// A filing's record under the id its move carries it by: kept once however often it is handed in
// (by the filing, and by the move's note after a cut), and its key is told only once the file holds
// it, so that the move lets go of nothing the history could still lose; a write that fails tells
// nothing. A re-filing's key is told once its change is written, also for a record cleaned away.
TEST_F(ProcessingHistoryTest, ARecordIsKeptOnceAndItsKeyToldOnlyOnceTheFileHoldsIt) {
    std::atomic<bool> hold{true};
    QList<QUuid> told;
    // The callback need not run on the test's thread, so the list is locked, and toldNow returns a
    // copy to compare outside the lock.
    QMutex toldLock;
    auto history = std::make_unique<ProcessingHistoryManager>(
        m_home.appSupport(), [this] { return m_now; },
        [&] {
            const QDeadlineTimer bound(5000);
            while (hold && !bound.hasExpired()) QThread::msleep(1);
        },
        [&](const QUuid& key) {
            QMutexLocker lock(&toldLock);
            told.append(key);
        });
    const auto toldNow = [&] {
        QMutexLocker lock(&toldLock);
        return told;
    };
    const QUuid id = newUuid();
    const DownloadItem placed = item("/d/take.wav", QString("/p/A/take.wav"));
    history->record(placed, id);
    history->recordMoveNote(ProcessingHistoryManager::placementNote(placed, m_now, id));
    EXPECT_EQ(history->records().size(), 1);
    EXPECT_FALSE(history->flush(50));
    EXPECT_TRUE(toldNow().isEmpty()) << "told before the file held the record";
    hold = false;
    ASSERT_TRUE(history->flush());
    // Two hand-ins under one id make one record, but each has its key told, hence the id twice.
    EXPECT_EQ(toldNow(), (QList<QUuid>{id, id}));
    ASSERT_EQ(fileJson().size(), 1u);
    EXPECT_EQ(fileJson()[0]["id"], uuidToString(id).toStdString());

    const QUuid refiled = newUuid(), gone = newUuid();
    history->recordMoveNote(ProcessingHistoryManager::refilingNote(id, "/p/B/take.wav", "B", AssetType::music, refiled));
    // This note names a record that does not exist. It changes nothing in the list, yet its key
    // must be told so that the move behind it can finish.
    history->recordMoveNote(ProcessingHistoryManager::refilingNote(newUuid(), "/p/B/old.wav", "B", AssetType::music, gone));
    ASSERT_TRUE(history->flush());
    EXPECT_EQ(toldNow().mid(2), (QList<QUuid>{refiled, gone}));
    EXPECT_EQ(history->records().first().destinationPath, QString("/p/B/take.wav"));

    // The file cannot be written: nothing is told.
    AtomicFile::setFailAfterBytesForTesting(0);
    history->record(item("/d/next.wav"), newUuid());
    // A true result here means no write is pending, not that the file holds the record: the write
    // was made to fail.
    ASSERT_TRUE(history->flush());
    // The setting is static and outlasts this manager, so it is put back before anything else
    // writes.
    AtomicFile::setFailAfterBytesForTesting(-1);
    // Two keys from the filing and two from the re-filings; the failed write added none.
    EXPECT_EQ(toldNow().size(), 4);
}
