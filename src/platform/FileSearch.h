#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kestrune {

// What to look for among the recently used files.
struct RecentFileQuery {
    QStringList extensions;   // lower-case, without the dot
    QDateTime usedSince;      // files used (or modified) at or after this moment
    QStringList roots;        // folders scanned for files modified since then
    int maxDepth = 5;         // entries at most this many levels below a root
    int maxEntries = 200000;  // entries looked at over all roots
    std::chrono::milliseconds timeLimit{10000};  // for the scan of all roots
};

// Stands in for a desktop search index: the desktop's list of recently used files
// ($XDG_DATA_HOME/recently-used.xbel) plus a bounded scan of given folders, where a file modified
// since the cut-off counts as used (some programs never write the recent list).
class FileSearch {
public:
    // Paths of matching files, without duplicates, in no particular order. Files may no longer
    // exist. Blocking: reads a file and walks folders, so call it off the main thread.
    static QStringList recentlyUsedFiles(const RecentFileQuery& query);

    // The parts, for callers and tests that need one alone.
    static QString recentlyUsedListPath();
    static QStringList fromRecentlyUsedList(const QString& xbelPath, const RecentFileQuery& query);
    static QStringList fromScanOfRoots(const RecentFileQuery& query);
};

}  // namespace kestrune
