/*
 * Finds which family of file system a path, an open folder or a mount table row lies on, and the
 * driver, mount point and volume serial behind a path. A path is first reduced to its nearest
 * existing ancestor, statx then gives a mount id or device number, and that picks a row of
 * /proc/self/mountinfo as parsed by VolumeMonitor. The row's type name decides the kind where it
 * can; for FUSE mounts that name no driver, the udev record or the first sector is consulted.
 * Nothing is kept between calls, so each lookup reads the table afresh. Whatever cannot be
 * identified counts as posix.
 */
#include "platform/FileSystemType.h"

#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr unsigned kMountId = 0x1000;  // STATX_MNT_ID: the id the mount table's first field holds

// None means only that the name is not one of these formats. A bare "fuse" also ends here, so
// kindOfMount has to look further before settling on posix.
std::optional<FileSystemKind> kindOfTypeName(const QString& name) {
    const QString type = name.toLower();
    if (type == u"vfat" || type == u"msdos" || type == u"fat" || type == u"fusefat") return FileSystemKind::fat;
    if (type == u"exfat" || type == u"exfat-fuse") return FileSystemKind::exfat;
    if (type == u"ntfs" || type == u"ntfs3" || type == u"ntfs-3g" || type == u"lowntfs-3g") return FileSystemKind::ntfs;
    return std::nullopt;
}

// The file system the udev database recorded for a block device ("b8:17").
std::optional<FileSystemKind> kindFromUdev(const QString& device) {
    QFile record(QStringLiteral("/run/udev/data/b") + device);
    if (!record.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : record.readAll().split('\n'))
        if (line.startsWith("E:ID_FS_TYPE=")) return kindOfTypeName(QString::fromUtf8(line.mid(13)));
    return std::nullopt;
}

// Gives exactly 512 bytes or none, so callers may index up to byte 511 once they have checked for
// empty.
QByteArray firstSector(const QString& source) {
    if (!source.startsWith(u'/')) return {};
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The type is then checked on the open descriptor, so it
    // describes what is really read.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    char sector[512] = {};
    const bool readable = ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) &&
                          ::pread(fd, sector, sizeof sector, 0) == ssize_t(sizeof sector);
    ::close(fd);
    return readable ? QByteArray(sector, sizeof sector) : QByteArray();
}

// The first sector of a mount's source (a block device or an image file) names its format.
std::optional<FileSystemKind> kindFromSignature(const QString& source) {
    const QByteArray bytes = firstSector(source);
    if (bytes.isEmpty()) return std::nullopt;
    if (bytes.mid(3, 8) == "EXFAT   ") return FileSystemKind::exfat;
    if (bytes.mid(3, 8) == "NTFS    ") return FileSystemKind::ntfs;
    // The casts matter: where char is signed, 0xAA would read as a negative number and never
    // match.
    const bool bootSector = uchar(bytes[510]) == 0x55 && uchar(bytes[511]) == 0xAA;
    if (bootSector && (bytes.mid(82, 5) == "FAT32" || bytes.mid(54, 5) == "FAT16" || bytes.mid(54, 5) == "FAT12"))
        return FileSystemKind::fat;
    return std::nullopt;
}

// The volume serial a FAT, exFAT or NTFS boot sector holds, as udev writes it.
QByteArray serialFromSector(const QByteArray& bytes) {
    // Little-endian, so it starts at the highest byte: 78 56 34 12 gives 0x12345678, which
    // fatStyle writes as "1234-5678".
    const auto number = [&](int at, int size) {
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i) value = (value << 8) | uchar(bytes[at + i]);
        return value;
    };
    const auto hex = [](quint64 value, int digits) {
        return QByteArray::number(value, 16).rightJustified(digits, '0').toUpper();
    };
    const auto fatStyle = [&](quint64 serial) { return hex(serial >> 16, 4) + '-' + hex(serial & 0xFFFF, 4); };
    if (bytes.mid(3, 8) == "EXFAT   ") return fatStyle(number(100, 4));
    if (bytes.mid(3, 8) == "NTFS    ") return hex(number(72, 8), 16);
    const bool bootSector = uchar(bytes[510]) == 0x55 && uchar(bytes[511]) == 0xAA;
    // Without 0x29 just before the serial, those bytes are not taken as one, and identityOf turns
    // to udev instead.
    if (bootSector && bytes.mid(82, 5) == "FAT32" && uchar(bytes[66]) == 0x29) return fatStyle(number(67, 4));
    if (bootSector && (bytes.mid(54, 5) == "FAT16" || bytes.mid(54, 5) == "FAT12") && uchar(bytes[38]) == 0x29)
        return fatStyle(number(39, 4));
    return {};
}

QByteArray uuidFromUdev(const QString& device) {
    QFile record(QStringLiteral("/run/udev/data/b") + device);
    if (!record.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : record.readAll().split('\n'))
        if (line.startsWith("E:ID_FS_UUID=")) return line.mid(13).trimmed();
    return {};
}

QByteArray mountInfo() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    return table.readAll();  // a /proc file: its size is only known by reading it
}

// The mount of a statx answer: by its id, else (older kernels) the last mount of its device.
std::optional<MountEntry> mountOfStatx(const struct statx& info) {
    const QList<MountEntry> mounts = VolumeMonitor::parseMountInfo(mountInfo());
    // The mask tells whether the kernel filled in the id. The id goes first because bind mounts
    // share a device number; an id without a row falls through to the device.
    if (info.stx_mask & kMountId) {
        for (const MountEntry& mount : mounts)
            if (mount.mountId == int(info.stx_mnt_id)) return mount;
    }
    const QString device = QStringLiteral("%1:%2").arg(info.stx_dev_major).arg(info.stx_dev_minor);
    for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
        if (it->deviceNumber == device) return *it;
    return std::nullopt;
}

