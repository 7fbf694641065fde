#include "core/SiteList.h"

#include "core/Config.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace kestrune {

namespace {

// A path segment that names a language, maybe with its region or script: "fr", "fr-fr", "pt-br",
// "zh-hans", "es-419".
bool isLanguageSegment(const QString& segment) {
    static const QRegularExpression tag(QStringLiteral("^[a-z]{2,3}(?:[-_](?:[a-z]{2}|[a-z]{4}|[0-9]{3}))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return tag.match(segment).hasMatch();
}

// A section as sites spell it: as listed, or in the singular ("video" for "videos").
bool namesSection(const QString& word, const QString& section) {
    if (word.compare(section, Qt::CaseInsensitive) == 0) return true;
    return section.size() > 1 && section.endsWith(u's', Qt::CaseInsensitive) &&
           word.compare(section.chopped(1), Qt::CaseInsensitive) == 0;
}

bool hostMatches(const QUrl& origin, const QString& entry) {
    const qsizetype slash = entry.indexOf(u'/');
    const QString host = (slash < 0 ? entry : entry.left(slash)).toLower();
    const QString section = slash < 0 ? QString() : entry.mid(slash + 1);
    if (host.isEmpty()) return false;
    const QString originHost = origin.host().toLower();
    if (originHost != host && !originHost.endsWith(u'.' + host)) return false;
    if (section.isEmpty()) return true;
    if (originHost != host && namesSection(originHost.chopped(host.size() + 1), section)) return true;
    QStringList parts = origin.path().split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && !namesSection(parts.first(), section) && isLanguageSegment(parts.first()))
        parts.removeFirst();
    return !parts.isEmpty() && namesSection(parts.first(), section);
}

const QStringList kAudioFiles = {"wav", "mp3", "aiff", "aif", "flac", "ogg", "m4a", "aac"};
const QStringList kVideoFiles = {"mp4", "mov", "m4v", "mxf"};
const QStringList kModelFiles = {"glb", "gltf", "fbx", "obj", "blend", "c4d"};

// Where a section's files are served from, under addresses that name no section. A browser that
// keeps the page such a file came from often keeps only the site ("https://pixabay.com/"), as the
// usual referrer policy sends across hosts, or nothing at all.
struct FileHost {
    const char* entry;
    QStringList hosts;          // exactly these
    const char* path;           // below this path
    const QStringList* kinds;   // the extensions of the files the section holds
};

const FileHost kFileHosts[] = {
    {"pixabay.com/music", {"cdn.pixabay.com"}, "/download/audio/", &kAudioFiles},
    {"pixabay.com/sound-effects", {"cdn.pixabay.com"}, "/download/audio/", &kAudioFiles},
    {"pexels.com/videos", {"www.pexels.com", "pexels.com"}, "/download/video/", &kVideoFiles},
    {"sketchfab.com/3d-models", {"sketchfab-prod-media.s3.amazonaws.com"}, "/archives/", &kModelFiles},
};

// The site of a section entry: "pixabay.com" for "pixabay.com/music".
QString siteOf(const QString& entry) { return entry.left(entry.indexOf(u'/')).toLower(); }

bool onSite(const QUrl& url, const QString& site) {
    const QString host = url.host().toLower();
    return !site.isEmpty() && (host == site || host.endsWith(u'.' + site));
}

// The site's address and nothing more: no page of it.
bool isBareSite(const QString& address, const QString& site) {
    const QUrl url(address.trimmed());
    const QString path = url.path();
    return url.isValid() && onSite(url, site) && (path.isEmpty() || path == u'/') && !url.hasQuery();
}

// Whether `address` serves, from a file host of the section `entry`, a file of a kind it holds.
bool fromFileHost(const QString& address, const QString& entry, const QString& extension) {
    const QUrl url = QUrl(address.trimmed()).adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid()) return false;
    const QString host = url.host().toLower();
    for (const FileHost& fileHost : kFileHosts) {
        if (entry != QLatin1String(fileHost.entry) || !fileHost.hosts.contains(host)) continue;
        if (url.path().startsWith(QLatin1String(fileHost.path)) && fileHost.kinds->contains(extension)) return true;
    }
    return false;
}

}  // namespace

bool SiteList::matches(const QString& originURL, const QString& entry, bool isBuiltIn) {
    if (entry.trimmed().isEmpty()) return false;
    if (!isBuiltIn) return originURL.contains(entry, Qt::CaseInsensitive);
    return hostMatches(QUrl(originURL.trimmed()), entry);
}

std::optional<QString> SiteList::firstMatch(const QString& originURL, const QStringList& entries,
                                            const QStringList& builtIn) {
    for (const QString& entry : entries) {
        if (matches(originURL, entry, builtIn.contains(entry, Qt::CaseSensitive))) return entry;
    }
    return std::nullopt;
}

std::optional<QString> SiteList::fileHostMatch(const QStringList& addresses, const QString& fileName,
                                               const QStringList& entries, const QStringList& builtIn) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension.isEmpty()) return std::nullopt;
    for (const QString& entry : entries) {
        if (!builtIn.contains(entry, Qt::CaseSensitive) || !entry.contains(u'/')) continue;
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            if (!fromFileHost(addresses[i], entry, extension)) continue;
            // Only where no other address says which page it came from.
            bool bare = true;
            for (qsizetype j = 0; j < addresses.size() && bare; ++j)
                bare = j == i || isBareSite(addresses[j], siteOf(entry));
            if (bare) return entry;
        }
    }
    return std::nullopt;
}

SiteList::Verdict SiteList::judge(const QStringList& addresses, const Config& config, const QString& fileName) {
    for (const QString& address : addresses) {
        if (const auto entry = firstMatch(address, config.blacklistedWebsites, {}))
            return {Verdict::Kind::blacklisted, *entry};
    }
    for (const QString& address : addresses) {
        if (const auto entry = firstMatch(address, config.cloudStorageWebsites, Config::builtInCloudStorageWebsites()))
            return {Verdict::Kind::cloudStorage, *entry};
        if (const auto entry = firstMatch(address, config.stockWebsites, Config::builtInStockWebsites()))
            return {Verdict::Kind::stock, *entry};
    }
    if (const auto entry = fileHostMatch(addresses, fileName, config.stockWebsites, Config::builtInStockWebsites()))
        return {Verdict::Kind::stock, *entry};
    return {};
}

}  // namespace kestrune
