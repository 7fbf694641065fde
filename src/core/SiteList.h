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
// and its download host, the sub-domain named after it ("videos.pexels.com"). It also covers the
// site's own file hosts for the kinds of file it holds ("pixabay.com/music": audio files from
// "cdn.pixabay.com/download/audio/"), where the page the file came from is only the site or not
// known; any other file from those hosts is not covered. Entries typed by users match anywhere in
// the origin, letter case ignored, as they always have. An empty entry matches nothing.
class SiteList {
public:
    static bool matches(const QString& originURL, const QString& entry, bool isBuiltIn);
    // The first entry of `entries` that the origin matches; `builtIn` tells which entries are built in.
    static std::optional<QString> firstMatch(const QString& originURL, const QStringList& entries,
                                             const QStringList& builtIn);

    // The first built-in section entry of `entries` whose file host served `fileName` from one of
    // `addresses`, every other address being only the site.
    static std::optional<QString> fileHostMatch(const QStringList& addresses, const QString& fileName,
                                                const QStringList& entries, const QStringList& builtIn);

    struct Verdict {
        enum class Kind { none, blacklisted, cloudStorage, stock };
        Kind kind = Kind::none;
        QString entry;  // the matched entry as configured
    };
    // How the settings' lists judge a download (`fileName`) by its addresses, its own first, then
    // the page it came from: an address on the blacklist refuses it; otherwise the first address on
    // the cloud or the stock list (cloud first) takes it, else a stock site's file host.
    static Verdict judge(const QStringList& addresses, const Config& config, const QString& fileName);
};

}  // namespace kestrune
