#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// Matches a download's origin address against a list of sites (stock sites, cloud storage, the
// blacklist). A built-in entry, "host" or "host/segment", names a host: the origin's host equals
// it or is a sub-domain of it, and the segment, when there is one, is the first part of the
// origin's path. Entries typed by users match anywhere in the origin, letter case ignored, as
// they always have. An empty entry matches nothing.
class SiteList {
public:
    static bool matches(const QString& originURL, const QString& entry, bool isBuiltIn);
    // The first entry of `entries` that the origin matches; `builtIn` tells which entries are built in.
    static std::optional<QString> firstMatch(const QString& originURL, const QStringList& entries,
                                             const QStringList& builtIn);
};

}  // namespace kestrune
