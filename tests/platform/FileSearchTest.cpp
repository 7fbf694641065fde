/*
 * Checks how recently used project files are found, from the desktop's recently-used.xbel list and
 * from a scan of root folders. Each test has its own TempHome, which is where the list is looked
 * up. The shared query asks for two extensions and a use within the last 90 days, and the ages
 * given to the files lie on both sides of that limit.
 */
#include "platform/FileSearch.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QString isoDaysAgo(int days) {
    return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs);
}

void setAgeInDays(const QString& path, int days) {
    const time_t when = QDateTime::currentDateTimeUtc().addDays(-days).toSecsSinceEpoch();
    utimbuf times{when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// The extensions are lower case without a dot, yet Seen lately.DRP has to match as well.
RecentFileQuery projectQuery(const QStringList& roots = {}) {
    RecentFileQuery query;
    query.extensions = {"prproj", "drp"};
    query.usedSince = QDateTime::currentDateTimeUtc().addDays(-90);
    query.roots = roots;
    return query;
}

}  // namespace

TEST(FileSearch, RecentlyUsedListIsDecodedAndFiltered) {
    TempHome home;
    // arg fills the lowest-numbered markers first: %1 becomes 3 days ago and %2 120 days ago. The
    // escapes %20 and %25 look like markers too and survive only because there is no third
    // argument.
    const QString xbel = QString(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
  <bookmark href="file:///work/My%20Film/Caf%C3%A9%25.prproj" added="%1" modified="%1" visited="%1"/>
  <bookmark href="file:///work/Old.prproj" added="%2" modified="%2" visited="%2"/>
  <bookmark href="file:///work/Seen%20lately.DRP" added="%2" modified="%2" visited="%1"/>
  <bookmark href="file:///work/notes.txt" added="%1" modified="%1" visited="%1"/>
  <bookmark href="https://example.invalid/remote.prproj" added="%1" modified="%1" visited="%1"/>
</xbel>
)").arg(isoDaysAgo(3), isoDaysAgo(120));
    writeFile(FileSearch::recentlyUsedListPath(), xbel.toUtf8());
    EXPECT_EQ(FileSearch::recentlyUsedListPath(), home.dataHome() + "/recently-used.xbel");

    QStringList found = FileSearch::recentlyUsedFiles(projectQuery());
    found.sort();
    // Seen lately.DRP counts through its visit 3 days ago, though it was added and modified 120
    // days ago. Old.prproj is too old throughout, notes.txt has another extension and the https
    // entry is no local file.
    EXPECT_EQ(found, QStringList({QString::fromUtf8("/work/My Film/Café%.prproj"), "/work/Seen lately.DRP"}));
}

TEST(FileSearch, BrokenOrMissingListGivesWhatCouldBeRead) {
    TempHome home;
    EXPECT_TRUE(FileSearch::recentlyUsedFiles(projectQuery()).isEmpty());
    writeFile(FileSearch::recentlyUsedListPath(),
              QString(R"(<xbel><bookmark href="file:///a/A.prproj" visited="%1"/><bookmark href=)").arg(isoDaysAgo(1)).toUtf8());
    // The list breaks off inside its second bookmark, and the entry read before the break is kept.
    EXPECT_EQ(FileSearch::recentlyUsedFiles(projectQuery()), QStringList({"/a/A.prproj"}));
}

TEST(FileSearch, ScanFindsRecentlyModifiedProjectsWithinDepth) {
    TempHome home;
    const QString root = home.path() + "/Projects";
    const QString fresh = writeFile(root + "/Client/Edit.prproj", "x");
    const QString old = writeFile(root + "/Client/Old.drp", "x");
    setAgeInDays(old, 91);
    // Deep.drp is the fifth name below the root and is found; TooDeep.drp is the sixth and is not.
    const QString deep5 = writeFile(root + "/a/b/c/d/Deep.drp", "x");
    writeFile(root + "/a/b/c/d/e/TooDeep.drp", "x");
    writeFile(root + "/.hidden/Hidden.prproj", "x");
    writeFile(root + "/Client/cut.mov", "x");

    // The trailing slash must not show up doubled in the paths found, and a missing root must not
    // spoil the results of the other.
    QStringList found = FileSearch::recentlyUsedFiles(projectQuery({root + "/", home.path() + "/missing"}));
    found.sort();
    EXPECT_EQ(found, QStringList({fresh, deep5}));

    RecentFileQuery tiny = projectQuery({root});
    tiny.maxEntries = 1;
    // Only the upper bound is checked, so an empty result passes too.
    EXPECT_LE(FileSearch::fromScanOfRoots(tiny).size(), 1);
}
