/*
 * Names a download's source by trying the file's path and name first, then its where-from
 * addresses, then its media tags; the first check that answers ends the search. detectNow() builds
 * on that answer: when the cache holds a record for the file, the source is kept while type,
 * confidence and hints come from the record. The helpers in the unnamed namespace depend only on
 * their arguments and the constant tables. detectWithScraping() does all this work in the calling
 * thread and sends only the finished answer to the main thread.
 */
#include "intake/SourceDetector.h"

#include "core/PathChecks.h"
#include "platform/ExtendedAttributes.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <utility>

namespace kestrune {

namespace {

// The extension lists are compared whole and with case, so entries must be lower case and without
// a dot, as nameParts() delivers them.
const QStringList kDownloaderAudioExtensions = {"mp3", "m4a", "wav", "aac", "ogg", "flac"};
const QStringList kDownloaderVideoExtensions = {"mp4", "mov", "avi", "mkv", "webm", "m4v"};
const QStringList kAudioExtensions = {"wav", "aiff", "mp3", "m4a", "aac", "flac", "ogg"};
const QStringList kStockVideoExtensions = {"mp4", "mov", "avi", "mxf", "mkv", "webm", "m4v"};
const QStringList kStockImageExtensions = {"png", "jpg", "jpeg", "svg", "psd", "gif", "webp", "tiff", "tif"};

// Both keyword lists are searched for as substrings of lower-cased text, so entries must be lower
// case and are also found inside longer words. This longer list serves epidemicSound(), the
// shorter one artlistResult().
const QStringList kSfxKeywordsLong = {
    "sfx",  "sound effect", "effect", "impact", "whoosh", "swoosh",  "hit",    "crash",  "bang",  "explosion",
    "ambience", "ambient",  "foley",  "transition", "wind", "rain",  "thunder", "water", "fire",  "wave",
    "organic",  "nature",   "bird",   "animal", "door",   "footstep", "click",  "beep",   "buzz",  "alarm",
    "siren",    "horn",     "bell",   "knock",  "creak",  "rumble",  "static", "hum",    "drone", "texture",
    "riser",    "downer",   "stinger", "sweep"};
const QStringList kSfxKeywordsShort = {"sfx", "sound effect", "effect", "impact", "whoosh",
                                       "swoosh", "hit", "crash", "foley", "ambient"};
// Used in two ways by detectNow(): as substrings to recognise a sound effect, and as whole genres
// to skip when choosing a category. The genre "Cinematic Foley" therefore marks a sound effect and
// can still be its category.
const QStringList kSfxGenreWords = {"sound-design", "sfx", "sound effect", "sound effects",
                                    "foley", "ambience", "ambient"};

// Compared with the start of the lower-cased file name, so the prefixes must be lower case too.
const std::array<std::pair<const char*, DetectedSource>, 7> kStockPrefixes = {{
    {"adobestock_", DetectedSource::adobeStock},
    {"shutterstock_", DetectedSource::shutterstock},
    {"istockphoto-", DetectedSource::iStock},
    {"gettyimages-", DetectedSource::gettyImages},
    {"pond5-", DetectedSource::pond5},
    {"pond5_", DetectedSource::pond5},
    {"depositphotos_", DetectedSource::depositphotos},
}};

// Substrings that rule an address out in the last pass of chooseOrigin(). The audio entries
// include the "?", so an address that merely ends in ".wav" is not ruled out by them.
const QStringList kOriginNoise = {"cms-artifacts", "cdn.", "/download", ".wav?", ".mp3?", "?d=true"};
const QStringList kSfxPageMarkers = {"/sound-effects/", "/sound-design/", "/sfx/"};
// Path components that say nothing about the kind of sound; extractSfxCategory() removes them only
// where the whole component is equal, so "search-light" stays.
const QStringList kNonCategoryComponents = {"sound-effects", "sound-design", "categories", "tracks", "search"};

QString artlist() { return QLatin1String(SourceDetector::kArtlistDomain); }

QStringList artlistSongMarkers() {
    return {artlist() + QLatin1String("/song/"), artlist() + QLatin1String("/royalty-free-music/song/")};
}

QString epidemicTrackMarker() { return QLatin1String(SourceDetector::kEpidemicSoundDomain) + QLatin1String("/track/"); }

QStringList artlistHomePages() {
    QStringList pages;
    for (const QString& host : {artlist(), QLatin1String("www.") + artlist()})
        pages << QLatin1String("https://") + host << QLatin1String("https://") + host + u'/';
    return pages;
}

// An empty needle is never contained.
bool containsAny(const QString& text, const QStringList& needles) {
    for (const QString& needle : needles)
        if (!needle.isEmpty() && text.contains(needle)) return true;
    return false;
}

// Spaces and tabs only.
QString trimHorizontal(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// Goes by code points rather than UTF-16 units, so a digit stored as a surrogate pair is judged as
// one character. Empty text is not numeric, which keeps a name starting with "__" from passing the
// test in detect().
bool allNumeric(const QString& text) {
    if (text.isEmpty()) return false;
    for (const char32_t c : text.toUcs4())
        if (!QChar::isNumber(c)) return false;
    return true;
}

struct NameParts {
    QString name;
    QString stem;
    QString extension;  // lower case
};

// Splits at the last dot: "a.tar.GZ" gives the stem "a.tar" and the extension "gz". A dot in first
// place starts a hidden file's name and no extension, so ".wav" is all stem.
NameParts nameParts(const QString& path) {
    NameParts parts;
    parts.name = QFileInfo(path).fileName();
    const qsizetype dot = parts.name.lastIndexOf(u'.');
    parts.stem = dot > 0 ? parts.name.left(dot) : parts.name;
    parts.extension = dot > 0 ? parts.name.mid(dot + 1).toLower() : QString();
    return parts;
}

SourceDetectionResult result(DetectedSource source, std::optional<AssetType> type, DetectionConfidence confidence) {
    SourceDetectionResult r;
    r.source = source;
    r.assetType = type;
    r.confidence = confidence;
    return r;
}

// The confidence reflects how the type was found: a keyword makes it a sound effect with high
// confidence, audio without one is music by default and only medium, and any other file gets no
// type and low. "ES_Door Slam.wav" contains "door" and so becomes a sound effect.
SourceDetectionResult epidemicSound(const QString& text, const QString& extension) {
    if (!kAudioExtensions.contains(extension))
        return result(DetectedSource::epidemicSound, std::nullopt, DetectionConfidence::low);
    if (containsAny(text.toLower(), kSfxKeywordsLong))
        return result(DetectedSource::epidemicSound, AssetType::sfx, DetectionConfidence::high);
    return result(DetectedSource::epidemicSound, AssetType::music, DetectionConfidence::medium);
}

// Confidence is high even when the extension is not audio and the type stays empty, unlike in
// epidemicSound().
SourceDetectionResult artlistResult(const QString& name, const QString& extension) {
    std::optional<AssetType> type;
    if (kAudioExtensions.contains(extension))
        type = containsAny(name.toLower(), kSfxKeywordsShort) ? AssetType::sfx : AssetType::music;
    return result(DetectedSource::artlist, type, DetectionConfidence::high);
}

// Audio from a stock site counts as music whatever its name says; no keyword list is consulted
// here.
AssetType stockType(const QString& extension) {
    if (kStockVideoExtensions.contains(extension)) return AssetType::stockFootage;
    if (kStockImageExtensions.contains(extension)) return AssetType::graphic;
    if (kAudioExtensions.contains(extension)) return AssetType::music;
    return AssetType::unknown;
}

// Tags are tried in their stored order and the first that names a site decides. The genre is
// looked at only when no tag did.
std::optional<SourceDetectionResult> fromMetadataTags(const NameParts& parts,
                                                      const std::optional<DownloadMetadata>& metadata) {
    if (!metadata) return std::nullopt;
    for (const QString& tag : metadata->tags) {
        const QString lower = tag.toLower();
        if (lower.contains(QLatin1String("artlist"))) return artlistResult(parts.name, parts.extension);
        if (lower.contains(QLatin1String("epidemicsound")) || lower.contains(QLatin1String("epidemic sound")))
            return epidemicSound(parts.name, parts.extension);
    }
    if (metadata->genre && metadata->genre->toLower().contains(QLatin1String("artlist")))
        return artlistResult(parts.name, parts.extension);
    return std::nullopt;
}

// Strict mode makes a malformed address invalid instead of repairing it, so callers get nothing
// rather than hints from a guessed address.
std::optional<QUrl> parseUrl(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QStringList pathComponents(const QUrl& url) { return url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts); }

// The component after `name` in the address's path, as words; for genre and mood pages.
std::optional<QString> componentAfter(const QString& pageUrl, const QString& name) {
    const auto url = parseUrl(pageUrl);
    if (!url) return std::nullopt;
    // Needs a slash on both sides of the name, so a path that ends in "/genres" stops here.
    if (!url->path(QUrl::FullyDecoded).toLower().contains(u'/' + name + u'/')) return std::nullopt;
    const QStringList components = pathComponents(*url);
    const qsizetype index = components.indexOf(name);
    // A path ending in "/genres/" gets this far, but the empty part after the slash was skipped
    // and no component follows the name.
    if (index < 0 || index + 1 >= components.size()) return std::nullopt;
    QString value = components[index + 1];
    // For "genres", a path ending in "/genres/hip-hop/12" gives "Hip Hop".
    return SourceDetector::capitalized(value.replace(u'-', u' '));
}

}  // namespace

// The cache is held by plain pointer and not owned, so one passed in must outlive the detector.
SourceDetector::SourceDetector(std::shared_ptr<SettingsSource> settings, StockMetadataCache* cache)
    : m_settings(std::move(settings)), m_cache(cache ? cache : &StockMetadataCache::shared()) {}

// Being in the folder settles the source; the extension only picks the type. A file there with
// another extension is still reported with high confidence, as type unknown.
std::optional<SourceDetectionResult> SourceDetector::detectYoutube4K(const QString& path,
                                                                     const QString& extension) const {
    if (!m_settings) return std::nullopt;
    // Plain auto copies the folder out, so the lines below do not depend on how long the snapshot
    // lives.
    const auto folder = m_settings->snapshot()->youtube4KDownloaderFolder;
    // Whole components: "/home/u/4K" does not hold "/home/u/4K Stogram/x.mp4".
    if (!folder || !PathChecks::isUnder(path, *folder)) return std::nullopt;
    AssetType type = AssetType::unknown;
    if (kDownloaderAudioExtensions.contains(extension)) type = AssetType::music;
    else if (kDownloaderVideoExtensions.contains(extension)) type = AssetType::stockFootage;
    return result(DetectedSource::youtube4K, type, DetectionConfidence::high);
}

SourceDetectionResult SourceDetector::detect(const QString& path,
                                             const std::optional<DownloadMetadata>& metadata) const {
    const NameParts parts = nameParts(path);

    // Comes before the name patterns, so a file in the downloader's folder is reported as such
    // even if its name starts with "ES_".
    if (auto found = detectYoutube4K(path, parts.extension)) return *found;

    // The ending is tested on the stem, since the extension would hide it. Both tests respect
    // case.
    if (parts.name.startsWith(QLatin1String("ES_")) || parts.stem.endsWith(QLatin1String("- Epidemic Sound")))
        return epidemicSound(parts.stem, parts.extension);

    // Expects a number, then at least two more parts: "1234__anna__door.wav" splits into three
    // pieces, the first numeric, and is a sound effect whatever its extension.
    const QStringList pieces = parts.stem.split(QLatin1String("__"));
    if (pieces.size() >= 3 && allNumeric(pieces.first()))
        return result(DetectedSource::freesound, AssetType::sfx, DetectionConfidence::high);

    const QString lowerName = parts.name.toLower();
    for (const auto& [prefix, source] : kStockPrefixes)
        if (lowerName.startsWith(QLatin1String(prefix)))
            return result(source, stockType(parts.extension), DetectionConfidence::high);

    // Only the one chosen address is tested, not the whole list, and the attributes are read only
    // after the name has given no answer.
    const auto origin = chooseOrigin(getAllOriginURLs(path));
    if (origin && origin->toLower().contains(artlist())) return artlistResult(parts.name, parts.extension);

    if (auto found = fromMetadataTags(parts, metadata)) return *found;
    return {};
}

SourceDetectionResult SourceDetector::detectNow(const QString& path, const std::optional<DownloadMetadata>& metadata,
                                                bool enableScraping) const {
    const SourceDetectionResult base = detect(path, metadata);
    if (!enableScraping) return base;
    const auto record = m_cache->findForFile(path, getAllOriginURLs(path));
    if (!record) return base;

    SourceDetectionResult r;
    // Only the source is taken over from detect(); the type and confidence found there are dropped
    // in favour of the record's.
    r.source = base.source;
    r.confidence = DetectionConfidence::high;
    const QStringList genres = record->genres.value_or(QStringList());
    const QStringList moods = record->moods.value_or(QStringList());
    const auto first = [](const QStringList& list) -> std::optional<QString> {
        if (list.isEmpty()) return std::nullopt;
        return list.first();
    };

    // Without a page address the sound-effect test below is not run, and genre and mood can come
    // only from the record's own lists.
    if (!record->pageUrl) {
        r.assetType = AssetType::music;
        r.scrapedGenre = first(genres);
        r.scrapedMood = first(moods);
        return r;
    }

    const QString& pageUrl = *record->pageUrl;
    r.originUrl = pageUrl;
    bool isSoundEffect = containsAny(pageUrl, kSfxPageMarkers);
    // One matching genre is enough, even if the page address carries no marker.
    for (const QString& genre : genres)
        if (containsAny(genre.toLower(), kSfxGenreWords)) isSoundEffect = true;

    if (!isSoundEffect) {
        r.assetType = AssetType::music;
        // The record's lists win; the address is read only for a list that is missing or empty,
        // separately for genre and mood.
        r.scrapedGenre = genres.isEmpty() ? extractMusicGenreFromUrl(pageUrl) : first(genres);
        r.scrapedMood = moods.isEmpty() ? extractMusicMoodFromUrl(pageUrl) : first(moods);
        return r;
    }

    r.assetType = AssetType::sfx;
    // The category is sought in the page address first, then in the genres, and in the title only
    // when the record has no genres.
    r.sfxCategory = extractSfxCategory(pageUrl);
    if (r.sfxCategory) return r;
    if (!genres.isEmpty()) {
        for (const QString& genre : genres) {
            // Skips genres that merely say "sound effect": from "SFX" and "door slams" the
            // category becomes "Door Slams".
            if (!kSfxGenreWords.contains(genre.toLower())) {
                r.sfxCategory = capitalized(genre);
                break;
            }
        }
    } else if (record->title && !record->title->toLower().contains(QLatin1String("sound effect"))) {
        // The whole title is the fallback for one with nothing but commas and blanks. Otherwise
        // the first non-blank piece wins, with its case kept: "Heavy Door, Wood" gives "Heavy
        // Door".
        r.sfxCategory = *record->title;
        for (const QString& piece : record->title->split(u',')) {
            const QString trimmed = trimHorizontal(piece);
            if (!trimmed.isEmpty()) {
                r.sfxCategory = trimmed;
                break;
            }
        }
    }
    return r;
}

void SourceDetector::detectWithScraping(const QString& path, const std::optional<DownloadMetadata>& metadata,
                                        bool enableScraping, QObject* receiver, Completion completion) {
    SourceDetectionResult found = detectNow(path, metadata, enableScraping);
    // The QPointer becomes null if the receiver is destroyed before the answer is delivered. The
    // result and the completion move into the posted closure, so nothing refers to this call's
    // locals.
    postToMainThread(QPointer<QObject>(receiver),
                     [found = std::move(found), completion = std::move(completion)] { completion(found); });
}

QStringList SourceDetector::getAllOriginURLs(const QString& path) { return ExtendedAttributes::whereFroms(path); }

// Makes a full pass for each kind of address, so a song page at the end of the list beats a track
// page at its start. Lower case is used for matching only; the address is returned as stored.
std::optional<QString> SourceDetector::chooseOrigin(const QStringList& addresses) {
    const QStringList songMarkers = artlistSongMarkers();
    for (const QString& address : addresses) {
        const QString lower = address.toLower();
        if (containsAny(lower, songMarkers) && !lower.contains(QLatin1String("cms-artifacts"))) return address;
    }
    const QString trackMarker = epidemicTrackMarker();
    for (const QString& address : addresses)
        if (address.toLower().contains(trackMarker)) return address;
    const QStringList homePages = artlistHomePages();
    // The home-page comparison uses the stored spelling, not the lower-cased one.
    for (const QString& address : addresses)
        if (!containsAny(address.toLower(), kOriginNoise) && !homePages.contains(address)) return address;
    return std::nullopt;
}

std::optional<QString> SourceDetector::extractSfxCategory(const QString& pageUrl) {
    const auto url = parseUrl(pageUrl);
    if (!url) return std::nullopt;

    // Query items by hand: a "+" stays a "+", and an item without "=" has no value.
    if (url->hasQuery()) {
        // Splits while still percent-encoded, so a "%26" inside a value does not cut it; names and
        // values are decoded afterwards.
        for (const QString& item : url->query(QUrl::FullyEncoded).split(u'&')) {
            const qsizetype equals = item.indexOf(u'=');
            const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
            if (name != QLatin1String("soundTerm")) continue;
            // A "soundTerm" without a value ends the search, and the path below is tried instead.
            if (equals < 0) break;
            QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
            // Keeps only the first alternative: "door slam OR knock" is cut at index 9 and gives
            // "Door Slam".
            const qsizetype orAt = value.indexOf(QLatin1String(" OR "));
            if (orAt >= 0) value.truncate(orAt);
            return capitalized(trimHorizontal(value));
        }
    }

    // Takes the last component that is left after filtering: "/sound-effects/door-slams/search"
    // gives "Door Slams".
    QStringList components = pathComponents(*url);
    components.removeIf([](const QString& c) { return kNonCategoryComponents.contains(c); });
    if (components.isEmpty()) return std::nullopt;
    QString last = components.last();
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    // An identifier as last component yields nothing; earlier components are not tried in its
    // place.
    if (uuid.match(last).hasMatch()) return std::nullopt;
    // Only short components with a dash are refused: "a-b" is dropped, while "birds" and "hip-hop"
    // pass.
    if (last.contains(u'-') && last.size() < 6) return std::nullopt;
    return capitalized(last.replace(u'-', u' '));
}

std::optional<QString> SourceDetector::extractMusicGenreFromUrl(const QString& pageUrl) {
    return componentAfter(pageUrl, QStringLiteral("genres"));
}

std::optional<QString> SourceDetector::extractMusicMoodFromUrl(const QString& pageUrl) {
    return componentAfter(pageUrl, QStringLiteral("moods"));
}

// Words end at white space only, so "hip-hop" becomes "Hip-hop" and "SFX" becomes "Sfx". White
// space is copied unchanged.
QString SourceDetector::capitalized(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace()) ++end;
        // Takes a surrogate pair as one letter, because half a pair has no upper case.
        const qsizetype first = text[i].isHighSurrogate() && i + 1 < end ? 2 : 1;
        out += text.mid(i, first).toUpper() + text.mid(i + first, end - i - first).toLower();
        i = end;
    }
    return out;
}

}  // namespace kestrune
