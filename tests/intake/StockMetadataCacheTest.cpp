/*
 * Exercises a cache of posted stock records and the JSON form of such a record. Adding a record
 * files it under its normalised addresses and file name and in a list of recent posts. A lookup
 * for a file can then succeed by address, name, title, or artist with title, and failing those by
 * how recent a post is. Time comes from a fake clock that tests move by hand; many step it 120
 * seconds after posting so that the recent-post fallback cannot hide a failed match. Expiry and
 * size limits are applied while adding, so the order of adds and clock steps matters.
 */
#include "intake/StockMetadataCache.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// The returned clock captures this object's address, so the object must stay in place and outlive
// the cache. Tests therefore declare it first. Values are in seconds.
struct FakeClock {
    TimeStamp value = 1'000'000.0;
    StockMetadataCache::Clock clock() {
        return [this] { return value; };
    }
};

// With no address and no file name, such a record can be found only through its title, its artist
// or its recent arrival.
StockMetadata titled(const QString& title, std::optional<QStringList> artists = std::nullopt) {
    StockMetadata m;
    m.title = title;
    m.artists = std::move(artists);
    return m;
}

}  // namespace

TEST(StockMetadataCache, NormalizesFileNames) {
    // The extension goes first, then trailing blanks and a numeric copy counter: "Song (12)
    // \t.mp3" becomes "song". Only the last dot counts, so "Take.One.Final.mp3" keeps its inner
    // dots, yet "Vol. 2" loses " 2" as if it were an extension. "(x)" stays because it is not a
    // number.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Ocean Waves (2).WAV", "ocean waves"},
        {"Take.One.Final.mp3", "take.one.final"},
        {".hidden", ""},
        {"README", "readme"},
        {"Nora - Night Drive (2).mp3", "nora - night drive"},
        {"Song (12)  \t.mp3", "song"},
        {"\t Padded name .wav", "padded name"},
        {"Vol. 2", "vol"},
        {"Copy (x).wav", "copy (x)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StockMetadataCache::normalizeFilename(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
    }
}

TEST(StockMetadataCache, NormalizesUrlsWithoutReencoding) {
    // Normalising is a plain cut at the first "?" or "#". Host case, percent escapes, port and
    // trailing slash are left alone, and text that is no address is cut the same way, keeping the
    // blank before its "?".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://Example.com/Item?ref=x#top", "https://Example.com/Item"},
        {"https://example.com/item#frag?notquery", "https://example.com/item"},
        {"https://example.com/a%20b/item/", "https://example.com/a%20b/item/"},
        {"not a url ?x", "not a url "},
        {"https://example.com:8443/x?", "https://example.com:8443/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StockMetadataCache::normalizeUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(StockMetadataCache, FindsByUrlNameTitleAndArtist) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());

    // The download address and the final address each become a key to this one record, so either
    // can find it later.
    StockMetadata byUrl;
    byUrl.downloadUrl = "https://cdn.example.com/track.wav?token=abc";
    byUrl.finalUrl = "https://files.example.com/final.wav";
    byUrl.provider = "first";
    cache.add(byUrl);
    StockMetadata byName;
    byName.filename = "Ocean Waves.wav";
    cache.add(byName);
    cache.add(titled("Rain Storm"));
    cache.add(titled("Artist Ocean Breeze"));
    cache.add(titled("Night Drive (2)", QStringList{"Nora"}));
    clock.value += 120;  // past the recent window, so only real matches count

    // Where-from addresses: query and fragment ignored; case and trailing "/" matter.
    auto found = cache.findForFile("/d/x.bin", {"https://nowhere.example", "https://files.example.com/final.wav#t"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->provider, QString("first"));
    EXPECT_TRUE(cache.findByUrl("https://cdn.example.com/track.wav"));
    EXPECT_FALSE(cache.findForFile("/d/x.bin", {"https://CDN.example.com/track.wav"}));
    EXPECT_FALSE(cache.findForFile("/d/x.bin", {"https://cdn.example.com/track.wav/"}));

    // The copy counter is dropped from the file's name, so "Ocean Waves (1).wav" and the posted
    // "Ocean Waves.wav" share the key "ocean waves".
    found = cache.findForFile("/d/Ocean Waves (1).wav", {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename, QString("Ocean Waves.wav"));

    found = cache.findForFile("/d/rain storm - extended.wav", {});  // the key contains the title
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QString("Rain Storm"));

    found = cache.findForFile("/d/Artist - Ocean Breeze.mp3", {});  // " - " read as a space
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QString("Artist Ocean Breeze"));

    // The file's key is "nora - night drive", which has lost its "(2)" and so does not contain the
    // title as posted. Joining artist and title and reducing them the same way gives an equal key.
    found = cache.findForFile("/d/Nora - Night Drive (2).mp3", {});  // only artist and title match
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QString("Night Drive (2)"));

    EXPECT_FALSE(cache.findForFile("/d/unrelated.wav", {}));
}

