#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrune {

// What a disk's file system lets a name hold. FAT, exFAT and NTFS (as Windows and the desktop's
// mounts use them) refuse `: ? < > | * " \` and control characters, a dot at the end of a name
// (refused or dropped), on FAT and NTFS a blank there too, and the Windows device names (CON,
// AUX, COM1...: NTFS refuses them, Windows cannot open them on FAT or exFAT), and hold 255 UTF-16
// units in a name. Every other file system refuses only "/" and NUL, and holds 255 bytes.
enum class FileSystemKind { posix, fat, exfat, ntfs };

// Which file system holds a path, read from the mount table (/proc/self/mountinfo), FUSE mounts
// included: a FUSE type names its driver ("fuse.exfat", "fuseblk.ntfs-3g"); where it does not
// ("fuseblk", or "fuse" over an image file), the device's udev record or the first sector of its
// source tells. Reads /proc and at most one sector: cheap, but not free.
class FileSystemType {
public:
    // The kind of the mount holding `path`, or the nearest folder above it that exists (a project
    // folder still to be made lies on its root's disk). posix when nothing can be read.
    static FileSystemKind of(const QString& path);
    // The same for an open folder (a path whose bytes a QString would not keep).
    static FileSystemKind ofOpenFolder(int fd);
    // The type field of that mount ("ext4", "fuse.fusefat"), for a driver's own quirks; empty
    // when it cannot be read.
    static QString driverOf(const QString& path);
    // Where that mount is mounted: another disk in a disk's place has the same; empty when it
    // cannot be read.
    static QString mountPointOf(const QString& path);

    // One mount of the table: its type field ("vfat", "fuse.fusefat", "fuseblk"), its source field
    // (unescaped) and the device numbers of its third field, as "major:minor".
    static FileSystemKind kindOfMount(const QString& type, const QString& source, const QString& device);
    // The mount whose id is `mountId` in a mountinfo text: its kind; nothing when it is not listed.
    static std::optional<FileSystemKind> kindInMountInfo(const QByteArray& mountInfo, int mountId);

    // The identity the file system of the mount holding `path` (an existing item) carries with it
    // wherever and however often it is mounted: its volume serial or UUID as udev writes it
    // ("1A2B-3C4D" for FAT and exFAT, sixteen hex digits for NTFS), read from the first sector of
    // the mount's source where it can be read (a device, an image), else from the device's udev
    // record. Empty where neither tells (a memory or network disk, a source that cannot be read).
    static QByteArray identityOf(const QString& path);

    // "FAT", "exFAT", "NTFS" for messages; empty for posix.
    static QString displayName(FileSystemKind kind);
};

}  // namespace kestrune
