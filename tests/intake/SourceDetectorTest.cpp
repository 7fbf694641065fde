/*
 * Exercises a SourceDetector that turns a file path, optional download tags, where-from addresses
 * and posted stock records into a source, an asset type and a confidence. The fixture joins a
 * detector to a metadata cache: a test posts a record under a file name, then scrapes a path with
 * that name, and the detector finds the record through the cache. Plain detection and the static
 * address helpers need neither step. Only the where-from test writes files, because its input
 * lives in their extended attributes. Expected values go through one shared comparison, while
 * scraped genre, mood, category and origin are checked separately.
 */
#include "intake/SourceDetector.h"

#include "platform/ExtendedAttributes.h"
#include "support/MemorySettings.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// An empty type and AssetType::unknown are different expectations here: the first says no type was
// given, the second that a source was recognised but its type was not.
struct Expected {
    DetectedSource source;
    std::optional<AssetType> type;
    DetectionConfidence confidence;
};

// The trace text names the case in a failure message. Without it, a failing table row could not be
// told from its neighbours, since they all reach the same three checks.
void expectResult(const SourceDetectionResult& result, const Expected& expected, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    EXPECT_EQ(rawValue(result.source), rawValue(expected.source));
    EXPECT_EQ(result.assetType, expected.type);
    EXPECT_EQ(result.confidence, expected.confidence);
}

DownloadMetadata tags(QStringList tags, std::optional<QString> genre = std::nullopt) {
    DownloadMetadata metadata;
    metadata.tags = std::move(tags);
    metadata.genre = std::move(genre);
    return metadata;
}

class SourceDetectorTest : public ::testing::Test {
protected:
    static constexpr const char* kDownloader = "/home/u/4K";

    // The folder has to be in the config before MemorySettings is built from it. The detector gets
    // only a raw pointer to the cache, so the cache must outlive it.
    SourceDetectorTest() {
        Config config = Config::defaultValue();
        config.youtube4KDownloaderFolder = QString(kDownloader);
        m_detector = std::make_unique<SourceDetector>(std::make_shared<MemorySettings>(config), &m_cache);
    }

    // A record for a file name; `configure` fills the rest.
    void post(const QString& filename, const std::function<void(StockMetadata&)>& configure) {
        // The name is set before configure runs, so a callback could still replace it. Adding
        // comes last, once the record is complete.
        StockMetadata record;
        record.filename = filename;
        configure(record);
        m_cache.add(record);
    }

    // No file is written at this path, so it has no attributes to offer. Download tags are left
    // out too, which leaves the file name and the posted record to decide the result.
    SourceDetectionResult scrape(const QString& name, bool enable = true) const {
        return m_detector->detectNow(m_dir.path() + "/" + name, std::nullopt, enable);
    }

    QTemporaryDir m_dir;
    // Nothing moves this clock, so posted records do not age during a test. It is declared before
    // the cache whose clock reads it.
    TimeStamp m_cacheNow = 1'700'000'000;
    StockMetadataCache m_cache{[this] { return m_cacheNow; }};
    // Declared after the cache so that it is destroyed first, while the pointer it holds is still
    // valid.
    std::unique_ptr<SourceDetector> m_detector;
};

using D = DetectedSource;
using A = AssetType;
using C = DetectionConfidence;

}  // namespace

