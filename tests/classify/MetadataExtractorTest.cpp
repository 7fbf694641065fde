/*
 * Checks which metadata fields are read from small media files and which stay unset. The files are
 * generated in a temporary folder with known rates, sizes and tags, so the expected values follow
 * from the arguments. The MIME type name passed in selects the audio, video or image reader, and
 * some tests pass the same kind of content under another type to show it. Most tests use the
 * blocking call; the last covers the asynchronous one and the thread it answers on.
 */
#include "classify/MetadataExtractor.h"

#include "ClassifyFixture.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The durations of 2 and sample rates of 8000 expected below come from this input, so changing it
// means changing those tests.
const QStringList kToneInput = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2"};
// Gives the 64x48 size, the 25 frames per second and the length of one second that the video tests
// expect.
const QStringList kPictureInput = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1"};

class MetadataExtractorTest : public ::testing::Test {
protected:
    // A failure to create the file is recorded here but does not stop the test; the caller's own
    // ASSERT on the metadata does that.
    QString media(const QString& name, const QStringList& arguments) {
        const QString path = makeMedia(m_folder.filePath(name), arguments);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    QTemporaryDir m_folder;
};

}  // namespace

TEST_F(MetadataExtractorTest, Wav) {
    const QString path = makeWav(m_folder.filePath("tone.wav"), 3);
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "audio/x-wav");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->duration, 3);
    EXPECT_EQ(metadata->sampleRate, 8000);
    // 64000 bits per second are reported as 64, so the field is in kilobits.
    EXPECT_EQ(metadata->bitrate, 64);  // 8000 Hz x 8 bit
    EXPECT_TRUE(metadata->tags.isEmpty()) << metadata->tags.join('|').toStdString();  // encoder kept out
    EXPECT_FALSE(metadata->title || metadata->artist || metadata->bpm || metadata->key);
    EXPECT_FALSE(metadata->width || metadata->codec || metadata->frameRate);
}

TEST_F(MetadataExtractorTest, Mp3TagsBpmAndKey) {
    // The extra arguments must follow the input, because ffmpeg applies options to the next file
    // named. TBPM and TKEY are the ID3 frame names for tempo and key.
    const QString path = media("song.mp3", kToneInput + QStringList{
        "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", "-metadata", "TBPM=120", "-metadata", "TKEY=Am",
        "-metadata", "title=Night Drive", "-metadata", "artist=Nobody", "-metadata", "genre=Synthwave",
        "-metadata", "comment=from the vault", "-metadata", "language=eng"});
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "audio/mpeg");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->bpm, 120);
    EXPECT_EQ(metadata->key, "Am");
    EXPECT_EQ(metadata->title, "Night Drive");
    EXPECT_EQ(metadata->artist, "Nobody");
    EXPECT_EQ(metadata->genre, "Synthwave");
    // Of all the entries written, only the comment becomes a tag. Those with a field of their own
    // are not repeated, and the language is left out.
    EXPECT_EQ(metadata->tags, QStringList{"from the vault"});
    EXPECT_EQ(metadata->bitrate, 32);
    EXPECT_EQ(metadata->sampleRate, 8000);
    EXPECT_EQ(metadata->duration, 2);
}

TEST_F(MetadataExtractorTest, VorbisAndFlacBpmAndKey) {
    // The fraction of 98.6 is cut off, not rounded: the test expects 98, not 99.
    const QString ogg = media("loop.ogg", kToneInput + QStringList{
        "-c:a", "libvorbis", "-metadata", "BPM=98.6", "-metadata", "KEY=C#m"});
    // The key is found under INITIALKEY as well as KEY. A tempo that is not a number leaves the
    // bpm unset without affecting the other fields.
    const QString flac = media("loop.flac", kToneInput + QStringList{
        "-c:a", "flac", "-metadata", "BPM=fast", "-metadata", "INITIALKEY=F"});
    const auto vorbis = MetadataExtractor::extractMetadataNow(ogg, "audio/ogg");
    ASSERT_TRUE(vorbis);
    EXPECT_EQ(vorbis->bpm, 98);
    EXPECT_EQ(vorbis->key, "C#m");
    EXPECT_TRUE(vorbis->tags.isEmpty()) << vorbis->tags.join('|').toStdString();
    const auto lossless = MetadataExtractor::extractMetadataNow(flac, "audio/flac");
    ASSERT_TRUE(lossless);
    EXPECT_FALSE(lossless->bpm);  // not a number
    EXPECT_EQ(lossless->key, "F");
}

// MP4 containers carry brand, handler, vendor and language entries: bookkeeping, not tags.
TEST_F(MetadataExtractorTest, M4aBookkeepingIsNotTags) {
    const QString path = media("song.m4a", kToneInput + QStringList{"-c:a", "aac", "-metadata", "comment=live take"});
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "audio/mp4");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->tags, QStringList{"live take"});
    EXPECT_EQ(metadata->sampleRate, 8000);
}

