#pragma once

#include <gtest/gtest.h>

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

}  // namespace kestrune::test
