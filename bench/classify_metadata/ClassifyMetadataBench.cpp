// Times metadata reading plus rule classification per file over 1,000 generated media files, and
// ffprobe over the same files for comparison. Fails when the median per file reaches 10 ms, or
// when a file gives no metadata and type.
#include "classify/DirectClassifier.h"
#include "common/BenchSupport.h"
#include "classify/MetadataExtractor.h"
#include "platform/MimeTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kFileCount = 1000;
constexpr double kTargetMedianMs = 10.0;

// The extension in `name` decides both the container ffmpeg writes and the extension of the copies
// made from it.
struct Source {
    const char* name;
    QStringList arguments;
};

// Both inputs come from ffmpeg's own lavfi generators, so no sample media is needed. Options
// appended after the input apply to the output, which is why codecs and tags are added behind
// these lists.
const QStringList kTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20"};
const QStringList kPicture = {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=3"};

// True only if ffmpeg started, ended by itself within five minutes and returned 0. The exit status
// is checked first because the exit code of a crashed process means nothing. -nostdin keeps ffmpeg
// from waiting on the terminal.
bool ffmpeg(const QStringList& arguments, const QString& output) {
    QProcess process;
    process.start("ffmpeg", QStringList{"-v", "error", "-y", "-nostdin"} + arguments + QStringList{output});
    return process.waitForFinished(300'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// All values are in milliseconds.
struct Timings {
    double median = 0, p90 = 0, mean = 0, total = 0;
};

// Takes a copy because it sorts, so the caller's samples keep their file order. `millis` must not
// be empty, as elements are read without a check. For 1,000 samples the median is element 500, the
// upper of the two middle ones, and p90 is element 900.
Timings summarise(std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    Timings figures;
    for (double value : millis) figures.total += value;
    figures.mean = figures.total / millis.size();
    figures.median = millis[millis.size() / 2];
    figures.p90 = millis[millis.size() * 9 / 10];
    return figures;
}

void print(const char* label, const Timings& f) {
    std::printf("%-34s median %7.3f ms  p90 %7.3f ms  mean %7.3f ms  total %8.1f ms\n", label, f.median, f.p90,
                f.mean, f.total);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // The position in this list is the file's kind: the copies are dealt out by i %
    // sources.size(), and the timings are grouped the same way.
    const std::vector<Source> sources = {
        {"source.wav", kTone + QStringList{"-c:a", "pcm_s16le"}},
        {"source.mp3", kTone + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "TBPM=120",
                                           "-metadata", "TKEY=Am", "-metadata", "artist=Bench"}},
        {"source.mp4", kPicture + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"source.webm", kPicture + QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime"}},
        {"source.png", {"-f", "lavfi", "-i", "testsrc=size=1920x1080", "-frames:v", "1"}},
    };
    for (const Source& source : sources) {
        if (!ffmpeg(source.arguments, folder.filePath(source.name))) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", source.name);
            return 1;
        }
    }
    // Names vary so that the rules walk different paths.
    const QStringList stems = {"Night Drive", "IMG_", "whoosh hit", "take", "12345_aerial", "Artist - Title",
                               "interview", "lower third", "b-roll city", "cover art"};
    QStringList files;
    // The kind changes with every file and the stem after every five, so each stem meets each
    // kind; the 5 must match the number of sources. File 57 has kind 2 and stem 11 % 10 = 1,
    // giving "IMG_ 57.mp4". The index keeps paths unique, which matters because QFile::copy
    // refuses to overwrite.
    for (int i = 0; i < kFileCount; ++i) {
        const Source& source = sources[i % sources.size()];
        const QString extension = QString::fromLatin1(source.name).section('.', -1);
        const QString path = folder.filePath(QStringLiteral("%1 %2.%3").arg(stems[(i / 5) % stems.size()]).arg(i).arg(extension));
        if (!QFile::copy(folder.filePath(source.name), path)) return 1;
        files << path;
    }

    std::vector<double> ours;
    std::vector<std::vector<double>> oursByKind(sources.size());
    int withMetadata = 0;
    // There is one pass and no warm-up, so any first-use cost lands in the early files. That moves
    // the mean and total more than the median, which is the figure with a limit.
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        QElapsedTimer clock;
        clock.start();
        // Finding the MIME type is part of the measured time, since the extractor is given its
        // result. The classifier gets the bare file name, not the path.
        const auto mime = MimeTypes::nameForFile(path);
        const auto metadata = MetadataExtractor::extractMetadataNow(path, mime);
        const auto result = DirectClassifier::shared().classify(path.section('/', -1), metadata, std::nullopt);
        ours.push_back(clock.nsecsElapsed() / 1e6);
        oursByKind[i % sources.size()].push_back(ours.back());
        // A file counts only when both the metadata and an asset type were found.
        if (metadata && result.assetType) ++withMetadata;
    }

    // "--no-ffprobe" leaves the comparison out, for quick runs.
    const bool compare = !QCoreApplication::arguments().contains("--no-ffprobe");
    std::vector<double> probe;
    // Without the comparison this walks an empty list, so `probe` stays empty and must not reach
    // summarise().
    for (const QString& path : compare ? files : QStringList()) {
        QElapsedTimer clock;
        clock.start();
        // A new process is started per file and its launch is inside the measured time, while the
        // figures above are taken within this process.
        QProcess process;
        process.start("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
        // A single failure or a run over one minute ends the benchmark, so the comparison covers
        // the same files as our own timings.
        if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
            std::fprintf(stderr, "ffprobe failed on %s\n", qPrintable(path));
            return 1;
        }
        probe.push_back(clock.nsecsElapsed() / 1e6);
    }

    std::printf("classify_metadata: %d files (WAV 20 s, MP3 20 s, MP4 and WebM 640x360 3 s, PNG 1920x1080)\n",
                kFileCount);
    print("metadata + rules, per file", summarise(ours));
    // Each kind has 200 of the 1,000 samples, so its median is element 100 and its p90 element
    // 180.
    for (size_t kind = 0; kind < sources.size(); ++kind) {
        const QByteArray label = QByteArray("  of which ") + sources[kind].name;
        print(label.constData(), summarise(oursByKind[kind]));
    }
    if (compare) print("ffprobe process, per file", summarise(probe));

    bench::Figures figures("classify_metadata");
    figures.equal("files_with_metadata_and_type", withMetadata, kFileCount);
    const Timings own = summarise(ours);
    // Only the median over all kinds is held to the limit; a slow single kind shows in the printed
    // lines above.
    figures.below("median_per_file_ms", own.median, kTargetMedianMs, false, 3);
    figures.note("p90_per_file_ms", own.p90, 3);
    if (compare) {
        const Timings reference = summarise(probe);
        figures.note("ffprobe_median_per_file_ms", reference.median, 3);
        figures.note("ratio_median_to_ffprobe", own.median / reference.median, 3);
    }
    return figures.exitCode();
}