TEST_F(MetadataExtractorTest, Mp4) {
    const QString path = media("clip.mp4", kPictureInput + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "video/mp4");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->width, 64);
    EXPECT_EQ(metadata->height, 48);
    EXPECT_EQ(metadata->frameRate, 25.0);
    // This is the codec tag stored in the MP4 container, not the codec's name, which would be
    // h264.
    EXPECT_EQ(metadata->codec, "avc1");
    EXPECT_EQ(metadata->duration, 1);
    EXPECT_TRUE(metadata->tags.isEmpty());
    // The clip has no sound, hence no sample rate; bitrate and colour space stay unset for video
    // as well.
    EXPECT_FALSE(metadata->sampleRate || metadata->bitrate || metadata->colorSpace);
}

TEST_F(MetadataExtractorTest, WebmHasNoTagSoTheCodecName) {
    const QString path = media("clip.webm", kPictureInput + QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime"});
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "video/webm");
    ASSERT_TRUE(metadata);
    // Without a container tag, the codec's own name is used instead, so this field may hold either
    // kind of value.
    EXPECT_EQ(metadata->codec, "vp9");
    EXPECT_EQ(metadata->width, 64);
    EXPECT_EQ(metadata->frameRate, 25.0);
}

TEST_F(MetadataExtractorTest, MovieWithoutVideoTrackKeepsOnlyItsDuration) {
    const QString path = media("sound.mp4", kToneInput + QStringList{"-c:a", "aac"});
    const auto metadata = MetadataExtractor::extractMetadataNow(path, "video/mp4");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->duration, 2);
    // The track does have a sample rate of 8000, and the M4A test reads it under an audio type.
    // Under a video type the audio fields are not filled in.
    EXPECT_FALSE(metadata->width || metadata->codec || metadata->frameRate || metadata->sampleRate);
}

TEST_F(MetadataExtractorTest, PngSizeAndColourModel) {
    // The picture source has no set duration here, so the limit of one frame is what ends the
    // generation.
    const QString colour = media("colour.png", {"-f", "lavfi", "-i", "testsrc=size=40x30", "-frames:v", "1"});
    const QString gray = media("gray.png", {"-f", "lavfi", "-i", "testsrc=size=40x30", "-frames:v", "1",
                                           "-pix_fmt", "gray"});
    const auto rgb = MetadataExtractor::extractMetadataNow(colour, "image/png");
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->width, 40);
    EXPECT_EQ(rgb->height, 30);
    EXPECT_EQ(rgb->colorSpace, "RGB");
    EXPECT_FALSE(rgb->duration);
    const auto mono = MetadataExtractor::extractMetadataNow(gray, "image/png");
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->colorSpace, "Gray");
}

TEST_F(MetadataExtractorTest, ReaderChosenByMimeTypeName) {
    const QString wav = makeWav(m_folder.filePath("tone.wav"), 1);
    // With no type, or one that is not audio, video or image, no reader is chosen and the result
    // is empty, although the file itself is readable.
    EXPECT_FALSE(MetadataExtractor::extractMetadataNow(wav, std::nullopt));
    EXPECT_FALSE(MetadataExtractor::extractMetadataNow(wav, "application/octet-stream"));
    EXPECT_TRUE(MetadataExtractor::extractMetadataNow(wav, "audio/x-wav"));
    // The video reader on an audio file still finds its duration.
    EXPECT_TRUE(MetadataExtractor::extractMetadataNow(wav, "video/quicktime"));
    // Not an image.
    EXPECT_FALSE(MetadataExtractor::extractMetadataNow(wav, "image/png"));
    // A missing file gives an empty result in the same way as an unreadable one.
    EXPECT_FALSE(MetadataExtractor::extractMetadataNow(m_folder.filePath("missing.mp4"), "video/mp4"));
}

TEST_F(MetadataExtractorTest, AsynchronousReadAnswersOnTheMainThread) {
    const QString wav = makeWav(m_folder.filePath("tone.wav"), 1);
    QObject receiver;
    // The outer optional says whether the callback ran, the inner one whether metadata was found.
    // With a single level, an empty result would look like no answer and the wait would run to its
    // timeout.
    std::optional<std::optional<DownloadMetadata>> answer;
    bool onMainThread = false;
    MetadataExtractor::extractMetadata(wav, "audio/x-wav", &receiver, [&](std::optional<DownloadMetadata> m) {
        answer = std::move(m);
        // The receiver belongs to the thread that runs this test, so equality means the answer was
        // handed back from wherever the file was read.
        onMainThread = QThread::currentThread() == receiver.thread();
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 30'000));
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->duration, 1);
}
