/*
 * Feeds paths, optional metadata and optional origin addresses to the heuristic strategy and
 * checks the AssetType that comes back. The decision table creates no files, so its answers rest
 * on name, origin and metadata alone. Other tests write real audio files and archives into a
 * temporary folder, so that durations and entry names are read from disk first. Answers are mostly
 * collected through classifyNow. The last test calls classify directly, because it has to destroy
 * the receiver before an answer can be delivered.
 */
#include "classify/HeuristicClassificationStrategy.h"
#include "classify/MetadataExtractor.h"

#include "ClassifyFixture.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Sets the duration and nothing else, so a row built on it shows what the length alone decides. It
// also serves as a video row without a picture size: audio(12) on a .mov gives stock footage, so a
// short length is not enough there.
DownloadMetadata audio(std::optional<std::int64_t> duration) {
    DownloadMetadata metadata;
    metadata.duration = duration;
    return metadata;
}

// Width comes before height. Swapping them turns a landscape row into a portrait one, and the
// table tests both.
DownloadMetadata video(std::int64_t duration, std::int64_t width, std::int64_t height) {
    DownloadMetadata metadata;
    metadata.duration = duration;
    metadata.width = width;
    metadata.height = height;
    return metadata;
}

// Empty metadata and metadata with no duration are different inputs: the first is an empty
// optional, the second a present object with nothing set. The table has rows for both.
struct Case {
    QString path;
    std::optional<DownloadMetadata> metadata;
    std::optional<QString> origin;
    AssetType expected;
};

}  // namespace

TEST(HeuristicClassificationStrategy, DecisionTable) {
    // The variants below start from 45 seconds because that length alone gives a voice-over. A
    // different answer therefore comes from the added field: a bpm of 120 turns the same take into
    // music.
    DownloadMetadata withBpm = audio(45);
    withBpm.bpm = 120;
    DownloadMetadata ambientGenre = audio(45);
    ambientGenre.genre = "Dark Ambient";
    DownloadMetadata spokenGenre = audio(45);
    spokenGenre.genre = "Spoken Word";
    // The first tag names an album, yet the row expects a voice-over and not music, so the search
    // goes on to the second tag. "Rain" comes too late to make it a sound effect.
    DownloadMetadata tagged = audio(45);
    tagged.tags = {"Album of things", "Voice Over", "Rain"};  // the first telling tag decides
    DownloadMetadata noDuration;

    // Rows that differ in one input show which rule wins. At 45 seconds "take.wav" is a voice-over
    // but "main theme.wav" is music, so a telling name beats the duration. For video, 12 seconds
    // at 1920x1080 or 1080x1920 gives a motion graphic, while 1440x1080 at the same length, or
    // 1920x1080 at 45 seconds, gives stock footage: both shape and length must fit.
    const std::vector<Case> cases = {
        // origins come first, whatever the extension
        {"/d/lead vocal.wav", {}, "https://www.epidemicsound.com/track/1", AssetType::vo},
        {"/d/big sfx.wav", {}, "https://www.epidemicsound.com/track/1", AssetType::sfx},
        {"/d/calm.pdf", {}, "https://artlist.io/song/1", AssetType::music},
        {"/d/pack.zip", {}, "https://elements.envato.com/x", AssetType::motionGraphic},
        {"/d/a.mp4", {}, "https://freesound.org/s/1", AssetType::sfx},
        {"/d/a.mp3", {}, "https://elevenlabs.io/x", AssetType::vo},
        // five audio extensions only
        {"/d/take.aif", audio(5), {}, AssetType::unknown},
        {"/d/take.flac", audio(5), {}, AssetType::unknown},
        {"/d/take.wav", audio(5), {}, AssetType::sfx},
        {"/d/rain take.m4a", {}, {}, AssetType::sfx},
        {"/d/narrator take.aac", {}, {}, AssetType::vo},
        {"/d/take.mp3", {}, {}, AssetType::music},
        {"/d/take.wav", ambientGenre, {}, AssetType::sfx},
        {"/d/take.wav", spokenGenre, {}, AssetType::vo},
        {"/d/take.wav", tagged, {}, AssetType::vo},
        {"/d/take.wav", noDuration, {}, AssetType::music},
        {"/d/take.wav", audio(45), {}, AssetType::vo},
        {"/d/take.wav", withBpm, {}, AssetType::music},
        {"/d/main theme.wav", audio(45), {}, AssetType::music},
        {"/d/take.wav", audio(360), {}, AssetType::music},
        // other extensions
        {"/d/Lower.MOGRT", {}, {}, AssetType::motionGraphic},
        {"/d/project.aep", {}, {}, AssetType::motionGraphic},
        {"/d/project.aet", {}, {}, AssetType::unknown},
        {"/d/cover.JPG", {}, {}, AssetType::graphic},
        {"/d/notes.txt", {}, {}, AssetType::unknown},
        {"/d/Some Folder", {}, {}, AssetType::unknown},
        // video
        {"/d/title card.mov", {}, {}, AssetType::motionGraphic},
        {"/d/b-roll city.mov", {}, {}, AssetType::stockFootage},
        {"/d/aerial.mov", video(12, 1920, 1080), {}, AssetType::motionGraphic},
        {"/d/aerial.mov", video(12, 1080, 1920), {}, AssetType::motionGraphic},
        {"/d/aerial.mov", video(12, 1440, 1080), {}, AssetType::stockFootage},
        {"/d/aerial.mov", video(45, 1920, 1080), {}, AssetType::stockFootage},
        {"/d/aerial.mov", audio(12), {}, AssetType::stockFootage},
        {"/d/aerial.mov", {}, {}, AssetType::stockFootage},
    };

    // One instance serves all rows, so an answer must not depend on the files classified before
    // it.
    HeuristicClassificationStrategy strategy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(rawValue(classifyNow(strategy, c.path, c.metadata, c.origin)), rawValue(c.expected));
    }
}

