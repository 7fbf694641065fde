#pragma once

#include "support/NoLinkMount.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrune::test {

// A folder the program watches, kept as users keep it: which folder, and how.
struct WatchedFolderRow {
    enum class Role { downloads, customDownloads, videoDownloader };
    enum class Kept { linkToAnotherDisk, linkToALink, onADiskMountedLater, missing, unreadable, notAFolder };
    Role role;
    Kept kept;
};

inline std::string nameOf(const WatchedFolderRow& row) {
    static const char* const roles[] = {"Downloads", "CustomDownloads", "VideoDownloader"};
    static const char* const kinds[] = {"LinkToAnotherDisk", "LinkToALink", "OnADiskMountedLater",
                                        "Missing", "Unreadable", "NotAFolder"};
    return std::string(roles[int(row.role)]) + "_" + kinds[int(row.kept)];
}
inline std::string rowName(const ::testing::TestParamInfo<WatchedFolderRow>& info) { return nameOf(info.param); }
inline void PrintTo(const WatchedFolderRow& row, std::ostream* out) { *out << nameOf(row); }

// Every folder kept every way.
inline std::vector<WatchedFolderRow> allWatchedFolderRows() {
    using R = WatchedFolderRow;
    std::vector<R> rows;
    for (const R::Role role : {R::Role::downloads, R::Role::customDownloads, R::Role::videoDownloader})
        for (const R::Kept kept : {R::Kept::linkToAnotherDisk, R::Kept::linkToALink, R::Kept::onADiskMountedLater,
                                   R::Kept::missing, R::Kept::unreadable, R::Kept::notAFolder})
            rows.push_back({role, kept});
    return rows;
}

// Whether the row keeps its folder on a disk of its own (made by the test, `disk`).
inline bool keptOnADisk(const WatchedFolderRow& row) {
    using K = WatchedFolderRow::Kept;
    return row.kept == K::linkToAnotherDisk || row.kept == K::linkToALink || row.kept == K::onADiskMountedLater;
}

// Keeps the folder `named` as the row says (links made in `linksFolder`), with the "Downloads"
// folder of `disk` behind it where it is kept on a disk; `makeUnreadable` makes the folder made
// unreadable, as tests run as root must. The folder the program is to be given: `named`, or the
// disk's folder where the disk is mounted later (taken out here).
inline QString keepWatchedFolder(const WatchedFolderRow& row, const QString& named, const QString& linksFolder,
                                 NoLinkMount* disk, const std::function<void()>& makeUnreadable) {
    using K = WatchedFolderRow::Kept;
    QDir(named).removeRecursively();
    QDir().mkpath(QFileInfo(named).path());
    const auto link = [](const QString& to, const QString& at) {
        QDir().mkpath(QFileInfo(at).path());
        EXPECT_TRUE(QFile::link(to, at)) << at.toStdString();
    };
    switch (row.kept) {
    case K::linkToAnotherDisk: link(disk->path() + "/Downloads", named); break;
    case K::linkToALink:
        link(disk->path() + "/Downloads", linksFolder + "/Disks/Data");
        link(linksFolder + "/Disks/Data", named);
        break;
    case K::onADiskMountedLater: {
        const QString onTheDisk = disk->path() + "/Downloads";  // named while the disk is in
        disk->pull();
        return onTheDisk;
    }
    case K::missing: break;
    case K::unreadable:
        QDir().mkpath(named);
        makeUnreadable();
        break;
    case K::notAFolder: writeFile(named, "a file where the folder should be"); break;
    }
    return named;
}

}  // namespace kestrune::test
