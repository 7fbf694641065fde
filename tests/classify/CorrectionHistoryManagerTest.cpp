/*
 * Exercises the correction history from end to end: what a correction stores and reports, how the
 * file is trimmed and reread, what happens to a file that cannot be parsed, and which past
 * corrections are offered as examples. A test that needs earlier records first plants a history
 * file through writeHistory or writeFile, then builds a manager with make() and checks its
 * answers, the bytes on disk, or both. The file has to be in place before the manager is used.
 * Analytics events from every manager a test makes land in the fixture's one list.
 */
#include "classify/CorrectionHistoryManager.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Leaves metadata and origin URL unset, so a test that needs them adds them itself.
DownloadItem itemAt(const QString& path, std::optional<DetectedSource> source = std::nullopt) {
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.detectedSource = source;
    return item;
}

// The source stands last so that a row can leave it out: aggregate initialisation then makes it an
// empty optional.
struct Stored {
    QString filename;
    AssetType from;
    AssetType to;
    double correctedAt;  // seconds since 2001
    std::optional<DetectedSource> source;
};

// A history file as an earlier run left it.
void writeHistory(const QString& path, const QList<Stored>& records) {
    OrderedJson array = OrderedJson::array();
    for (const Stored& s : records) {
        CorrectionRecord record;
        record.id = newUuid();
        record.filename = s.filename;
        const qsizetype dot = s.filename.lastIndexOf('.');
        // A missing dot or one at position 0 gives an empty extension: "clip" and ".wav" both
        // store "", while "a.b.WAV" stores "wav".
        record.fileExtension = dot > 0 ? s.filename.mid(dot + 1).toLower() : QString();
        record.detectedSource = s.source;
        record.originalPrediction = s.from;
        record.correctedType = s.to;
        record.correctedAt = fromReferenceDate(s.correctedAt);
        array.push_back(toJson(record));
    }
    writeFile(path, QByteArray::fromStdString(array.dump()));
}

// Keeps the order of the records, so comparing two lists also checks the ranking, and uses
// std::string because GoogleTest prints it readably on failure.
std::vector<std::string> names(const QList<CorrectionRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.filename.toStdString());
    return out;
}

class CorrectionHistoryTest : public ::testing::Test {
protected:
    // Each call gives a separate manager over the same folder, which is how the tests imitate a
    // later run of the program. The callback holds the fixture's pointer, so a manager must not
    // outlive the fixture.
    CorrectionHistoryManager make() {
        return CorrectionHistoryManager(home.appSupport(), [this](const AnalyticsEvent& e) { events.append(e); });
    }
    QString file() const { return home.appSupport() + "/correction_history.json"; }

    TempHome home;
    QList<AnalyticsEvent> events;
};

}  // namespace

TEST_F(CorrectionHistoryTest, RecordsSavesAndReportsACorrection) {
    auto history = make();
    // The upper-case extension is deliberate: the stored filename must keep "WAV" as it is, while
    // fileExtension must be "wav".
    DownloadItem item = itemAt("/home/u/Downloads/Wind Organic.WAV", DetectedSource::artlist);
    item.originUrl = "https://artlist.io/sfx/1";
    DownloadMetadata metadata;
    metadata.duration = 95;
    metadata.bpm = 120;
    metadata.key = "A minor";
    // Four tags against a summary that takes three: "sleep" must be missing from metadataSummary
    // below.
    metadata.tags = {"calm", "piano", "ambient", "sleep"};
    item.metadata = metadata;

    history.recordCorrection(item, AssetType::music, AssetType::sfx);

    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].eventType, "classification_corrected");
    // std::get throws if the value holds another type, so this checks that the event carries
    // display text and not an enum value.
    EXPECT_EQ(std::get<QString>(events[0].eventData["original_type"]), "Music");
    EXPECT_EQ(std::get<QString>(events[0].eventData["corrected_type"]), "SFX");
    EXPECT_EQ(std::get<QString>(events[0].eventData["source"]), "Artlist");

    // Written pretty-printed, dates as seconds since 2001, and read back by the next run.
    const QByteArray bytes = readFile(file());
    EXPECT_TRUE(bytes.contains("\n  {")) << bytes.toStdString();
    const Json json = parseJson(bytes);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["filename"], "Wind Organic.WAV");
    EXPECT_EQ(json[0]["fileExtension"], "wav");
    EXPECT_EQ(json[0]["detectedSource"], "Artlist");
    EXPECT_EQ(json[0]["metadataSummary"], "duration:95s, bpm:120, key:A minor, tags:calm,piano,ambient");
    EXPECT_EQ(json[0]["originalPrediction"], "Music");
    EXPECT_EQ(json[0]["correctedType"], "SFX");
    EXPECT_EQ(json[0]["originUrl"], "https://artlist.io/sfx/1");
    // The record is stamped while the correction is made, so only closeness to the present can be
    // checked; 60 seconds leaves room for a slow machine.
    EXPECT_NEAR(json[0]["correctedAt"].get<double>(), toReferenceDate(now()), 60);
    // A new manager has nothing in memory from the first one, so this count can only come from the
    // file.
    EXPECT_EQ(make().allRecords().size(), 1);

    // A change to the same type is no correction.
    history.recordCorrection(itemAt("/d/song.mp3"), AssetType::music, AssetType::music);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(readFile(file()), bytes);
}

