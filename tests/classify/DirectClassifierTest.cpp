/*
 * Runs a table of file names, with optional metadata and origin URL, through the shared classifier
 * and compares type, confidence and reason text. The extension selects image, motion graphic,
 * video or audio handling, and a name with an unknown extension or none gets no type. Several
 * video and audio rules can fit one name, so many rows pin down which rule wins. Moving a rule or
 * widening a keyword can therefore change rows that seem unrelated to it.
 */
#include "classify/DirectClassifier.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using enum DetectionConfidence;

DownloadMetadata withDuration(std::int64_t seconds) {
    DownloadMetadata metadata;
    metadata.duration = seconds;
    return metadata;
}

// In a row, {} for metadata, origin or type means an empty optional. DownloadMetadata{} is
// different: metadata is present but has no field set, and the rules must cope with both.
struct RuleCase {
    QString name;
    std::optional<DownloadMetadata> metadata;
    std::optional<QString> origin;
    std::optional<AssetType> type;
    DetectionConfidence confidence;
    QString reason;
};

// Gives the enum a printable form, so a failed comparison shows words instead of raw bytes or
// numbers.
const char* confidenceText(DetectionConfidence confidence) {
    switch (confidence) {
    case high: return "high";
    case medium: return "medium";
    case low: return "low";
    }
    return "?";
}

}  // namespace

