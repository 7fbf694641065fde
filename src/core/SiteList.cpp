#include "core/SiteList.h"

#include <QUrl>

namespace kestrune {

namespace {

bool hostMatches(const QUrl& origin, const QString& entry) {
    const qsizetype slash = entry.indexOf(u'/');
    const QString host = (slash < 0 ? entry : entry.left(slash)).toLower();
    const QString segment = slash < 0 ? QString() : entry.mid(slash + 1);
    if (host.isEmpty()) return false;
    const QString originHost = origin.host().toLower();
    if (originHost != host && !originHost.endsWith(u'.' + host)) return false;
    if (segment.isEmpty()) return true;
    const QString path = origin.path();
    const QString prefix = u'/' + segment;
    return path.compare(prefix, Qt::CaseInsensitive) == 0 ||
           path.startsWith(prefix + u'/', Qt::CaseInsensitive);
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

}  // namespace kestrune
