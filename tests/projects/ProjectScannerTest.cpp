/*
 * Runs ProjectScanner over small folder trees and checks which projects come back, in which order
 * and with which dates. A test builds its tree with file() and folder(), starts a scan and passes
 * the future to resultOf(), which polls until the scan is done; pathsOf() then shortens the
 * records to paths that are easy to compare. Modification times are set by hand relative to kNow,
 * so the expected order does not depend on when the test runs. The test of mounted volumes uses
 * the real clock instead, because recent use is judged against today.
 */
#include "projects/ProjectScanner.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <utime.h>

#include <memory>

using namespace kestrune;
using namespace kestrune::test;
using namespace std::chrono_literals;

namespace {

QList<ProjectInfo> resultOf(const QFuture<QList<ProjectInfo>>& future) {
    // A scan still unfinished after 15 seconds gives an empty list, since calling result() on it
    // would block until it ended.
    if (!waitFor([&] { return future.isFinished(); }, 15000)) return {};
    return future.result();
}

QStringList pathsOf(const QList<ProjectInfo>& records, const QString& below) {
    QStringList paths;
    // The extra 1 drops the slash after the folder: below "/h/Projects" (11 characters),
    // "/h/Projects/Top.drp" is cut at 12 and leaves "Top.drp".
    for (const ProjectInfo& record : records) paths.append(record.projectPath.mid(below.size() + 1));
    return paths;
}

void setTime(const QString& path, qint64 secondsSince1970) {
    // The first value is the access time and the second the modification time; utime() sets both
    // together.
    utimbuf times{static_cast<time_t>(secondsSince1970), static_cast<time_t>(secondsSince1970)};
    ::utime(QFile::encodeName(path).constData(), &times);
}

class ScannerFixture : public ::testing::Test {
protected:
    QString root() const { return m_home.path() + "/Projects"; }
    // Creates a file below the root with a modification time `age` seconds before a fixed moment.
    QString file(const QString& relative, qint64 age = 0) {
        const QString path = writeFile(root() + "/" + relative, "x");
        setTime(path, kNow - age);
        return path;
    }
    QString folder(const QString& relative, qint64 age = 0) {
        const QString path = root() + "/" + relative;
        QDir().mkpath(path);
        // The time is set after the folder is made. Creating an entry in it later renews the
        // folder's own time, so a caller that does so has to call setTime() again.
        setTime(path, kNow - age);
        return path;
    }

    static constexpr qint64 kNow = 1'700'000'000;
    TempHome m_home;
};

}  // namespace

TEST_F(ScannerFixture, FindsProjectFilesDownToFiveLevelsWithTheFilters) {
    // Four folders and then the file make five levels, the deepest that is still found. Six.prproj
    // sits one level further down and must be missing, although its age of 0 would put it first.
    file("1/2/3/4/Five.prproj", 10);
    file("1/2/3/4/5/Six.prproj");
    file("Top.drp", 20);
    file("Client/UPPER.PRPROJ", 30);
    file("Client/Old BaCkUp/Copy.prproj");
    file("Client/Auto-Save/Saved.prproj");
    file("Client/.hidden/Hidden.prproj");
    // The two long names differ only in the case of their hexadecimal digits: the lower-case one
    // is dropped as a copy, the upper-case one is kept as a project.
    file("Client/Edit--0a1b2c3d-0a1b-0a1b-0a1b-0a1b2c3d4e5f-2024-01-02.prproj");
    file("Client/Edit--0A1B2C3D-0A1B-0A1B-0A1B-0A1B2C3D4E5F-2024-01-02.prproj", 40);
    file("Client/notes.txt");
    // Makes a folder named like a project, holding another folder named like a project. The outer
    // one counts as a project itself and is not searched, so inner.prproj must not show up.
    folder("Client/Bundle.drp/inner.prproj");
    // Making inner.prproj has just renewed the bundle's time, so it is set here, to 50 seconds
    // before kNow, which places the bundle last.
    setTime(root() + "/Client/Bundle.drp", kNow - 50);

    const auto records = resultOf(ProjectScanner().scanRecentProjects({root()}, 100, false));
    // Newest first: the ages 10, 20, 30, 40 and 50 given above fix this order.
    EXPECT_EQ(pathsOf(records, root()),
              QStringList({"1/2/3/4/Five.prproj", "Top.drp", "Client/UPPER.PRPROJ",
                           "Client/Edit--0A1B2C3D-0A1B-0A1B-0A1B-0A1B2C3D4E5F-2024-01-02.prproj",
                           "Client/Bundle.drp"}));
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records[0].name, "Five");
    EXPECT_EQ(records[0].rootPath, root());
    EXPECT_DOUBLE_EQ(records[0].lastModified, kNow - 10);
    EXPECT_NE(records[0].id, records[1].id);

    // A limit of 0 gives nothing rather than everything, and a limit of 2 cuts the five matches
    // down to two.
    EXPECT_TRUE(resultOf(ProjectScanner().scanRecentProjects({root()}, 0, false)).isEmpty());
    EXPECT_EQ(resultOf(ProjectScanner().scanRecentProjects({root()}, 2, false)).size(), 2);
}