TEST_F(SourceDetectorTest, RulesByFolderNameAndTags) {
    struct Case {
        QString path;
        std::optional<DownloadMetadata> metadata;
        Expected expected;
    };
    const QString dl = kDownloader;
    // Rows fix the precedence as well as the patterns. With an ES_ prefix, "Door Creak 01" is an
    // effect with high confidence, while "Summer Breeze" is music with only medium. A Freesound
    // name needs a numeric id and two double underscores, so "abc__user__x" and "123__only-two"
    // both fail. The type also depends on the source: .mxf is unknown under the downloader folder
    // but footage for a Pond5 name.
    const QList<Case> cases = {
        {dl + "/song.WAV", std::nullopt, {D::youtube4K, A::music, C::high}},
        {dl + "/Sub/clip.webm", std::nullopt, {D::youtube4K, A::stockFootage, C::high}},
        {dl + "/clip.mxf", std::nullopt, {D::youtube4K, A::unknown, C::high}},
        {dl + "/ES_Door Creak 01.wav", std::nullopt, {D::youtube4K, A::music, C::high}},  // the folder comes first
        {"/home/u/4K Stogram/x.mp4", std::nullopt, {D::unknown, std::nullopt, C::low}},   // whole components
        {"/d/ES_Door Creak 01.wav", std::nullopt, {D::epidemicSound, A::sfx, C::high}},
        {"/d/ES_Summer Breeze.wav", std::nullopt, {D::epidemicSound, A::music, C::medium}},
        {"/d/Summer Breeze - Epidemic Sound.mp3", std::nullopt, {D::epidemicSound, A::music, C::medium}},
        {"/d/ES_Clip.mp4", std::nullopt, {D::epidemicSound, std::nullopt, C::low}},
        {"/d/es_whoosh.wav", std::nullopt, {D::unknown, std::nullopt, C::low}},  // the prefix is case-sensitive
        {"/d/123456__someuser__rain-on-roof.wav", std::nullopt, {D::freesound, A::sfx, C::high}},
        {"/d/abc__user__x.wav", std::nullopt, {D::unknown, std::nullopt, C::low}},
        {"/d/123__only-two.wav", std::nullopt, {D::unknown, std::nullopt, C::low}},
        {"/d/AdobeStock_123.JPEG", std::nullopt, {D::adobeStock, A::graphic, C::high}},
        {"/d/shutterstock_99.mov", std::nullopt, {D::shutterstock, A::stockFootage, C::high}},
        {"/d/iStockphoto-1.mp4", std::nullopt, {D::iStock, A::stockFootage, C::high}},
        {"/d/GettyImages-12.psd", std::nullopt, {D::gettyImages, A::graphic, C::high}},
        {"/d/pond5-1.wav", std::nullopt, {D::pond5, A::music, C::high}},
        {"/d/Pond5_2.mxf", std::nullopt, {D::pond5, A::stockFootage, C::high}},
        {"/d/depositphotos_5.zip", std::nullopt, {D::depositphotos, A::unknown, C::high}},
        {"/d/take.wav", std::nullopt, {D::unknown, std::nullopt, C::low}},
        {"/d/song.wav", tags({"Music", "Artlist.io"}), {D::artlist, A::music, C::high}},
        {"/d/big whoosh.wav", tags({"Epidemic Sound"}), {D::epidemicSound, A::sfx, C::high}},
        {"/d/calm.flac", tags({"EpidemicSound"}), {D::epidemicSound, A::music, C::medium}},
        {"/d/clip.mov", tags({}, QString("Artlist")), {D::artlist, std::nullopt, C::high}},
        {"/d/clip.mov", tags({"vlog"}, QString("Pop")), {D::unknown, std::nullopt, C::low}},
    };
    for (const Case& c : cases) expectResult(m_detector->detect(c.path, c.metadata), c.expected, c.path);

    // No downloader folder set: the rule is skipped.
    const SourceDetector plain(nullptr, &m_cache);
    // The path still lies under the downloader folder, but with null settings there is no folder
    // to compare it with, so the ES_ name decides. With the folder configured, the similar
    // "ES_Door Creak 01.wav" row gives youtube4K instead.
    expectResult(plain.detect(dl + "/ES_Summer Breeze.wav", std::nullopt), {D::epidemicSound, A::music, C::medium},
                 "no folder");
}

TEST_F(SourceDetectorTest, ArtlistFromTheWhereFromAddresses) {
    // Both files receive identical addresses, so the differing types can come only from the names:
    // "Whoosh" makes the second an effect even though its addresses speak of music.
    const QString song = m_dir.path() + "/Night Drive.wav";
    const QString effect = m_dir.path() + "/Whoosh Hit.wav";
    for (const QString& file : {song, effect}) {
        // The file must exist before an attribute can be attached to it.
        writeFile(file, "x");
        // A non-zero result means the attribute was not stored. The test is then skipped, since
        // the detector would have no address to work from.
        if (ExtendedAttributes::write(file, ExtendedAttributes::kOriginUrl,
                                      "https://cms-artifacts.artlist.io/content/music/a.wav?token=1") != 0)
            GTEST_SKIP() << "the temporary folder's file system has no user attributes";
        ExtendedAttributes::write(file, ExtendedAttributes::kReferrerUrl,
                                  "https://artlist.io/royalty-free-music/song/night-drive/123");
    }
    // One address comes from the origin attribute and one from the referrer, which also confirms
    // that the second write took effect.
    EXPECT_EQ(SourceDetector::getAllOriginURLs(song).size(), 2);
    expectResult(m_detector->detect(song, std::nullopt), {D::artlist, A::music, C::high}, "song");
    expectResult(m_detector->detect(effect, std::nullopt), {D::artlist, A::sfx, C::high}, "effect");
}