TEST_F(CorrectionHistoryTest, KeepsTheNewest200) {
    QList<Stored> stored;
    // Dates rise with the index, so file0.wav is both first in the file and oldest.
    for (int i = 0; i < 200; ++i) stored.append({QString("file%1.wav").arg(i), AssetType::music, AssetType::sfx, 1000.0 + i});
    writeHistory(file(), stored);
    auto history = make();
    ASSERT_EQ(history.count(), 200);

    history.recordCorrection(itemAt("/d/newest.wav"), AssetType::sfx, AssetType::vo);

    const auto records = history.allRecords();
    ASSERT_EQ(records.size(), 200);
    // 200 stored records and one new one make 201, so file0.wav is dropped and file1.wav moves to
    // the front. The new record goes to the end.
    EXPECT_EQ(records.first().filename, "file1.wav");
    EXPECT_EQ(records.last().filename, "newest.wav");
    const Json json = parseJson(readFile(file()));
    ASSERT_EQ(json.size(), 200u);
    EXPECT_EQ(json[0]["filename"], "file1.wav");
    EXPECT_EQ(json[199]["filename"], "newest.wav");
}

TEST_F(CorrectionHistoryTest, UnreadableFileStartsEmptyAndIsKeptAside) {
    // A readable record without its optional keys. Apart from the truncated row and the one
    // lacking the array brackets, each row below changes a single thing in it, so a failing row
    // names its cause.
    const QByteArray valid = R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964F1", "filename": "a.wav", "fileExtension": "wav",
                                "originalPrediction": "Music", "correctedType": "SFX", "correctedAt": 1})";
    struct Row {
        const char* name;
        QByteArray content;
    };
    // QByteArray::replace edits in place, hence the copy of the constant record in the rows that
    // use it.
    const QList<Row> rows = {
        {"truncated", "[" + valid.left(40)},
        {"not an array", valid},
        {"unknown source", "[" + QByteArray(valid).replace("\"filename\"", "\"detectedSource\": \"Some Site\", \"filename\"") + "]"},
        {"unknown type", "[" + QByteArray(valid).replace("\"SFX\"", "\"Sound\"") + "]"},
        {"missing required key", "[" + QByteArray(valid).replace("\"fileExtension\": \"wav\",", "") + "]"},
        {"wrong kind of value", "[" + QByteArray(valid).replace("\"correctedAt\": 1", "\"correctedAt\": \"1\"") + "]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Also removes the copy set aside for the previous row; otherwise the check for exactly
        // one such copy would fail from the second row on.
        QDir(home.appSupport()).removeRecursively();
        writeFile(file(), row.content);
        auto history = make();
        EXPECT_EQ(history.count(), 0);
        EXPECT_EQ(readFile(file()), row.content);  // untouched until the next save

        history.recordCorrection(itemAt("/d/b.mp3"), AssetType::music, AssetType::vo);
        EXPECT_EQ(parseJson(readFile(file())).size(), 1u);
        // The text after the dash is left open, so the folder is searched by pattern. One match
        // with the original bytes means the save moved the unreadable content aside before writing
        // its own.
        const QStringList aside = QDir(home.appSupport()).entryList({"correction_history.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(home.appSupport() + "/" + aside[0]), row.content);
    }

    // Null optional values read as absent; the file is fine.
    QDir(home.appSupport()).removeRecursively();
    writeFile(file(), "[" + QByteArray(valid).replace("\"filename\"", "\"detectedSource\": null, \"originUrl\": null, \"filename\"") + "]");
    EXPECT_EQ(make().count(), 1);
}

TEST_F(CorrectionHistoryTest, ExamplesAreScoredAndOnePerTypePair) {
    using A = AssetType;
    writeHistory(file(), {
        {"old music to sfx.wav", A::music, A::sfx, 100},
        {"newer music to sfx.wav", A::music, A::sfx, 300},
        {"other ext.mp3", A::music, A::vo, 500},
        {"from artlist.wav", A::vo, A::sfx, 900, DetectedSource::artlist},
        {"artlist mp3.mp3", A::graphic, A::motionGraphic, 950, DetectedSource::artlist},
        {"clip", A::stockFootage, A::footage, 50},
        {"music to sfx mp3.mp3", A::music, A::sfx, 999},
    });
    const auto history = make();

    struct Row {
        const char* name;
        QString query;
        std::optional<DetectedSource> source;
        int limit;
        std::vector<std::string> expected;
    };
    // For "Rain Loop.WAV" both wav records of the pair music to sfx score 4, and the one dated 300
    // wins. The mp3 record of that pair scores 2 and is passed over, though dated 999. Then come
    // "other ext.mp3" (2, dated 500), "clip" (2, dated 50) and the Artlist records with 1 and 0.
    // The limit counts examples after pairs are merged, so a limit of 2 still gives two different
    // pairs.
    const QList<Row> rows = {
        // No source: same extension without source 4, no source 2, a source with same extension 1, else 0.
        {"upper-case extension", "Rain Loop.WAV", std::nullopt, 8,
         {"newer music to sfx.wav", "other ext.mp3", "clip", "from artlist.wav", "artlist mp3.mp3"}},
        {"limit", "Rain Loop.WAV", std::nullopt, 2, {"newer music to sfx.wav", "other ext.mp3"}},
        {"no extension matches empty", "clip", std::nullopt, 1, {"clip"}},
        {"with a source", "x.wav", DetectedSource::artlist, 8,
         {"from artlist.wav", "artlist mp3.mp3", "newer music to sfx.wav", "other ext.mp3", "clip"}},
    };
    // In the Artlist row a matching source outranks a matching extension: "artlist mp3.mp3" comes
    // before "newer music to sfx.wav", although only the latter shares wav with the query.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(names(history.relevantExamples(row.query, row.source, row.limit)), row.expected);
    }
}

TEST_F(CorrectionHistoryTest, ManyPairsFillTheLimitAndOnePairGivesOneExample) {
    QList<Stored> stored;
    // All ten score alike, so the date decides and same9.wav, dated 109, stands for the pair.
    for (int i = 0; i < 10; ++i) stored.append({QString("same%1.wav").arg(i), AssetType::music, AssetType::sfx, 100.0 + i});
    writeHistory(file(), stored);
    const auto samePair = make().relevantExamples("new.wav", std::nullopt, 8);
    ASSERT_EQ(samePair.size(), 1);
    EXPECT_EQ(samePair[0].filename, "same9.wav");

    stored.clear();
    // With n types this gives 2n - 2 pairs, as sfx to sfx and vo to vo are left out; seven types
    // would give 12.
    for (AssetType from : kAllAssetTypes)
        for (AssetType to : {AssetType::sfx, AssetType::vo})
            if (from != to) stored.append({rawValue(from) + rawValue(to) + ".wav", from, to, 10});
    // There must be more pairs than the limit of 8, or the size check below would pass without
    // anything being cut.
    ASSERT_GE(stored.size(), 9);
    writeHistory(file(), stored);
    const auto examples = make().relevantExamples("new.wav", std::nullopt, 8);
    ASSERT_EQ(examples.size(), 8);
    // A set drops repeats, so 8 entries prove 8 distinct pairs. Scores and dates are all equal
    // here, so no order is checked.
    QSet<QString> pairs;
    for (const auto& e : examples) pairs.insert(rawValue(e.originalPrediction) + "->" + rawValue(e.correctedType));
    EXPECT_EQ(pairs.size(), 8);
    EXPECT_TRUE(make().relevantExamples("x.wav", std::nullopt, 0).isEmpty());
}

// A summary is absent, not an empty string, when no part qualifies. Title and sample rate do not
// count as parts.
TEST(CorrectionSummary, PartsOnlyUnderTheirConditions) {
    EXPECT_FALSE(CorrectionHistoryManager::buildMetadataSummary(std::nullopt));
    DownloadMetadata empty;
    // Assigning QString() makes the optional hold an empty string, which is not the same as
    // leaving it unset.
    empty.artist = QString();
    empty.genre = QString();
    empty.title = QString("ignored");
    empty.sampleRate = 44100;
    EXPECT_FALSE(CorrectionHistoryManager::buildMetadataSummary(empty));

    DownloadMetadata full;
    // A key counts as soon as it is set, even when empty, and leaves a bare "key:"; artist and
    // genre need text.
    full.key = QString();
    full.artist = "Ana";
    full.genre = "Jazz";
    full.tags = {"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(CorrectionHistoryManager::buildMetadataSummary(full), QString("key:, artist:Ana, genre:Jazz, tags:a,b,c"));
}