TEST(DirectClassifier, RulesOverRealLookingNames) {
    // The key is set but empty, which is enough for the key rule: its presence counts, not its
    // text.
    DownloadMetadata keyOnly;
    keyOnly.key = QString();
    // Four seconds alone would mean sfx, so this shows that a named artist is considered before
    // the duration.
    DownloadMetadata artist;
    artist.artist = "Somebody";
    artist.duration = 4;
    // An empty artist does not count, so the result has to come from the 45 seconds, with medium
    // confidence.
    DownloadMetadata emptyArtist;
    emptyArtist.artist = QString();
    emptyArtist.duration = 45;

    // A camera name beats a stock site in the URL (IMG_0042.MOV), and stems words beat VO words
    // ("lead vocal take.wav"). Sfx words beat the "Artist - Title" shape ("Hit Me - Band.mp3").
    // Keywords may match inside a word: "vo" is found in "revolution". The numeric prefix accepts
    // Unicode numerals beyond 0 to 9. For audio, 9 seconds is still sfx, 10 falls to the default
    // and 30 reaches the long-duration rule.
    const std::vector<RuleCase> cases = {
        // dispatch
        {"archive.zip", {}, {}, {}, low, "Unknown file type"},
        {"README", {}, {}, {}, low, "Unknown file type"},
        {"cover.PNG", {}, {}, AssetType::graphic, high, "Image file extension"},
        {"lower.mogrt", {}, {}, AssetType::motionGraphic, high, "Motion graphic file extension"},
        // video
        {"IMG_0042.MOV", {}, "https://www.shutterstock.com/x", AssetType::footage, high, "Camera/phone footage pattern"},
        {"GOPR0101.MP4", {}, {}, AssetType::footage, high, "Camera/phone footage pattern"},
        {"DJI_0007.mp4", {}, {}, AssetType::footage, high, "Camera/phone footage pattern"},
        {"aerial.mp4", {}, "https://www.pexels.com/video/123", AssetType::stockFootage, high, "Stock footage platform in origin URL"},
        {"sunset_by_jane.mov", {}, {}, AssetType::stockFootage, high, "Stock footage pattern in filename"},
        {"CLIP.MOV", {}, {}, AssetType::stockFootage, high, "Stock footage keyword in filename"},
        {"city_4k.mp4", {}, {}, AssetType::stockFootage, high, "Stock footage keyword in filename"},
        {"10 seconds intro.mp4", {}, {}, AssetType::motionGraphic, high, "Motion graphic keyword in filename"},
        {"12345_aerial.mp4", {}, {}, AssetType::stockFootage, medium, "Numeric ID prefix (stock footage pattern)"},
        {QString::fromUtf8("\u4e09_aerial.mp4"), {}, {}, AssetType::stockFootage, medium, "Numeric ID prefix (stock footage pattern)"},
        {QString::fromUtf8("\u00bd_aerial.mp4"), {}, {}, AssetType::stockFootage, medium, "Numeric ID prefix (stock footage pattern)"},
        {"12345 aerial.mp4", withDuration(12), {}, AssetType::motionGraphic, medium, "Short video duration"},
        {"aerial.mp4", withDuration(12), {}, AssetType::motionGraphic, medium, "Short video duration"},
        {"aerial.mp4", withDuration(30), {}, AssetType::stockFootage, medium, "Default for video files"},
        {"aerial.mp4", DownloadMetadata{}, {}, AssetType::stockFootage, medium, "Default for video files"},
        {"aerial.mp4", {}, {}, AssetType::stockFootage, medium, "Default for video files"},
        // audio
        {"Drums Loop.wav", {}, {}, AssetType::music, high, "STEMS keyword in filename"},
        {"lead vocal take.wav", {}, {}, AssetType::music, high, "STEMS keyword in filename"},
        {"Nieuwe opname 3.m4a", {}, {}, AssetType::vo, high, "Recording/opname pattern in filename (likely VO/Adobe Podcast)"},
        // NFD name, as macOS archives store it
        {QString::fromUtf8("GRABACIO\u0301N").prepend("NUEVA ").append(".m4a"), {}, {}, AssetType::vo, high,
         "Recording/opname pattern in filename (likely VO/Adobe Podcast)"},
        {"revolution.wav", {}, {}, AssetType::vo, high, "VO keyword in filename"},
        {"take 1.mp3", {}, "https://elevenlabs.io/app", AssetType::vo, high, "VO platform in origin URL"},
        {"take 1.mp3", {}, "https://murf.ai/studio", AssetType::vo, high, "VO platform in origin URL"},
        {"take 1.mp3", {}, "https://zapsplat.com/x", AssetType::sfx, high, "SFX platform in origin URL"},
        {"guitar_loop.wav", {}, {}, AssetType::sfx, high, "SFX keyword in filename"},
        {"Hit Me - Band.mp3", {}, {}, AssetType::sfx, high, "SFX keyword in filename"},
        {"Whoosh Track.mp3", {}, {}, AssetType::music, high, "Music pattern in filename"},
        {"Artist - Title.mp3", {}, {}, AssetType::music, high, "Music pattern in filename"},
        {"Golden Hour - Artlist.mp3", {}, {}, AssetType::music, medium, "Default for audio files"},
        {"take 1.aif", keyOnly, {}, AssetType::music, high, "BPM or Key in metadata"},
        {"take 1.flac", artist, {}, AssetType::music, high, "Artist in metadata"},
        {"take 1.wav", emptyArtist, {}, AssetType::music, medium, "Duration >= 30 seconds"},
        {"take 1.wav", DownloadMetadata{}, {}, AssetType::music, medium, "Default for audio files"},
        {"take 1.wav", withDuration(4), {}, AssetType::sfx, medium, "Duration < 10 seconds"},
        {"take 1.wav", withDuration(9), {}, AssetType::sfx, medium, "Duration < 10 seconds"},
        {"take 1.wav", withDuration(10), {}, AssetType::music, medium, "Default for audio files"},
        {"take 1.ogg", withDuration(30), {}, AssetType::music, medium, "Duration >= 30 seconds"},
    };

    // One instance serves all rows, so a result must not depend on the names classified before it.
    const DirectClassifier& rules = DirectClassifier::shared();
    for (const RuleCase& c : cases) {
        // Names such as "take 1.wav" occur in several rows, so the trace needs the expected reason
        // beside it to identify the row.
        SCOPED_TRACE(c.name.toStdString());
        const DirectClassificationResult result = rules.classify(c.name, c.metadata, c.origin);
        // "none" stands in for a missing type, which avoids dereferencing an empty optional and
        // still lets the two sides be compared.
        EXPECT_EQ(result.assetType ? rawValue(*result.assetType) : "none", c.type ? rawValue(*c.type) : "none");
        EXPECT_STREQ(confidenceText(result.confidence), confidenceText(c.confidence));
        // Type and confidence alone cannot tell the rules apart: music with medium confidence
        // comes from the audio default as well as from 30 seconds or more.
        EXPECT_EQ(result.reason, c.reason);
    }
}