TEST_F(SourceDetectorTest, ChoosingTheOrigin) {
    const QString asset = "https://cms-artifacts.artlist.io/song/a.wav";
    const QString page = "https://artlist.io/song/night/1";
    const QString track = "https://www.epidemicsound.com/track/abc/";
    // The Artlist page wins from last place, so list order does not decide between these. It beats
    // both the Epidemic Sound track and the asset host on the same domain.
    EXPECT_EQ(SourceDetector::chooseOrigin({asset, track, page}), page);
    EXPECT_EQ(SourceDetector::chooseOrigin({"https://x.example/item", track}), track);
    // A file on a CDN host and bare home pages, with or without "www" or a final slash, do not
    // identify an item. When nothing else is offered the answer is empty, not the least bad
    // address.
    EXPECT_EQ(SourceDetector::chooseOrigin({"https://cdn.artlist.io/a.wav", "https://artlist.io/",
                                            "https://www.artlist.io"}),
              std::nullopt);
    // Neither host is a known stock site, so the path decides: the item page is preferred to the
    // download address listed before it.
    EXPECT_EQ(SourceDetector::chooseOrigin({"https://site.example/download/1", "https://site.example/item/1"}),
              QString("https://site.example/item/1"));
    EXPECT_EQ(SourceDetector::chooseOrigin({}), std::nullopt);
}

TEST_F(SourceDetectorTest, PageAddressHints) {
    using S = SourceDetector;
    // The part after "categories" becomes a label: dashes turn into spaces and each word is
    // capitalised, so "door-knocks" gives "Door Knocks".
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sound-effects/categories/door-knocks"), QString("Door Knocks"));
    // An identifier in the category's place must not be shown as a category name.
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sfx/3f2504e0-4f89-11d3-9a0c-0305e82c3301"), std::nullopt);
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sound-effects/lo-fi"), std::nullopt);
    // The search term is percent-decoded to "door knock OR creak", cut at the OR, and then
    // capitalised. Only the first alternative survives.
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sound-effects/search?soundTerm=door%20knock%20OR%20creak"),
              QString("Door Knock"));
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sound-effects/search?soundTerm="), QString(""));
    EXPECT_EQ(S::extractSfxCategory("https://x.example/sound-effects/"), std::nullopt);
    EXPECT_EQ(S::extractSfxCategory("not a url with spaces ::"), std::nullopt);

    // The genre is the part right after "genres", not the last part of the path, so "tracks" is
    // ignored. The next check shows that the "genres" part is matched case-sensitively.
    EXPECT_EQ(S::extractMusicGenreFromUrl("https://x.example/genres/hip-hop/tracks"), QString("Hip Hop"));
    EXPECT_EQ(S::extractMusicGenreFromUrl("https://x.example/Genres/Hip-Hop"), std::nullopt);
    EXPECT_EQ(S::extractMusicGenreFromUrl("https://x.example/genres/"), std::nullopt);
    EXPECT_EQ(S::extractMusicMoodFromUrl("https://x.example/music/moods/laid-back/"), QString("Laid Back"));

    // Letters after the first are lowered as well, so "BEATS" becomes "Beats".
    EXPECT_EQ(S::capitalized("lo fi BEATS"), "Lo Fi Beats");
}