TEST(StockMetadataCache, ArtistTitleRulesAndEmptyTitles) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    cache.add(titled("Night Drive (2)", QStringList{""}));  // empty first artist: title alone
    cache.add(titled(""));                                 // never matches by containment
    clock.value += 120;
    // With no usable artist, the title reduces to "night drive", which is not equal to "nora -
    // night drive". The plain "Night Drive.mp3" below does equal it.
    EXPECT_FALSE(cache.findForFile("/d/Nora - Night Drive (2).mp3", {}));
    const auto found = cache.findForFile("/d/Night Drive.mp3", {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QString("Night Drive (2)"));
}

// QString compares code units, so the two spellings of é would give different keys unless both
// names are brought to one Unicode form first.
TEST(StockMetadataCache, ComposedAndDecomposedNamesAreEqual) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    StockMetadata m;
    m.filename = QString::fromUtf8("Caf\u00e9 Jazz.wav");  // precomposed é
    cache.add(m);
    clock.value += 120;
    EXPECT_TRUE(cache.findForFile(QString::fromUtf8("/d/Cafe\u0301 Jazz.wav"), {}));  // e + combining accent
}

TEST(StockMetadataCache, RecentWindowMatchesAnyNameAt59sButNot60s) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    // Neither record has an address, name or title, so recency is the only way either can be
    // found.
    StockMetadata first;
    first.provider = "older";
    cache.add(first);
    clock.value += 10;
    StockMetadata second;
    second.provider = "newer";
    cache.add(second);

    // The older post is now 69 seconds old and the newer one 59, so only the newer is still inside
    // the window. One more second puts it at exactly 60, which is already outside.
    clock.value += 59;  // 59 s after the newer post
    auto found = cache.findForFile("/d/whatever.mp4", {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->provider, QString("newer"));

    clock.value += 1;  // 60 s
    EXPECT_FALSE(cache.findForFile("/d/whatever.mp4", {}));
}

TEST(StockMetadataCache, ExpiresOnlyOnTheNextAdd) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    StockMetadata old;
    old.downloadUrl = "https://example.com/old.wav";
    old.filename = "old.wav";
    cache.add(old);

    // Lookups do not check age: after 700 seconds the record is still found and counted, because
    // nothing has been added since to trigger the clean-up.
    clock.value += 700;
    EXPECT_TRUE(cache.findByUrl("https://example.com/old.wav"));
    EXPECT_TRUE(cache.findByFilename("old.wav"));
    EXPECT_EQ(cache.getStats().recentCount, 1);

    StockMetadata fresh;
    fresh.filename = "fresh.wav";
    cache.add(fresh);
    EXPECT_FALSE(cache.findByUrl("https://example.com/old.wav"));
    EXPECT_FALSE(cache.findByFilename("old.wav"));
    const auto stats = cache.getStats();
    // The fresh record has a file name but no address, so the address index is empty while the
    // other two counts show that record alone.
    EXPECT_EQ(stats.urlCacheCount, 0);
    EXPECT_EQ(stats.filenameCacheCount, 1);
    EXPECT_EQ(stats.recentCount, 1);
}

TEST(StockMetadataCache, NewerRecordReplacesUrlKeyButBothStayRecent) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    StockMetadata a;
    a.downloadUrl = "https://example.com/x.wav?a=1";
    a.provider = "a";
    StockMetadata b;
    b.downloadUrl = "https://example.com/x.wav?b=2";
    b.provider = "b";
    int calls = 0;
    cache.onMetadataReceived([&](const StockMetadata&) { ++calls; });
    cache.add(a);
    cache.add(b);
    EXPECT_EQ(cache.findByUrl("https://example.com/x.wav")->provider, QString("b"));
    EXPECT_EQ(cache.getStats().recentCount, 2);
    EXPECT_EQ(calls, 2);
}

