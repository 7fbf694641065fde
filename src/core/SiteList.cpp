#include "core/SiteList.h"

#include "core/Config.h"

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

SiteList::Verdict SiteList::judge(const QStringList& addresses, const Config& config) {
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
    return {};
}

}  // namespace kestrune
