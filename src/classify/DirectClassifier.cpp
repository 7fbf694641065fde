/*
 * Turns a file name, optional media metadata and an optional origin URL into an asset type with a
 * confidence and a reason text. classify folds the name and the URL, picks a branch by extension
 * and hands video and audio to classifyVideo and classifyAudio; image and motion graphic
 * extensions settle the answer at once. Both helpers are ladders of early returns, so the order of
 * the tests is itself the rule set: moving one changes the result for names that match several
 * lists. Guesses from duration come last and carry medium confidence. The word lists are
 * constants, so calls share no changing state.
 */
#include "classify/DirectClassifier.h"

#include "classify/NameText.h"

namespace kestrune {

namespace {

// Compared with the start of the folded name, so entries must be lower case; "img_0042.mov"
// matches but "trip_img_0042.mov" does not.
const QStringList kCameraPrefixes = {"img_", "mvi_", "mov_", "vid_", "dsc_", "dscf", "gopr",
                                     "gh0",  "dji_", "a7s",  "a7r",  "a7m",  "a7c",  "bmpcc"};
// Default names of phone and desktop recorders in English, Dutch, German, French and Spanish.
const QStringList kRecordingPhrases = {"new recording", "nieuwe opname", "neue aufnahme",
                                       "nouvel enregistrement", QStringLiteral("nueva grabaci\u00f3n")};
// "Title - Artlist.mp3" names the platform, not an artist.
const QStringList kMusicPlatformNames = {"epidemic sound", "artlist", "freesound", "pond5",
                                         "shutterstock"};
// Searched in the file name, whereas stockFootagePlatforms is searched in the origin URL; a new
// platform may need an entry in both.
const QStringList kStockFootageNameMarks = {"_by_",        "artlist", "artgrid",    "shutterstock",
                                            "gettyimages", "pond5",   "storyblocks"};
const QStringList kVoicePlatforms = {"elevenlabs", "murf.ai", "play.ht"};
const QStringList kSfxPlatforms = {"freesound", "zapsplat", "soundsnap"};

// Reasons are read as Latin-1, so a literal passed here must stay within that character set.
DirectClassificationResult result(AssetType type, DetectionConfidence confidence, const char* reason) {
    return {type, confidence, QString::fromLatin1(reason)};
}

}  // namespace

// Extensions are stored in lower case without the dot, since classify looks them up by exact
// match. Some words stand in more than one list, such as "vocal" for stems and voice or
// "transition" for effects and motion graphics; the order of the tests in the helpers decides
// which list gets them.
DirectClassifier::DirectClassifier()
    : audioExtensions{"wav", "aiff", "aif", "mp3", "m4a", "aac", "flac", "ogg"},
      videoExtensions{"mp4", "mov", "avi", "mxf", "mkv", "webm", "m4v", "prores"},
      imageExtensions{"png", "jpg", "jpeg", "svg", "psd", "gif", "webp", "tiff", "tif"},
      motionGraphicExtensions{"mogrt", "aep", "aet"},
      stemsKeywords{"stems", "stem", "bass", "drums", "instruments", "melody", "vocals", "vocal"},
      sfxKeywords{"sfx",     "sound-effect", "sound effect", "effect",    "impact",   "whoosh",
                  "swoosh",  "hit",          "crash",        "bang",      "explosion", "ambience",
                  "ambient", "foley",        "transition",   "riser",     "downer",   "swoosh",
                  "swish",   "click",        "beep",         "notification", "ui",    "button",
                  "interface", "glitch",     "noise",        "wind",      "rain",     "thunder",
                  "water",   "fire",         "wave",         "organic",   "nature",   "bird",
                  "animal",  "door",         "footstep",     "buzz",      "alarm",    "siren",
                  "horn",    "bell",         "knock",        "creak",     "rumble",   "static",
                  "hum",     "drone",        "texture",      "stinger",   "sweep"},
      voKeywords{"vo",       "voice",     "narration", "dialogue",   "dialog",    "speech",
                 "spoken",   "vocal",     "narrator",  "announcer",  "commentary", "voiceover",
                 "voice-over", "elevenlabs", "text-to-speech", "tts"},
      musicKeywords{"music", "track", "song",   "beat",  "melody", "score",        "soundtrack",
                    "theme", "remix", "mix",    "album", "single", "instrumental"},
      stockFootageKeywords{"stock", "footage", "b-roll", "broll", "clip",   "scene", "shot",
                           "_hd",   "_4k",     "_uhd",   "_1080", "_720",   "artgrid", "artlist"},
      motionGraphicKeywords{"mogrt",  "motion",     "graphic",     "title",   "lower third",
                            "lower-third", "bumper", "intro",      "outro",   "transition",
                            "overlay", "template",  "promo",       "opener",  "end screen",
                            "subscribe"},
      stockFootagePlatforms{"artgrid",      "artlist.io",   "storyblocks", "shutterstock",
                            "gettyimages",  "istockphoto",  "pond5",       "stock.adobe.com",
                            "pexels",       "pixabay",      "videvo",      "motionarray",
                            "filmsupply",   "elements.envato.com/stock-video"} {}

// The static local is built on the first call, and C++ guarantees a single construction even when
// several threads arrive together.
DirectClassifier& DirectClassifier::shared() {
    static DirectClassifier instance;
    return instance;
}

DirectClassificationResult DirectClassifier::classify(const QString& filename,
                                                      const std::optional<DownloadMetadata>& metadata,
                                                      const std::optional<QString>& originUrl) const {
    const QString lower = NameText::fold(filename);
    const QString extension = NameText::extension(filename);
    std::optional<QString> origin;
    // A missing URL stays nullopt, which the platform rules test before they dereference it.
    if (originUrl) origin = NameText::fold(*originUrl);

    // The four extension sets have no entry in common, so these branches could be reordered
    // without changing a result; an extension added to two sets would make the order count.
    if (videoExtensions.contains(extension)) return classifyVideo(lower, metadata, origin);
    if (audioExtensions.contains(extension)) return classifyAudio(lower, metadata, origin);
    if (imageExtensions.contains(extension))
        return result(AssetType::graphic, DetectionConfidence::high, "Image file extension");
    if (motionGraphicExtensions.contains(extension))
        return result(AssetType::motionGraphic, DetectionConfidence::high, "Motion graphic file extension");
    // This is the one path that leaves the type absent; past this point in the audio and video
    // helpers a default type exists for whatever matches no rule.
    return {std::nullopt, DetectionConfidence::low, QStringLiteral("Unknown file type")};
}

DirectClassificationResult DirectClassifier::classifyVideo(const QString& lower,
                                                           const std::optional<DownloadMetadata>& metadata,
                                                           const std::optional<QString>& origin) const {
    using enum DetectionConfidence;
    // Camera prefixes are tested before the origin, so "IMG_0042.mov" stays footage even when its
    // URL names a stock platform.
    for (const QString& prefix : kCameraPrefixes) {
        if (lower.startsWith(prefix)) return result(AssetType::footage, high, "Camera/phone footage pattern");
    }
    if (origin && NameText::containsAny(*origin, stockFootagePlatforms))
        return result(AssetType::stockFootage, high, "Stock footage platform in origin URL");
    if (NameText::containsAny(lower, kStockFootageNameMarks))
        return result(AssetType::stockFootage, high, "Stock footage pattern in filename");
    // Stock words win over motion graphic words: "title clip.mov" matches both lists and becomes
    // stock footage.
    if (NameText::containsAny(lower, stockFootageKeywords))
        return result(AssetType::stockFootage, high, "Stock footage keyword in filename");
    if (NameText::containsAny(lower, motionGraphicKeywords))
        return result(AssetType::motionGraphic, high, "Motion graphic keyword in filename");
    // Both halves are needed: "12345_sunset.mp4" qualifies, while "12345.mp4" lacks the underscore
    // and goes on to the duration test.
    if (NameText::startsWithNumeric(lower) && lower.contains(QLatin1Char('_')))
        return result(AssetType::stockFootage, medium, "Numeric ID prefix (stock footage pattern)");
    // An unknown duration is treated like a long one. The tests run left to right, so the
    // dereference is reached only with a value present; 30 seconds gives stock footage, 29 falls
    // through to motion graphic.
    if (!metadata || !metadata->duration || *metadata->duration >= 30)
        return result(AssetType::stockFootage, medium, "Default for video files");
    return result(AssetType::motionGraphic, medium, "Short video duration");
}

DirectClassificationResult DirectClassifier::classifyAudio(const QString& lower,
                                                           const std::optional<DownloadMetadata>& metadata,
                                                           const std::optional<QString>& origin) const {
    using enum DetectionConfidence;
    // Stems come before voice because "vocal" is in both lists; a name such as "chorus vocal.wav"
    // is therefore music.
    if (NameText::containsAny(lower, stemsKeywords))
        return result(AssetType::music, high, "STEMS keyword in filename");
    if (NameText::containsAny(lower, kRecordingPhrases))
        return result(AssetType::vo, high, "Recording/opname pattern in filename (likely VO/Adobe Podcast)");
    if (NameText::containsAny(lower, voKeywords))
        return result(AssetType::vo, high, "VO keyword in filename");
    if (origin && NameText::containsAny(*origin, kVoicePlatforms))
        return result(AssetType::vo, high, "VO platform in origin URL");
    if (origin && NameText::containsAny(*origin, kSfxPlatforms))
        return result(AssetType::sfx, high, "SFX platform in origin URL");
    // Computed once because it serves twice: it vetoes the effect rule below and then proves
    // music. "ambient track.mp3" has an effect word and a music word, so it skips the effect rule
    // and ends as music.
    const bool hasMusicWord = NameText::containsAny(lower, musicKeywords);
    if (NameText::containsAny(lower, sfxKeywords) && !hasMusicWord)
        return result(AssetType::sfx, high, "SFX keyword in filename");
    // "Luma - Dawn.mp3" counts as artist and title. A platform name after a dash clears the flag
    // for the whole name, so "Luma - Dawn - Artlist.mp3" loses it too and depends on the later
    // rules.
    bool artistDashTitle = lower.contains(QLatin1String(" - "));
    for (const QString& platform : kMusicPlatformNames) {
        if (lower.contains(QLatin1String("- ") + platform)) artistDashTitle = false;
    }
    if (hasMusicWord || artistDashTitle) return result(AssetType::music, high, "Music pattern in filename");
    if (!metadata) return result(AssetType::music, medium, "Default for audio files");
    // Tempo, key and artist are tested before the duration, so a 5 second loop with a BPM value is
    // music and not an effect.
    if (metadata->bpm || metadata->key) return result(AssetType::music, high, "BPM or Key in metadata");
    if (metadata->artist && !metadata->artist->isEmpty())
        return result(AssetType::music, high, "Artist in metadata");
    if (!metadata->duration) return result(AssetType::music, medium, "Default for audio files");
    // Under 10 seconds gives an effect; from 10 upwards the type is music, and the two remaining
    // returns differ only in their reason text.
    if (*metadata->duration < 10) return result(AssetType::sfx, medium, "Duration < 10 seconds");
    if (*metadata->duration < 30) return result(AssetType::music, medium, "Default for audio files");
    return result(AssetType::music, medium, "Duration >= 30 seconds");
}

}  // namespace kestrune
