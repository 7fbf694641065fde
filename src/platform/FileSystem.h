#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// What an entry is, seen with lstat: a link is a link, whatever it points at.
enum class FileKind { missing, regular, directory, link, other /* FIFO, socket, device */ };

struct FileStatus {
    FileKind kind = FileKind::missing;
    std::int64_t size = 0;   // the entry's own size (a folder's own entry, not its contents)
    std::uint64_t inode = 0;
    std::uint64_t device = 0;  // with the inode, the entry's identity while it exists
};

// Whether some process holds a file open for writing.
enum class FileWriters { none, writing, unknown };

// One entry met by FileSystem::walk.
struct WalkEntry {
    QString path;
    QString name;
    FileKind kind = FileKind::missing;
    std::int64_t size = 0;
    int depth = 0;  // 0: directly in the walked folder
};

// Low-level file operations the rest of the program shares. Each returns 0 or an errno value.
class FileSystem {
public:
    static constexpr std::int64_t kMaxWalkEntries = 200'000;

    struct WalkOptions {
        bool recursive = true;
        bool includeHidden = false;  // hidden entries, and everything in hidden folders
        std::int64_t maxEntries = kMaxWalkEntries;
    };

    // Renames, refusing an existing target (EEXIST) instead of replacing it; also on file systems
    // without rename flags or hard links (FAT and exFAT through FUSE). A folder on FAT through
    // fusefat, which empties the folders it renames, is moved entry by entry into a new folder.
    // Where the name is claimed first (no rename flags), `beforeClaim` runs just before the claim
    // is made.
    static int renameNoReplace(const QString& from, const QString& to, const std::function<void()>& beforeClaim = {});
    // Whether what stands at `to` is the claim a renameNoReplace of `from` cut off after claiming
    // the name would leave (an empty file, or a folder for a folder), while `from` is still there.
    static bool holdsNameClaim(const QString& from, const QString& to);
    // Finishes such a rename: what is left of `from` goes into the claim at `to`. EEXIST where
    // `to` is no such claim.
    static int finishRenameNoReplace(const QString& from, const QString& to);
    // Test hook: runs right after a name is claimed for a rename (a cut can be made there).
    static void setAfterNameClaimForTesting(std::function<void(const QByteArray& claim)> hook);
    // Whether `folder` is a folder that renameNoReplace moves entry by entry: what arrives is a new
    // folder (a new inode and time), holding the same entries.
    static bool movesFoldersByEntries(const QString& folder);
    // Whether renameNoReplace remakes what it moves on the disk of `path` (fusefat): a folder
    // arrives as a new one, a file with the time of the move; device, inode and size stay.
    static bool renamesRemake(const QString& path);
    // A refusal the same call meets again at once (not permitted, not supported, read-only or full
    // disk, name too long...), unlike a read error that a second try may not meet.
    static bool isLastingError(int error);
    // Swaps two existing paths in one step (ENOTSUP/EINVAL where the file system cannot).
    static int exchange(const QString& a, const QString& b);
    // mkdir -p: 0, or the errno of the first folder that fails (ENOTDIR for a file in the way).
    // Folders are made as the user's own are: 0777 less the umask (so too by makePathBelow).
    static int makePath(const QString& path);
    // mkdir -p of `path` below `root`, made relative to an open handle on `root`: a root that is
    // gone (its disk unplugged) gives ENOENT and nothing is made in its place; a path outside the
    // root gives EINVAL. With `lastIsNew` the last folder must be made here: EEXIST when anything
    // has its name already, so that nothing is put into another program's folder. `made`, when
    // given, is told the folders this call made, outermost first, also when it fails part way.
    static int makePathBelow(const QString& root, const QString& path, bool lastIsNew = false,
                             QStringList* made = nullptr);
    // Removes those folders again, innermost first, each only while it is empty: what a failed
    // piece of work made, and nothing another put in them meanwhile.
    static void removeMadeFolders(const QStringList& made);

    static FileStatus status(const QString& path);
    // The file system a folder lies on (stat, links followed); none when it cannot be read. A disk
    // unplugged from under its mount folder leaves that folder on another device.
    static std::optional<std::uint64_t> deviceOf(const QString& path);
    // Whether the entry at `path` (not followed) is where a file system, or a bind mount of a
    // folder, is mounted: it belongs to another mount than the folder holding it.
    static bool isMountPoint(const QString& path);

    // Opens a regular file for reading. A FIFO, socket or device is refused without blocking
    // (opened with O_NONBLOCK, then checked with fstat), with errno ENXIO. The descriptor returned
    // blocks again and is closed on exec; -1 and errno on failure.
    static int openRegularFile(const QString& path);

    // Asks the kernel, which refuses a read lease on a file open for writing anywhere. Unknown where
    // no lease is to be had: another owner's file without the lease capability, a file system
    // without leases (network shares), not a regular file. The lease lasts only for the question;
    // a writer opening the file meanwhile waits that long, and the SIGIO it raises is absorbed.
    static FileWriters writers(const QString& path);

    // Visits the entries below folder in name order, folders before what they hold. Links are
    // reported as links and never followed. Ends early when `visit` returns false or after
    // maxEntries entries; returns false then, and when the folder cannot be listed.
    static bool walk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit,
                     const WalkOptions& options);
    static bool walk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit) {
        return walk(folder, visit, WalkOptions{});
    }
};

}  // namespace kestrune
