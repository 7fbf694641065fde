#include "platform/FolderIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kestrune {

namespace folderIdentity {

// The mount's id that is never given again (Linux 6.8); older kernels answer with the plain one.
constexpr unsigned kStatxMountIdUnique = 0x4000U;

}  // namespace folderIdentity

std::optional<FolderIdentity> FolderIdentity::of(const QString& folder) {
    struct statx status {};
    const unsigned wanted = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MNT_ID | folderIdentity::kStatxMountIdUnique;
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), 0, wanted, &status) != 0 || !S_ISDIR(status.stx_mode))
        return std::nullopt;
    FolderIdentity identity;
    identity.device = std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = status.stx_ino;
    if (status.stx_mask & STATX_BTIME)
        identity.birth = std::uint64_t(status.stx_btime.tv_sec) * 1'000'000'000u + status.stx_btime.tv_nsec;
    // Without a birth time (FUSE disks among others), a disk mounted where another was, its
    // folder on the same inode number, is told apart by its mount.
    else if (status.stx_mask & (STATX_MNT_ID | folderIdentity::kStatxMountIdUnique))
        identity.mount = status.stx_mnt_id;
    return identity;
}

}  // namespace kestrune
