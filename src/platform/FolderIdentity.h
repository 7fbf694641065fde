#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// What a folder path names, as the file system tells one folder from another: its device and
// inode, and its birth time, which tells a folder made later on a freed inode from the one before
// (where a file system keeps none, the mount's id tells one mount from the next).
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t birth = 0;  // nanoseconds; 0 where the file system keeps none
    std::uint64_t mount = 0;  // where it keeps none: the mount's id

    // What `folder` names now, through links; none when that is no folder that can be reached.
    static std::optional<FolderIdentity> of(const QString& folder);

    bool operator==(const FolderIdentity&) const = default;
    auto operator<=>(const FolderIdentity&) const = default;
    friend size_t qHash(const FolderIdentity& id, size_t seed = 0) noexcept {
        return qHashMulti(seed, id.device, id.inode, id.birth, id.mount);
    }
};

}  // namespace kestrune