TEST_F(SourceDetectorTest, StockRecordsWhenScraping) {
    // Even without a page address, genres and moods are enough to call the file music with high
    // confidence. The first mood in the list is the one reported.
    post("plain.wav", [](StockMetadata& r) {
        r.genres = QStringList{"Cinematic"};
        r.moods = QStringList{"Dark", "Calm"};
    });
    SourceDetectionResult r = scrape("plain.wav");
    expectResult(r, {D::unknown, A::music, C::high}, "no page");  // the provider is not read
    EXPECT_EQ(r.scrapedGenre, QString("Cinematic"));
    EXPECT_EQ(r.scrapedMood, QString("Dark"));
    EXPECT_EQ(r.originUrl, std::nullopt);

    // Scraping off: the record is not consulted.
    expectResult(scrape("plain.wav", false), {D::unknown, std::nullopt, C::low}, "off");

    post("ES_Door.wav", [](StockMetadata& r) {
        r.pageUrl = "https://www.epidemicsound.com/sfx/3f2504e0-4f89-11d3-9a0c-0305e82c3301";
        r.genres = QStringList{"SFX", "Foley"};
    });
    r = scrape("ES_Door.wav");
    expectResult(r, {D::epidemicSound, A::sfx, C::high}, "sfx page");
    EXPECT_EQ(r.sfxCategory, std::nullopt);  // no category in the address; both genres are effect words
    EXPECT_EQ(r.originUrl, QString("https://www.epidemicsound.com/sfx/3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

    // The address ends at "sound-effects/" and gives no category, so the genres are tried in
    // order. "sfx" is passed over as a mere effect word, and "door KNOCKS" is capitalised into the
    // answer.
    post("knock.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/sound-effects/";
        r.genres = QStringList{"sfx", "door KNOCKS"};
    });
    EXPECT_EQ(scrape("knock.wav").sfxCategory, QString("Door Knocks"));

    post("creak.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/sound-effects/";
        r.genres = QStringList{"Sound Effects Library"};  // an effect by its genre
        r.title = "ignored";
    });
    r = scrape("creak.wav");
    EXPECT_EQ(r.assetType, A::sfx);
    EXPECT_EQ(r.sfxCategory, QString("Sound Effects Library"));  // not exactly an effect word

    post("hinge.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/sfx/";
        r.title = " , creaky hinge , old door";
    });
    r = scrape("hinge.wav");
    EXPECT_EQ(r.sfxCategory, QString("Sfx"));  // the address's last part comes first

    // With no category in the address and no genres, the title is the fallback. It is split at
    // commas, blank pieces are skipped and the rest trimmed, so " , creaky gate , old door" gives
    // "creaky gate" with its case unchanged.
    post("gate.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/sound-effects/";
        r.title = " , creaky gate , old door";
    });
    EXPECT_EQ(scrape("gate.wav").sfxCategory, QString("creaky gate"));
    post("bell.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/sound-effects/";
        r.title = "Bell sound effect";
    });
    EXPECT_EQ(scrape("bell.wav").sfxCategory, std::nullopt);

    // The record's own genre takes priority over "hip-hop" in the address and keeps its spelling.
    // The record has no mood, so that one is read from the address.
    post("design.wav", [](StockMetadata& r) {
        r.pageUrl = "https://x.example/music/genres/hip-hop/moods/laid-back";
        r.genres = QStringList{"sound design"};  // two words: not the effect word "sound-design"
    });
    r = scrape("design.wav");
    EXPECT_EQ(r.assetType, A::music);
    EXPECT_EQ(r.scrapedGenre, QString("sound design"));
    EXPECT_EQ(r.scrapedMood, QString("Laid Back"));

    post("beat.wav", [](StockMetadata& r) { r.pageUrl = "https://x.example/genres/hip-hop/track/1"; });
    r = scrape("beat.wav");
    EXPECT_EQ(r.scrapedGenre, QString("Hip Hop"));
    EXPECT_EQ(r.scrapedMood, std::nullopt);
}

TEST_F(SourceDetectorTest, TheClassifierGetsItsAnswerOnTheMainThread) {
    post("pond5-7.wav", [](StockMetadata& r) { r.moods = QStringList{"Happy"}; });
    // The answer is delivered on behalf of this object, and the callback writes to a local by
    // reference, so both have to stay alive until the wait below ends.
    QObject receiver;
    std::optional<SourceDetectionResult> answer;
    m_detector->detectWithScraping(m_dir.path() + "/pond5-7.wav", std::nullopt, true, &receiver,
                                   [&](SourceDetectionResult result) { answer = result; });
    EXPECT_FALSE(answer);  // later, not inside the call
    // An assertion, not an expectation, because the lines below dereference the answer. The source
    // then comes from the file name and the mood from the posted record.
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 5000));
    expectResult(*answer, {D::pond5, A::music, C::high}, "seam");
    EXPECT_EQ(answer->scrapedMood, QString("Happy"));
}