// The mount holding `path`, or the nearest folder above it that exists.
std::optional<MountEntry> mountOf(const QString& path) {
    QString current = QDir::cleanPath(path);
    // The climb below ends at "/", which a relative path would never reach.
    if (!QDir::isAbsolutePath(current)) return std::nullopt;
    for (;;) {
        struct statx info {};
        if (::statx(AT_FDCWD, QFile::encodeName(current).constData(), 0, STATX_BASIC_STATS | kMountId, &info) == 0)
            return mountOfStatx(info);
        // Only a missing entry is climbed past: for "/media/usb/new/a" with no "new" yet,
        // "/media/usb" answers. Other errors, such as EACCES, end the search.
        if ((errno != ENOENT && errno != ENOTDIR) || current == u"/") return std::nullopt;
        const qsizetype slash = current.lastIndexOf(u'/');
        // For "/new" the slash is at 0, and cutting there would leave an empty path instead of the
        // root.
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
}

FileSystemKind kindOf(const std::optional<MountEntry>& mount) {
    return mount ? FileSystemType::kindOfMount(mount->fsType, mount->source, mount->deviceNumber) : FileSystemKind::posix;
}

}  // namespace

// The order runs from cheap to costly: the type name, the driver after the dot, udev's record, and
// last the source itself. "fuse.sshfs" ends as posix without its source being opened.
FileSystemKind FileSystemType::kindOfMount(const QString& type, const QString& source, const QString& device) {
    if (const auto kind = kindOfTypeName(type)) return *kind;
    const qsizetype dot = type.indexOf(u'.');
    const QString base = dot < 0 ? type : type.left(dot);
    if (base != u"fuse" && base != u"fuseblk") return FileSystemKind::posix;
    // "fuse.exfat", "fuseblk.ntfs-3g": the driver says it.
    if (dot >= 0) return kindOfTypeName(type.mid(dot + 1)).value_or(FileSystemKind::posix);
    if (base == u"fuseblk") {
        if (const auto kind = kindFromUdev(device)) return *kind;
    }
    if (const auto kind = kindFromSignature(source)) return *kind;
    // A block device through FUSE with nothing to tell is ntfs-3g or exfat-fuse: both hold
    // Windows names.
    return base == u"fuseblk" ? FileSystemKind::ntfs : FileSystemKind::posix;
}

// Works on the given text and matches by id alone, with no fallback to the device; an absent id
// gives none, not posix.
std::optional<FileSystemKind> FileSystemType::kindInMountInfo(const QByteArray& mountInfo, int mountId) {
    for (const MountEntry& mount : VolumeMonitor::parseMountInfo(mountInfo))
        if (mount.mountId == mountId) return kindOfMount(mount.fsType, mount.source, mount.deviceNumber);
    return std::nullopt;
}

FileSystemKind FileSystemType::of(const QString& path) { return kindOf(mountOf(path)); }

FileSystemKind FileSystemType::ofOpenFolder(int fd) {
    struct statx info {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so the answer holds even
    // if the folder was renamed since it was opened.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | kMountId, &info) != 0) return FileSystemKind::posix;
    return kindOf(mountOfStatx(info));
}

// The type as the table has it, driver suffix included: FileSystem::renamesRemake compares it
// whole with "fuse.fusefat".
QString FileSystemType::driverOf(const QString& path) {
    const std::optional<MountEntry> mount = mountOf(path);
    return mount ? mount->fsType : QString();
}

QString FileSystemType::mountPointOf(const QString& path) {
    const std::optional<MountEntry> mount = mountOf(path);
    return mount ? mount->mountPoint : QString();
}

QByteArray FileSystemType::identityOf(const QString& path) {
    struct statx info {};
    // Unlike mountOf, this neither climbs nor follows a final link: a missing path has no
    // identity.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | kMountId, &info) != 0)
        return {};
    const std::optional<MountEntry> mount = mountOfStatx(info);
    if (!mount) return {};
    if (const QByteArray sector = firstSector(mount->source); !sector.isEmpty()) {
        if (const QByteArray serial = serialFromSector(sector); !serial.isEmpty()) return serial;
    }
    // A block device's record: by the device the source names (a partition, a loop device).
    struct stat source {};
    // The mount's own device number can be an anonymous one that udev has no record of, as on
    // btrfs, so the source's number is preferred.
    if (mount->source.startsWith(u'/') && ::stat(QFile::encodeName(mount->source).constData(), &source) == 0 &&
        S_ISBLK(source.st_mode))
        return uuidFromUdev(QStringLiteral("%1:%2").arg(major(source.st_rdev)).arg(minor(source.st_rdev)));
    return uuidFromUdev(mount->deviceNumber);
}

QString FileSystemType::displayName(FileSystemKind kind) {
    switch (kind) {
    case FileSystemKind::fat: return QStringLiteral("FAT");
    case FileSystemKind::exfat: return QStringLiteral("exFAT");
    case FileSystemKind::ntfs: return QStringLiteral("NTFS");
    case FileSystemKind::posix: break;
    }
    // Reached for posix, which has no single format name to show.
    return {};
}

}  // namespace kestrune