TEST_F(ScannerFixture, RootsGivenInEveryFormScanTheSameFolder) {
    file("Show/Cut.prproj");
    const ProjectScanner scanner;
    // A plain path, one with a trailing slash and a file URL must all be reported as the same
    // root, without the slash or the scheme.
    for (const QString& given : {root(), root() + "/", QUrl::fromLocalFile(root()).toString()}) {
        const auto records = resultOf(scanner.scanRecentProjects({given}, 10, false));
        ASSERT_EQ(records.size(), 1) << qPrintable(given);
        EXPECT_EQ(records[0].rootPath, root());
        EXPECT_EQ(records[0].projectPath, root() + "/Show/Cut.prproj");
    }
    // Roots that cannot be scanned as local folders, such as a missing one or an smb address, add
    // no records and do not make the scan fail.
    EXPECT_TRUE(resultOf(scanner.scanRecentProjects({root() + "/missing", "smb://server/share", ""}, 10, false)).isEmpty());
    EXPECT_EQ(scanner.scanRecentProjects({root()}, 10, false).result().size(), 1);  // waiting at once also works

    // A root inside another: project files twice, folder projects once.
    EXPECT_EQ(resultOf(scanner.scanRecentProjects({root(), root() + "/Show"}, 10, false)).size(), 2);
    const auto folders = resultOf(scanner.scanAllFolderProjects({root(), root()}, 10));
    EXPECT_EQ(pathsOf(folders, root()), QStringList({"Show"}));
}

TEST_F(ScannerFixture, ARootNamedBackupKeepsOnlyItsSubfolders) {
    // The file directly in the backup folder is dropped, but Job/Inside.prproj stays: a root's own
    // name does not rule out the folders below it.
    const QString backupRoot = m_home.path() + "/Server Backup";
    writeFile(backupRoot + "/Direct.prproj", "x");
    writeFile(backupRoot + "/Job/Inside.prproj", "x");
    const auto records = resultOf(ProjectScanner().scanRecentProjects({backupRoot}, 10, false));
    EXPECT_EQ(pathsOf(records, backupRoot), QStringList({"Job/Inside.prproj"}));
}

// A root at a disk's or a share's top folder: what the system fills holds no project, however many
// copies of projects its recycle bins and snapshots keep.
TEST_F(ScannerFixture, WhatTheSystemFillsIsNeverSearchedNorAProject) {
    file("Film/Film.prproj");
    for (const QString& system : {"$RECYCLE.BIN/S-1-5-21/$R1.prproj", "#recycle/Old/Old.prproj",
                                  "#snapshot/GMT+01_2024-05-01/Film/Film.prproj", "@eaDir/Film.prproj",
                                  "System Volume Information/x.drp", "lost+found/#12/Lost.prproj"})
        file(system);
    const ProjectScanner scanner;
    EXPECT_EQ(pathsOf(resultOf(scanner.scanRecentProjects({root()}, 100, false)), root()),
              QStringList{"Film/Film.prproj"});
    EXPECT_EQ(pathsOf(resultOf(scanner.scanAllFolderProjects({root()}, 100)), root()), QStringList{"Film"});
}

