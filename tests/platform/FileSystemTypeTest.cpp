#include "platform/FileSystemType.h"

#include "support/ImageMount.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

using K = FileSystemKind;

}  // namespace

// Lines as the kernel writes them for the mounts the desktop and the FUSE drivers make.
TEST(FileSystemType, ReadsTheKindOfEachMountFromItsLine) {
    const QByteArray table =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
        "101 22 8:17 / /media/anna/EOS_DIGITAL rw,nosuid,nodev,relatime shared:60 - vfat /dev/sdb1 "
        "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,"
        "flush,errors=remount-ro\n"
        "102 22 8:33 / /media/anna/SSD\\040T7 rw,nosuid,nodev,relatime shared:61 - exfat /dev/sdc1 "
        "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,iocharset=utf8,errors=remount-ro\n"
        "103 22 8:49 / /media/anna/Archive rw,nosuid,nodev,relatime shared:62 - ntfs3 /dev/sdd1 "
        "rw,uid=1000,gid=1000,windows_names,iocharset=utf8\n"
        "104 22 0:61 / /mnt/card rw,nosuid,nodev,relatime shared:63 - fuse.fusefat fusefat rw,user_id=0,group_id=0\n"
        "105 22 0:62 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:64 - fuse.gvfsd-fuse gvfsd-fuse "
        "rw,user_id=1000,group_id=1000\n"
        "106 22 0:63 / /home/anna/server rw,nosuid,nodev,relatime shared:65 - fuse.sshfs anna@nas:/video "
        "rw,user_id=1000,group_id=1000\n"
        "109 22 0:66 / /tmp rw,nosuid,nodev shared:68 - tmpfs tmpfs rw,size=8G\n"
        "110 22 0:67 / /media/anna/Stick rw,nosuid,nodev,relatime shared:69 - msdos /dev/sdg1 rw\n";
    const struct {
        int id;
        K kind;
    } cases[] = {
        {22, K::posix}, {101, K::fat}, {102, K::exfat}, {103, K::ntfs},
        {104, K::fat},  {105, K::posix}, {106, K::posix}, {109, K::posix}, {110, K::fat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto kind = FileSystemType::kindInMountInfo(table, c.id);
        ASSERT_TRUE(kind);
        EXPECT_EQ(*kind, c.kind);
    }
    EXPECT_FALSE(FileSystemType::kindInMountInfo(table, 999));
    EXPECT_FALSE(FileSystemType::kindInMountInfo("garbage line\n\n- - -\n", 1));
}

// ntfs-3g and exfat-fuse over a block device say only "fuseblk": the device itself tells, and
// where it cannot be read, both hold Windows names.
TEST(FileSystemType, AFuseBlockDeviceWithoutADriverNameHoldsWindowsNames) {
    EXPECT_EQ(FileSystemType::kindOfMount("fuseblk", "/dev/no-such-disk", "259:99"), K::ntfs);
    EXPECT_EQ(FileSystemType::kindOfMount("fuse", "/dev/no-such-disk", "0:99"), K::posix);
    EXPECT_EQ(FileSystemType::kindOfMount("fuse", "some-daemon", "0:99"), K::posix);
}

// Each real image, mounted as the desktop's drivers mount it, down to folders still to be made.
TEST(FileSystemType, KnowsTheDiskOfEachMountedImageAndOfFoldersNotYetMade) {
    QTemporaryDir local;
    EXPECT_EQ(FileSystemType::of(local.path()), K::posix);
    EXPECT_EQ(FileSystemType::of(local.path() + "/New Project/02_Footage"), K::posix);
    EXPECT_EQ(FileSystemType::of("relative/path"), K::posix);
    const auto kindOf = [](ImageMount::Format format) {
        switch (format) {
        case ImageMount::Format::fat32: return K::fat;
        case ImageMount::Format::exfat: return K::exfat;
        case ImageMount::Format::ntfs: return K::ntfs;
        }
        return K::posix;
    };
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        EXPECT_EQ(FileSystemType::of(disk), kindOf(format));
        QDir().mkpath(disk + "/Shoot");
        EXPECT_EQ(FileSystemType::of(disk + "/Shoot"), kindOf(format));
        EXPECT_EQ(FileSystemType::of(disk + "/New Project/02_Footage/Day 1"), kindOf(format));
    });
}

// A disk's identity is its file system's own: the same whenever and however it is mounted again
// (another device number included), another for another disk of the same kind, as udev writes it.
TEST(FileSystemType, ADiskIsKnownByItsOwnIdentityWhereverItIsMounted) {
    ImageMount::forEach([&](ImageMount::Format format, const QString& disk) {
        ImageMount other(format);
        ASSERT_FALSE(other.path().isEmpty()) << other.unavailable().toStdString();
        QDir().mkpath(disk + "/Shoot");
        const QByteArray identity = FileSystemType::identityOf(disk + "/Shoot");
        const QRegularExpression udevForm(format == ImageMount::Format::ntfs ? "^[0-9A-F]{16}$" : "^[0-9A-F]{4}-[0-9A-F]{4}$");
        EXPECT_TRUE(udevForm.match(QString::fromLatin1(identity)).hasMatch()) << identity.toStdString();
        // mkfs.ntfs draws its serial from the clock's second: two made at once share it.
        if (format != ImageMount::Format::ntfs) EXPECT_NE(FileSystemType::identityOf(other.path()), identity);
        const QByteArray otherIdentity = FileSystemType::identityOf(other.path());
        ASSERT_TRUE(other.remount(true)) << other.unavailable().toStdString();
        EXPECT_EQ(FileSystemType::identityOf(other.path()), otherIdentity);
    });
    QTemporaryDir memory("/dev/shm/kestrune-identity-XXXXXX");
    if (memory.isValid()) EXPECT_TRUE(FileSystemType::identityOf(memory.path()).isEmpty()) << "a memory disk has none";
}
