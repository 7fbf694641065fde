#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

struct Config;

// Matches a download's origin address against a list of sites (stock sites, cloud storage, the
// blacklist). A built-in entry, "host" or "host/section", names a host: the origin's host equals
// it or is a sub-domain of it. A section covers the site's own addresses for it: its pages, also
// under a language prefix and in the singular ("pexels.com/videos" covers "/fr-fr/video/..."),
// and its download host, the sub-domain named after it ("videos.pexels.com"). Entries typed by
// users match anywhere in the origin, letter case ignored, as they always have. An empty entry
// matches nothing.
class SiteList {
public:
    static bool matches(const QString& originURL, const QString& entry, bool isBuiltIn);
    // The first entry of `entries` that the origin matches; `builtIn` tells which entries are built in.
    static std::optional<QString> firstMatch(const QString& originURL, const QStringList& entries,
                                             const QStringList& builtIn);

    struct Verdict {
        enum class Kind { none, blacklisted, cloudStorage, stock };
        Kind kind = Kind::none;
        QString entry;  // the matched entry as configured
    };
    // How the settings' lists judge a download by its addresses, its own first, then the page it
    // came from: an address on the blacklist refuses it; otherwise the first address on the cloud
    // or the stock list (cloud first) takes it.
    static Verdict judge(const QStringList& addresses, const Config& config);
};

}  // namespace kestrune
