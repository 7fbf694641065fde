/*
 * Chooses an asset type from origin site, extension, name words and metadata, and looks inside ZIP
 * archives when those do not settle it. classify first asks classifyWithoutListing; a type is
 * posted straight to the receiver, while nullopt sends the work to a pool thread. There
 * inspectZipContents runs the listing program, extensionsFromListing reduces its output to
 * extensions, and classifyZipContents weighs them. Both routes deliver through postToMainThread,
 * and failures while listing become the unknown type instead of an error.
 */
#include "classify/HeuristicClassificationStrategy.h"

#include "classify/NameText.h"
#include "platform/MainThread.h"
#include "platform/ProcessRunner.h"
#include "platform/ZipTool.h"

#include <QStringDecoder>
#include <QThreadPool>

namespace kestrune {

namespace {

// Searched in file names and in metadata tags, before the voice words in both cases; "voice
// effect.wav" is therefore an effect.
const QStringList kSfxWords = {
    "sfx",    "sound-effect", "effect", "impact",  "whoosh",   "swoosh", "hit",    "crash",
    "bang",   "explosion",    "ambience", "ambient", "wind",   "rain",   "thunder", "water",
    "fire",   "wave",         "organic", "nature",  "bird",     "animal", "door",   "footstep",
    "click",  "beep",         "buzz",   "alarm",   "siren",    "horn",   "bell",   "knock",
    "creak",  "rumble",       "static", "hum",     "drone",    "texture", "riser", "downer",
    "stinger", "sweep"};
const QStringList kVoWords = {"vo",     "voice",    "narration", "dialogue",  "dialog",    "speech",
                              "spoken", "vocal",    "narrator",  "announcer", "commentary"};
// Consulted near the end of classifyAudioType, for mid-length audio without tempo or key, so a
// music word does not outrank an effect or voice word.
const QStringList kMusicWords = {"music", "track", "song", "beat", "melody", "score", "soundtrack", "theme"};
const QStringList kMotionGraphicWords = {"mogrt", "motion", "graphic", "title",      "lower third", "bumper",
                                         "intro", "outro",  "overlay", "transition", "template"};
const QStringList kStockWords = {"stock", "footage", "b-roll", "broll", "clip", "scene", "shot"};

// These four lists judge the entries of an archive; the ones below judge the file itself. They are
// separate on purpose of use: "flac" counts inside a ZIP but is not in kAudioExtensions, and a
// change to one set does not carry over.
const QStringList kArchiveAudio = {"wav", "aiff", "mp3", "m4a", "aac", "flac", "ogg"};
const QStringList kArchiveVideo = {"mp4", "mov", "avi", "mxf", "mkv", "webm", "m4v"};
const QStringList kArchiveImage = {"png", "jpg", "jpeg", "svg", "psd", "gif", "webp", "tiff", "tif"};
const QStringList kArchiveMotionGraphic = {"mogrt", "aep", "aet"};

// Five on purpose: AIFF's short form, FLAC and Ogg are left to the other stages.
const QStringList kAudioExtensions = {"wav", "aiff", "mp3", "m4a", "aac"};
const QStringList kImageExtensions = {"png", "jpg", "jpeg", "svg", "psd", "gif", "webp", "tiff", "tif"};
const QStringList kVideoExtensions = {"mp4", "mov", "avi", "mxf", "mkv", "webm", "m4v"};

// Runs from the strongest hint to the weakest: name words, then genre, then tags, then duration.
// Without metadata, or without a duration, the fallback is music; with a duration in the middle
// range it is voice.
AssetType classifyAudioType(const QString& name, const std::optional<DownloadMetadata>& metadata) {
    if (NameText::containsAny(name, kSfxWords)) return AssetType::sfx;
    if (NameText::containsAny(name, kVoWords)) return AssetType::vo;
    if (!metadata) return AssetType::music;
    if (metadata->genre) {
        const QString genre = NameText::fold(*metadata->genre);
        if (NameText::containsAny(genre, {"sound effect", "sfx", "ambient"})) return AssetType::sfx;
        if (NameText::containsAny(genre, {"voice", "narration", "spoken"})) return AssetType::vo;
    }
    // The first tag that matches either list decides, so the order of the tags matters:
    // "narration" followed by "rain" gives voice.
    for (const QString& tag : metadata->tags) {
        const QString lower = NameText::fold(tag);
        if (NameText::containsAny(lower, kSfxWords)) return AssetType::sfx;
        if (NameText::containsAny(lower, kVoWords)) return AssetType::vo;
    }
    if (!metadata->duration) return AssetType::music;
    // Up to 9 is an effect and from 301 it is music. Between them music needs evidence: "memo.wav"
    // at 120 with no BPM, key or music word reaches the last line and becomes voice.
    if (*metadata->duration <= 9) return AssetType::sfx;
    if (*metadata->duration >= 301) return AssetType::music;
    if (metadata->bpm || metadata->key) return AssetType::music;
    if (NameText::containsAny(name, kMusicWords)) return AssetType::music;
    return AssetType::vo;
}

// Sizes must match exactly, and 1080 by 1920 is the one upright format accepted; 1920 by 800 is
// not a title format.
bool isTitleFormat(std::int64_t width, std::int64_t height) {
    return (width == 1080 && height == 1920) || (width == 1280 && height == 720) ||
           (width == 1920 && height == 1080) || (width == 3840 && height == 2160);
}

AssetType classifyVideoType(const QString& name, const std::optional<DownloadMetadata>& metadata) {
    // Motion graphic words are tested before stock words here, so "title clip.mov" is a motion
    // graphic.
    if (NameText::containsAny(name, kMotionGraphicWords)) return AssetType::motionGraphic;
    if (NameText::containsAny(name, kStockWords)) return AssetType::stockFootage;
    if (!metadata || !metadata->duration || *metadata->duration >= 60) return AssetType::stockFootage;
    if (!metadata->width || !metadata->height) return AssetType::stockFootage;
    // Both conditions must hold. 1920 by 1080 at 12 seconds is a motion graphic; the same size at
    // 45 seconds, or 1920 by 800 at 12, falls through to stock footage.
    if (isTitleFormat(*metadata->width, *metadata->height) && *metadata->duration < 30)
        return AssetType::motionGraphic;
    return AssetType::stockFootage;
}

}  // namespace

HeuristicClassificationStrategy::HeuristicClassificationStrategy(QString unzipProgram, int listingTimeoutMs)
    : m_unzipProgram(std::move(unzipProgram)), m_listingTimeoutMs(listingTimeoutMs) {}

void HeuristicClassificationStrategy::classify(const QString& path, const std::optional<QString>& uti,
                                               const std::optional<DownloadMetadata>& metadata,
                                               const std::optional<QString>& originUrl, QObject* receiver,
                                               Completion completion) {
    // A QPointer turns null when the receiver is destroyed, so the pending work holds no dangling
    // pointer to it.
    QPointer<QObject> guard(receiver);
    if (const auto type = classifyWithoutListing(path, metadata, originUrl)) {
        // The completion is moved away here; the return that follows keeps the second move below
        // from using an emptied function.
        postToMainThread(guard, [completion = std::move(completion), type = *type] { completion(type); });
        return;
    }
    // Listing an archive waits for a child process: never on the main thread.
    QThreadPool::globalInstance()->start([program = m_unzipProgram, timeoutMs = m_listingTimeoutMs, path,
                                          guard, completion = std::move(completion)] {
        // The task works on copies of the program, timeout and path and calls a static method, so
        // it does not need the strategy object to outlive it.
        const AssetType type = inspectZipContents(program, timeoutMs, path);
        postToMainThread(guard, [completion, type] { completion(type); });
    });
}

// Origin rules come before the extension, so a known site can settle a file of whatever type,
// including a ZIP that is then not listed. The nullopt result is reserved for ZIP files and tells
// classify to start the listing; "no idea" is the unknown type.
std::optional<AssetType> HeuristicClassificationStrategy::classifyWithoutListing(
    const QString& path, const std::optional<DownloadMetadata>& metadata,
    const std::optional<QString>& originUrl) const {
    const QString name = NameText::fold(NameText::fileName(path));
    const QString extension = NameText::extension(path);

    if (originUrl) {
        const QString origin = NameText::fold(*originUrl);
        // These sites fall back to music; the name is only asked for signs of an effect and then
        // of a voice.
        if (NameText::containsAny(origin, {"epidemicsound", "artlist", "audiojungle"})) {
            if (NameText::containsAny(name, {"sfx", "sound-effect"})) return AssetType::sfx;
            if (NameText::containsAny(name, {"vo", "voice", "narration"})) return AssetType::vo;
            return AssetType::music;
        }
        if (NameText::containsAny(origin, {"envato", "videohive"})) return AssetType::motionGraphic;
        if (origin.contains(QLatin1String("freesound"))) return AssetType::sfx;
        if (origin.contains(QLatin1String("elevenlabs"))) return AssetType::vo;
    }
    if (kAudioExtensions.contains(extension)) return classifyAudioType(name, metadata);
    if (extension == QLatin1String("zip")) return std::nullopt;
    if (extension == QLatin1String("mogrt") || extension == QLatin1String("aep")) return AssetType::motionGraphic;
    if (kImageExtensions.contains(extension)) return AssetType::graphic;
    if (kVideoExtensions.contains(extension)) return classifyVideoType(name, metadata);
    return AssetType::unknown;
}

AssetType HeuristicClassificationStrategy::inspectZipContents(const QString& unzipProgram, int timeoutMs,
                                                              const QString& path) {
    // The object stays in scope until the child has finished, because the argument list uses its
    // path and not the original one.
    const ZipTool::LiteralName archive(path);
    if (!archive.isValid()) return AssetType::unknown;
    const ProcessResult listed = ProcessRunner::run(unzipProgram, {"-l", archive.path()}, timeoutMs);
    if (!listed) return AssetType::unknown;
    const auto extensions = extensionsFromListing(listed->standardOutput);
    if (!extensions) return AssetType::unknown;
    return classifyZipContents(*extensions, NameText::fold(NameText::fileName(path)));
}

// Skips lines up to the first that contains "Name" or "----", then takes the extension of the last
// word on each later line. From "1024 ... 10:00 loops/kick.wav" it gets "wav"; the closing rule
// and a total such as "1 file" have no extension and add nothing.
std::optional<QStringList> HeuristicClassificationStrategy::extensionsFromListing(const QByteArray& listing) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(listing);
    // One malformed sequence rejects the whole listing, so the caller reports unknown instead of
    // judging part of the contents.
    if (utf8.hasError()) return std::nullopt;