// Durations read from real files at the edges of the audio bands.
TEST(HeuristicClassificationStrategy, AudioDurationBandEdges) {
    QTemporaryDir folder;
    HeuristicClassificationStrategy strategy;
    // Both ends of the voice-over band belong to it: 10 and 300 seconds are inside, 9 falls to
    // sound effects and 301 to music. Changing a comparison from inclusive to exclusive breaks one
    // of these rows.
    const std::vector<std::pair<int, AssetType>> cases = {
        {9, AssetType::sfx}, {10, AssetType::vo}, {300, AssetType::vo}, {301, AssetType::music}};
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        // The name holds only "take" and a number, which decide nothing by themselves, so the
        // duration has to.
        const QString path = makeWav(folder.filePath(QStringLiteral("take %1.wav").arg(seconds)), seconds);
        ASSERT_FALSE(path.isEmpty());
        const auto metadata = MetadataExtractor::extractMetadataNow(path, "audio/x-wav");
        // Both levels are checked because the next line dereferences them: the reader may return
        // nothing, or metadata without a duration.
        ASSERT_TRUE(metadata && metadata->duration);
        // Checked before classifying, so that a wrong reading is not mistaken for a wrong band.
        EXPECT_EQ(*metadata->duration, seconds);
        EXPECT_EQ(rawValue(classifyNow(strategy, path, metadata)), rawValue(expected));
    }
}

// A file the media reader cannot open carries no metadata; the strategy then falls back to music.
TEST(HeuristicClassificationStrategy, UnreadableAudioHasNoMetadataAndIsMusic) {
    QTemporaryDir folder;
    const QString path = folder.filePath("take.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 letters have no audio header, so the .wav extension is the only thing that suggests
    // sound.
    file.write(QByteArray(4096, 'x'));
    // Closing writes out buffered bytes before the reader opens the file by its path.
    file.close();
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "audio/x-wav");
    EXPECT_FALSE(metadata.has_value());
    HeuristicClassificationStrategy strategy;
    EXPECT_EQ(rawValue(classifyNow(strategy, path, metadata)), rawValue(AssetType::music));
}