// A flood of posts is held to a number of records and of bytes, the oldest leaving first. A key an
// older record shared with a newer one stays with the newer when the older leaves.
TEST(StockMetadataCache, AFloodOfPostsIsHeldToItsBoundsOldestFirst) {
    FakeClock clock;
    StockMetadataCache cache(clock.clock());
    // Each post gets its own number, address and name, and the small clock step gives the records
    // strictly increasing times.
    const auto post = [&](int n, const QString& extra = {}) {
        StockMetadata m;
        m.downloadUrl = QStringLiteral("https://stock.example/%1.wav").arg(n);
        m.filename = QStringLiteral("clip %1.wav").arg(n);
        if (!extra.isEmpty()) m.album = extra;
        cache.add(m);
        clock.value += 0.01;
    };
    StockMetadata first;
    first.downloadUrl = "https://stock.example/shared.wav";
    first.provider = "first";
    cache.add(first);
    StockMetadata later;
    // The same address arrives through a different field, which shows that download and final
    // addresses share one index.
    later.finalUrl = "https://stock.example/shared.wav";
    later.provider = "later";
    cache.add(later);
    // Starting at 2 makes room for the two records above: kMaxEntries - 2 posts bring the total to
    // exactly kMaxEntries, with nothing dropped yet.
    for (int n = 2; n < StockMetadataCache::kMaxEntries; ++n) post(n);
    ASSERT_EQ(cache.getStats().recentCount, StockMetadataCache::kMaxEntries);
    EXPECT_EQ(cache.findByUrl("https://stock.example/shared.wav")->provider, QString("later"));

    // One post too many pushes out "first". Its shared key now belongs to "later", so removing a
    // record must delete a key only if it still points to that record.
    post(StockMetadataCache::kMaxEntries);
    EXPECT_EQ(cache.getStats().recentCount, StockMetadataCache::kMaxEntries) << "the first record left";
    EXPECT_EQ(cache.findByUrl("https://stock.example/shared.wav")->provider, QString("later"))
        << "the key stays with the record that holds it now";
    // The numbers run up to 3 * kMaxEntries - 1, so the survivors are the last kMaxEntries of
    // them, beginning at 2 * kMaxEntries. The checks below test both sides of that edge.
    for (int n = StockMetadataCache::kMaxEntries + 1; n < 3 * StockMetadataCache::kMaxEntries; ++n) post(n);
    auto stats = cache.getStats();
    EXPECT_EQ(stats.recentCount, StockMetadataCache::kMaxEntries);
    EXPECT_EQ(stats.urlCacheCount, StockMetadataCache::kMaxEntries);
    EXPECT_EQ(stats.filenameCacheCount, StockMetadataCache::kMaxEntries);
    EXPECT_FALSE(cache.findByUrl("https://stock.example/shared.wav"));
    EXPECT_FALSE(cache.findByFilename(QStringLiteral("clip %1.wav").arg(2 * StockMetadataCache::kMaxEntries - 1)));
    EXPECT_TRUE(cache.findByFilename(QStringLiteral("clip %1.wav").arg(2 * StockMetadataCache::kMaxEntries)));

    // 600 posts of 512 KB, each its own text as a parsed body is: held to the byte bound.
    const qint64 small = stats.bytes;
    // A QString stores two bytes per character, so each album text takes 1 MiB of memory. The
    // numbers run from 10000 to 10599, which are the oldest and newest posts checked below.
    for (int n = 0; n < 600; ++n) post(10'000 + n, QString(512 * 1024, QChar(u'a' + n % 26)));
    stats = cache.getStats();
    EXPECT_LE(stats.bytes, StockMetadataCache::kMaxBytes);
    // The lower bound guards against dropping too much: a cache that emptied itself on reaching
    // the limit would pass the check above but fail this one.
    EXPECT_GE(stats.bytes, StockMetadataCache::kMaxBytes - 2 * 1024 * 1024) << "the newest that fit stay";
    EXPECT_LT(stats.recentCount, 20);
    EXPECT_TRUE(cache.findByUrl("https://stock.example/10599.wav"));
    EXPECT_FALSE(cache.findByUrl("https://stock.example/10000.wav"));
    // These go into the test report as measurements and do not affect whether the test passes.
    RecordProperty("bytesHeldBeforeTheFlood", std::to_string(small));
    RecordProperty("bytesHeldAfterTheFlood", std::to_string(stats.bytes));
}

TEST(StockMetadata, DecodesLenientlyAndRefusesWrongTypes) {
    // Covers what decoding tolerates: a whole number written as 12.0, a null read as absent, and
    // an unknown key that is ignored.
    const auto full = parseJson(R"({"downloadId": 7, "downloadUrl": "https://a/b", "filename": "x.wav",
        "fileSize": 12.0, "title": "T", "artists": ["A"], "bpm": 120, "hasRichMetadata": true,
        "album": null, "unknownKey": {"x": 1}})");
    const auto m = stockMetadataFromJson(full);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->downloadId, 7);
    EXPECT_EQ(m->fileSize, 12);
    EXPECT_EQ(m->artists, QStringList{"A"});
    EXPECT_FALSE(m->album);
    EXPECT_EQ(m->hasRichMetadata, true);

    // One wrong type rejects the whole record, not just its field, and a single bad list element
    // is enough. 2.5 fails where 12.0 passed because it has no exact integer value, and the last
    // case is not an object at all.
    for (const char* bad : {R"({"title": 5})", R"({"bpm": "120"})", R"({"bpm": 2.5})", R"({"artists": "A"})",
                            R"({"genres": ["a", 1]})", R"({"hasRichMetadata": 1})", R"([])"}) {
        EXPECT_FALSE(stockMetadataFromJson(parseJson(bad))) << bad;
    }

    const auto json = toJson(*m);
    // Absent fields are left out instead of being written as null, and the size comes back as 12,
    // not 12.0. The exact text also fixes the order of the keys. Decoding it again must give an
    // equal record.
    EXPECT_EQ(json.dump(), R"({"downloadId":7,"downloadUrl":"https://a/b","filename":"x.wav","fileSize":12,"title":"T","artists":["A"],"bpm":120,"hasRichMetadata":true})");
    EXPECT_EQ(stockMetadataFromJson(Json::parse(json.dump())), m);
}