    QStringList extensions;
    bool headerSeen = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        if (!headerSeen) {
            headerSeen = line.contains(QLatin1String("Name")) || line.contains(QLatin1String("----"));
            continue;
        }
        // Walks back to the last whitespace. A name with spaces is cut, "my kick.wav" to
        // "kick.wav", which does no harm since only the extension is used.
        qsizetype start = line.size();
        while (start > 0 && !line.at(start - 1).isSpace()) --start;
        const QString extension = NameText::extension(line.mid(start));
        if (!extension.isEmpty()) extensions.append(extension);
    }
    return extensions;
}

AssetType HeuristicClassificationStrategy::classifyZipContents(const QStringList& extensions,
                                                               const QString& lowerName) {
    // The counts are compared with zero alone, so the kinds rank by priority and not by number;
    // extensions from no list are ignored.
    int audio = 0, video = 0, image = 0, motionGraphic = 0;
    for (const QString& extension : extensions) {
        if (kArchiveAudio.contains(extension)) ++audio;
        else if (kArchiveVideo.contains(extension)) ++video;
        else if (kArchiveImage.contains(extension)) ++image;
        else if (kArchiveMotionGraphic.contains(extension)) ++motionGraphic;
    }
    // One project file is enough: "aep" among twenty "mp4" entries makes the archive a motion
    // graphic.
    if (motionGraphic > 0) return AssetType::motionGraphic;
    if (video > 0) {
        return NameText::containsAny(lowerName, {"motion", "graphic", "template"}) ? AssetType::motionGraphic
                                                                                   : AssetType::stockFootage;
    }
    // Images count only when there is no audio: {"png", "jpg"} is a graphic, while {"wav", "png"}
    // goes on to the next line and is music. An empty list reaches unknown.
    if (audio == 0 && image > 0) return AssetType::graphic;
    if (audio > 0) return AssetType::music;
    return AssetType::unknown;
}

}  // namespace kestrune