TEST_F(ScannerFixture, OnMountedVolumesOnlyRecentlyUsedProjectsStay) {
    const QString media = m_home.path() + "/media";
    const QString drive = media + "/Drive";
    writeFile(drive + "/Job/Fresh.prproj", "x");  // modified now: recently used
    setTime(writeFile(drive + "/Job/Stale.drp", "x"), QDateTime::currentSecsSinceEpoch() - 120 * 86400);
    const QString listed = writeFile(drive + "/Job/Listed.prproj", "x");
    // Listed has the same old file time as Stale, 120 days back. Only its visit yesterday in the
    // desktop's recent list, written below, sets them apart.
    setTime(listed, QDateTime::currentSecsSinceEpoch() - 120 * 86400);
    // About ten years before kNow, yet it must stay: its root is not below a mount root, so its
    // age does not matter.
    file("Local/Old.prproj", 10 * 365 * 86400);
    writeFile(m_home.dataHome() + "/recently-used.xbel",
              QString(R"(<xbel version="1.0"><bookmark href="%1" visited="%2"/></xbel>)")
                  .arg(QUrl::fromLocalFile(listed).toString(),
                       QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate))
                  .toUtf8());

    ProjectScannerSettings settings;
    // Makes everything below the media folder count as a mounted volume, which includes the drive
    // but not root().
    settings.mountRoots = QStringList{media};
    const ProjectScanner scanner(settings);
    QStringList kept;
    for (const auto& record : resultOf(scanner.scanRecentProjects({drive, root()}, 10, true))) kept.append(record.name);
    // Only the set of names matters here, so sorting frees the comparison from the order of the
    // dates.
    kept.sort();
    EXPECT_EQ(kept, QStringList({"Fresh", "Listed", "Old"}));
    // With the last argument false, age is not looked at and Stale comes back as the fourth
    // record.
    EXPECT_EQ(resultOf(scanner.scanRecentProjects({drive, root()}, 10, false)).size(), 4);
}

TEST_F(ScannerFixture, FolderProjectsAreDatedByTheirNewestEntry) {
    file("Alpha/a.txt", 500);
    file("Alpha/sub/deep.txt", 1);  // below the direct entries: does not count
    // Writing deep.txt has just renewed the time of "sub", so it is set back here. Alpha's direct
    // entries are now 500 and 300 seconds old, and the newer of them dates Alpha at kNow - 300.
    setTime(root() + "/Alpha/sub", kNow - 300);
    // Newer than everything else directly in Alpha, but hidden entries do not count towards the
    // date.
    file("Alpha/.hidden", 1);
    // With no entries to go by, the folder's own time dates it, here kNow - 200.
    folder("Empty", 200);
    file("Beta/b.txt", 100);
    for (const QString& leftOut : {".Trash", "Adobe Premiere Pro Auto-Save", "Client Backup", "Auto-Save", ".cache"}) {
        file(leftOut + "/x.txt");
    }
    // A file directly in the root is no folder project, even with a project's extension.
    file("loose.prproj");

    const auto records = resultOf(ProjectScanner().scanAllFolderProjects({root()}, 100));
    EXPECT_EQ(pathsOf(records, root()), QStringList({"Beta", "Empty", "Alpha"}));
    ASSERT_EQ(records.size(), 3);
    EXPECT_DOUBLE_EQ(records[0].lastModified, kNow - 100);
    EXPECT_DOUBLE_EQ(records[1].lastModified, kNow - 200);
    EXPECT_DOUBLE_EQ(records[2].lastModified, kNow - 300);
    EXPECT_EQ(records[2].name, "Alpha");
    EXPECT_EQ(records[2].rootPath, root());
    EXPECT_EQ(resultOf(ProjectScanner().scanAllFolderProjects({root()}, 1)).size(), 1);
}

TEST_F(ScannerFixture, ASlowRootIsCutShortAtTheLimitWithoutBlockingTheMainLoop) {
    const QString slow = m_home.path() + "/Slow";
    writeFile(slow + "/Held.prproj", "x");
    file("Quick.prproj");

    // Starts with no permits, so acquire() blocks. The hook holds its own shared pointer, which
    // keeps the semaphore alive for a walk that is still held after the test's variables are gone.
    auto gate = std::make_shared<QSemaphore>();
    ProjectScannerSettings settings;
    settings.rootTimeLimit = 300ms;
    settings.folderHook = [gate, slow](const QString& folder) {
        // Holds the walk only in the slow folder, so the quick root can finish while the other one
        // runs into its time limit.
        if (folder == slow) gate->acquire();
    };
    const ProjectScanner scanner(settings);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    const auto recent = scanner.scanRecentProjects({slow, root()}, 10, false);
    const auto folders = scanner.scanAllFolderProjects({slow}, 10);
    const auto records = resultOf(recent);
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(pathsOf(records, root()), QStringList({"Quick.prproj"}));
    // The limit is 300 ms; 10 ms of slack allows for timer inaccuracy. The lower bound shows that
    // the scan really waited for the slow root.
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 5000);
    EXPECT_GE(ticks, 3);  // the main loop ran while the walk was held
    EXPECT_TRUE(resultOf(folders).isEmpty());
    // Lets the held walks go on so that their threads can end. Two scans were started on the slow
    // folder, and 100 permits are more than enough for both.
    gate->release(100);
}
