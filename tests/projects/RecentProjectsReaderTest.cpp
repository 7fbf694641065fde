/*
 * Checks which project files the Premiere and Resolve readers report, drawing on two sources: the
 * desktop's recent-files list and a scan of given root folders. Each test makes a temporary home,
 * writes project files into it, ages some with setAgeInDays() and names others in a list written
 * by writeRecentList(). The list can name files that do not exist and can give dates that differ
 * from the files' own, and the tests use both to see which source wins.
 */
#include "projects/PremiereRecentProjectsReader.h"
#include "projects/ResolveRecentProjectsReader.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <utime.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

void setAgeInDays(const QString& path, int days) {
    const time_t when = QDateTime::currentSecsSinceEpoch() - days * 86400;
    utimbuf times{when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// A set has no fixed order, so it is sorted before comparing. The sort is by character code, which
// puts upper case before lower case: "Backup" comes before "auto-save".
QStringList sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// Writes the desktop's recent-files list naming these files as used `daysAgo` days ago.
void writeRecentList(const TempHome& home, const QList<QPair<QString, int>>& files) {
    QString xbel = R"(<?xml version="1.0" encoding="UTF-8"?><xbel version="1.0">)";
    for (const auto& [path, daysAgo] : files) {
        const QString when = QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::ISODate);
        // Both values go into one arg() call, which fills them in together. With two chained
        // calls, an encoded space such as %20 in the URL would be taken for a placeholder by the
        // second.
        xbel += QString(R"(<bookmark href="%1" added="%2" modified="%2" visited="%2"/>)")
                    .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), when);
    }
    writeFile(home.dataHome() + "/recently-used.xbel", (xbel + "</xbel>").toUtf8());
}

}  // namespace

TEST(RecentProjectsReader, EachEditorDropsItsOwnCopies) {
    TempHome home;
    const QString work = home.path() + "/Work";
    const QString autoSave = writeFile(work + "/Adobe Premiere Pro Auto-Save/Cut.prproj", "x");
    const QString lowerAutoSave = writeFile(work + "/auto-save/Cut.prproj", "x");
    const QString premiereInBackup = writeFile(work + "/Backup/Cut.prproj", "x");
    const QString resolveInBackup = writeFile(work + "/Backup/Grade.drp", "x");
    const QString resolve = writeFile(work + "/Film/Grade.drp", "x");
    const QString stale = writeFile(work + "/Film/Stale.drp", "x");
    // Too old for the scan at 91 days, so Stale.drp must be missing from Resolve's result even
    // though its folder is fine.
    setAgeInDays(stale, 91);
    writeRecentList(home, {{autoSave, 1}, {lowerAutoSave, 1}, {premiereInBackup, 1}, {resolveInBackup, 1}});

    // Premiere drops copies in its own "Adobe Premiere Pro Auto-Save" folder, but keeps those in
    // "auto-save" and in "Backup".
    EXPECT_EQ(sorted(PremiereRecentProjectsReader::getRecentProjectPaths()),
              QStringList({premiereInBackup, lowerAutoSave}));
    // Grade.drp in "Backup" is in the list, used a day ago, and is still dropped: for Resolve that
    // folder holds its own copies.
    EXPECT_TRUE(ResolveRecentProjectsReader::getRecentProjectPaths().isEmpty());
    // Resolve writes no recent list: its projects come from the scan of the roots.
    EXPECT_EQ(sorted(ResolveRecentProjectsReader::getRecentProjectPaths({work})), QStringList({resolve}));
}

TEST(RecentProjectsReader, RecordsOfExistingFilesNewestFirst) {
    TempHome home;
    const QString older = writeFile(home.path() + "/Jobs/A/Older.v2.prproj", "x");
    setAgeInDays(older, 20);
    const QString newer = writeFile(home.path() + "/Jobs/B/Newer.prproj", "x");
    setAgeInDays(newer, 2);
    QTemporaryFile belowTmp(QDir::tempPath() + "/XXXXXX.prproj");
    // QTemporaryFile has no file name until it is opened, so this has to come before fileName() is
    // used below.
    ASSERT_TRUE(belowTmp.open());
    // Gone.prproj is never created, so these four entries give only three records.
    writeRecentList(home, {{older, 100}, {newer, 1}, {home.path() + "/Gone.prproj", 1}, {belowTmp.fileName(), 1}});

    // The list dates Older as used 100 days ago, but the scan of its root finds it modified lately.
    const auto records = PremiereRecentProjectsReader::getRecentProjects(10, {home.path() + "/Jobs"});
    ASSERT_EQ(records.size(), 3);
    // First because it was written just now; Newer is 2 days old and Older 20.
    EXPECT_EQ(records[0].projectPath, belowTmp.fileName());
    EXPECT_EQ(records[0].rootPath, QString()) << "the folder above the system's temporary folder holds no projects";
    EXPECT_EQ(records[1].name, "Newer");
    EXPECT_EQ(records[1].rootPath, home.path() + "/Jobs");
    // Only the last extension is removed from the name, so ".v2" stays.
    EXPECT_EQ(records[2].name, "Older.v2");
    // The date is the file's own, 20 days back, and not the list's 100; 2 seconds allow for the
    // time the test takes.
    EXPECT_NEAR(records[2].lastModified, QDateTime::currentSecsSinceEpoch() - 20 * 86400, 2);

    EXPECT_TRUE(PremiereRecentProjectsReader::getRecentProjects(0, {home.path() + "/Jobs"}).isEmpty());
    EXPECT_EQ(PremiereRecentProjectsReader::getRecentProjects(1, {home.path() + "/Jobs"}).size(), 1);
}

// A project file in a folder the program watches, outside the home folder: neither the watched
// folder nor the folder above it is taken for a projects folder.
TEST(RecentProjectsReader, AWatchedFolderIsNoProjectsFolder) {
    TempHome home;
    QTemporaryDir outside;
    const QString incoming = outside.path() + "/Incoming";
    const QString loose = writeFile(incoming + "/Spot.prproj", "x");
    const QString job = writeFile(incoming + "/ClientJob/ClientJob.prproj", "x");
    writeRecentList(home, {{loose, 1}, {job, 1}});

    // No roots are given, and the last argument names the watched folder. Spot.prproj lies
    // directly in it and ClientJob.prproj one folder deeper, so both ways of guessing a root from
    // the path are tried.
    const auto records = PremiereRecentProjectsReader::getRecentProjects(10, {}, {incoming});
    ASSERT_EQ(records.size(), 2);
    for (const ProjectInfo& record : records) EXPECT_EQ(record.rootPath, QString()) << record.projectPath.toStdString();
}