TEST(HeuristicClassificationStrategy, ArchivesByTheirListing) {
    QTemporaryDir folder;
    // The entries are names inside the archive, folders included. An empty list stands for an
    // archive that holds nothing.
    struct ArchiveCase {
        QString name;
        QStringList entries;
        AssetType expected;
    };
    // The rows show that counting is not the whole rule: one .mogrt outweighs two .mp4 files in
    // pack3.zip. The archive's own name counts too, since a lone .mp4 in "Template Pack.zip" gives
    // a motion graphic where pack4.zip, with videos only, gives stock footage. If unzip read "[1]"
    // as a wildcard set, "Beats [1].zip" would come back as graphic from the images of "Beats
    // 1.zip".
    const std::vector<ArchiveCase> cases = {
        {"pack.zip", {"Pack/01 take.wav", "Pack/02 take.WAV", "Pack/cover.jpg"}, AssetType::music},
        {"pack2.zip", {"a.jpg", "b.jpeg", "c.png"}, AssetType::graphic},
        {"pack3.zip", {"a.mp4", "b.mp4", "c.mogrt"}, AssetType::motionGraphic},
        {"pack4.zip", {"a.mp4", "b.mov"}, AssetType::stockFootage},
        {"Template Pack.zip", {"a.mp4"}, AssetType::motionGraphic},
        {"pack5.zip", {"read me.txt", "licence.pdf"}, AssetType::unknown},
        {"pack6.zip", {}, AssetType::unknown},
        {"Pack [Official] 1.zip", {"My Song Name.flac"}, AssetType::music},
        // Brackets are taken literally: this one must not be listed as "Beats 1.zip".
        {"Beats 1.zip", {"cover.jpg", "back.png"}, AssetType::graphic},
        {"Beats [1].zip", {"kick.wav", "snare.wav"}, AssetType::music},
    };
    std::vector<std::pair<QString, QStringList>> archives;
    // All archives are written before the first one is classified, so "Beats 1.zip" already lies
    // beside "Beats [1].zip" and a mix-up between them can show.
    for (const ArchiveCase& c : cases) archives.emplace_back(folder.filePath(c.name), c.entries);
    ASSERT_TRUE(makeZips(archives));
    HeuristicClassificationStrategy strategy;
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(rawValue(classifyNow(strategy, folder.filePath(c.name))), rawValue(c.expected));
    }

    // Not an archive at all: unzip lists nothing.
    QFile bogus(folder.filePath("bogus.zip"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a zip");
    bogus.close();
    EXPECT_EQ(rawValue(classifyNow(strategy, bogus.fileName())), rawValue(AssetType::unknown));
}

TEST(HeuristicClassificationStrategy, MissingUnzipIsUnknownAndOriginSitesSkipTheListing) {
    QTemporaryDir folder;
    const QString path = folder.filePath("pack.zip");
    ASSERT_TRUE(makeZips({{path, {"a.wav"}}}));
    HeuristicClassificationStrategy strategy(folder.filePath("no-such-unzip"));
    EXPECT_EQ(rawValue(classifyNow(strategy, path)), rawValue(AssetType::unknown));
    EXPECT_EQ(rawValue(classifyNow(strategy, path, std::nullopt, QString("https://videohive.net/item/1"))),
              rawValue(AssetType::motionGraphic));
}

TEST(HeuristicClassificationStrategy, ListingParser) {
    // Only two of these lines yield an extension. The folder entry, the name without a dot, the
    // header, the rulers and the totals add nothing. "Big Song.WAV" checks that a space in the
    // name does no harm and that the extension is lowered; the results keep the listing's order.
    const QByteArray listing =
        "Archive:  /tmp/x.zip\n"
        "  Length      Date    Time    Name\n"
        "---------  ---------- -----   ----\n"
        "        1  2024-01-01 10:00   Folder/\n"
        "        1  2024-01-01 10:00   Folder/Big Song.WAV\n"
        "        1  2024-01-01 10:00   Folder/no extension\n"
        "        1  2024-01-01 10:00   cover.png\n"
        "---------                     -------\n"
        "        3                     3 files\n";
    EXPECT_EQ(HeuristicClassificationStrategy::extensionsFromListing(listing), QStringList({"wav", "png"}));
    // The bytes ff fe are not valid UTF-8. One such name voids the whole listing: the result is
    // nullopt, not the two extensions found before it and not an empty list.
    EXPECT_EQ(HeuristicClassificationStrategy::extensionsFromListing(listing + "  1  x  \xff\xfe.wav\n"),
              std::nullopt);
}

TEST(HeuristicClassificationStrategy, NoAnswerAfterTheReceiverIsGone) {
    QTemporaryDir folder;
    const QString path = folder.filePath("pack.zip");
    ASSERT_TRUE(makeZips({{path, {"a.wav"}}}));
    HeuristicClassificationStrategy strategy;
    bool called = false;
    {
        // The receiver dies at the end of this block, and no events are processed between the call
        // and its destruction. The flag lives outside, so a late callback would still write to a
        // valid variable.
        QObject receiver;
        strategy.classify(path, std::nullopt, std::nullopt, std::nullopt, &receiver,
                          [&](AssetType) { called = true; });
    }
    // The order matters: first the pool's work finishes, then the events it queued are processed.
    // Without both steps the flag could be false merely because the answer had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
