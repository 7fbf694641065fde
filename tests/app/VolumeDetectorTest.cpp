#include "app/VolumeDetector.h"
#include "platform/Paths.h"
#include "platform/VolumeMonitor.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>

using namespace kestrune;
using kestrune::test::waitFor;
using kestrune::test::writeFile;

namespace {

// A fake kernel view: a mountinfo file, a sysfs tree with the disks' folders and the
// /sys/dev/block links to them, and /dev/disk/by-label.
class FakeSystem {
public:
    FakeSystem() { QDir().mkpath(sys() + "/dev/block"); }

    QString root() const { return m_dir.path(); }
    QString sys() const { return root() + "/sys"; }
    QString dev() const { return root() + "/dev"; }
    QString mountInfo() const { return root() + "/mountinfo"; }

    // A disk under `devicePath` (below sys/devices) with its first partition as `majorMinor`.
    void addPartition(const QString& devicePath, const QString& disk, const QString& majorMinor, bool removable,
                      const QString& cardType = {}) {
        const QString diskFolder = sys() + "/devices/" + devicePath + "/block/" + disk;
        writeFile(diskFolder + "/removable", removable ? "1\n" : "0\n");
        if (!cardType.isEmpty()) writeFile(diskFolder + "/device/type", cardType.toUtf8() + "\n");
        writeFile(diskFolder + "/" + disk + "1/partition", "1\n");
        QFile::link(diskFolder + "/" + disk + "1", sys() + "/dev/block/" + majorMinor);
        QDir().mkpath(sys() + "/class/block");
        QFile::link(diskFolder, sys() + "/class/block/" + disk);
    }

    // A device-mapper disk (an unlocked encrypted volume) on top of `slave`.
    void addMapper(const QString& name, const QString& majorMinor, const QString& slave) {
        const QString folder = sys() + "/devices/virtual/block/" + name;
        writeFile(folder + "/removable", "0\n");
        QDir().mkpath(folder + "/slaves/" + slave);
        QFile::link(folder, sys() + "/dev/block/" + majorMinor);
    }

    // A loop device, as sysfs shows it: under the virtual devices, removable 0, no USB path; with a
    // backing file while it is attached to one. `partition` adds "<name>p1" as `majorMinor`.
    void addLoop(const QString& name, const QString& majorMinor, const QString& backingFile, bool partition) {
        const QString folder = sys() + "/devices/virtual/block/" + name;
        writeFile(folder + "/removable", "0\n");
        writeFile(folder + "/loop/backing_file", backingFile.toUtf8() + "\n");
        if (partition) writeFile(folder + "/" + name + "p1/partition", "1\n");
        QFile::link(partition ? folder + "/" + name + "p1" : folder, sys() + "/dev/block/" + majorMinor);
    }

    void addLabel(const QString& escapedLabel, const QString& device) {
        QDir().mkpath(dev() + "/disk/by-label");
        QFile::link("../../" + device, dev() + "/disk/by-label/" + escapedLabel);
    }

    // Replaced in one step, so a look at the table never sees half of it.
    void setMounts(const QStringList& lines) {
        QSaveFile file(mountInfo());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join('\n').toUtf8() + "\n");
        ASSERT_TRUE(file.commit());
    }

    VolumeMonitorOptions options(int recheckMs = 0) const {
        VolumeMonitorOptions options;
        options.mountInfoPath = mountInfo();
        options.sysRoot = sys();
        options.devRoot = dev();
        options.recheckIntervalMs = recheckMs;
        return options;
    }

private:
    QTemporaryDir m_dir;
};

constexpr char kUsbPath[] = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
constexpr char kSataPath[] = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
constexpr char kCardReaderPath[] = "platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa";

// One mountinfo line; spaces in the mount point are escaped as the kernel writes them.
QString line(int id, const QString& majorMinor, const QString& mountPoint, const QString& type, const QString& source) {
    QString escaped = mountPoint;
    escaped.replace(' ', "\\040");
    return QString("%1 27 %2 / %3 rw,nosuid,relatime shared:%1 - %4 %5 rw").arg(id).arg(majorMinor, escaped, type, source);
}

QStringList names(const QList<ExternalVolume>& volumes) {
    QStringList out;
    for (const ExternalVolume& volume : volumes) out.append(volume.name);
    return out;
}

class VolumeDetectorTest : public ::testing::Test {
protected:
    QString media() const { return Paths::mountRoots().first(); }  // /media/$USER

    test::TempHome home;
    FakeSystem system;
};

}  // namespace

TEST(VolumeMonitorParse, DecodesEscapesAndOptionalFields) {
    const auto entries = VolumeMonitor::parseMountInfo(
        "36 27 8:17 / /media/me/My\\040Card rw,nosuid shared:5 master:1 - exfat /dev/sdb1 rw\n"
        "bad line\n"
        "37 27 0:55 /sub /mnt/share rw - cifs //server/share rw\n");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].mountId, 36);
    EXPECT_EQ(entries[0].deviceNumber, "8:17");
    EXPECT_EQ(entries[0].mountPoint, "/media/me/My Card");
    EXPECT_EQ(entries[0].fsType, "exfat");
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
    EXPECT_EQ(entries[1].root, "/sub");
    EXPECT_EQ(entries[1].source, "//server/share");
}

TEST_F(VolumeDetectorTest, ListsCardLikeVolumesOnlyInMountTableOrder) {
    system.addPartition(kSataPath, "sda", "8:1", false);                  // internal system disk
    system.addPartition(kUsbPath, "sdb", "8:17", false);                  // USB SSD reporting removable 0
    system.addPartition(kCardReaderPath, "mmcblk0", "179:1", false, "SD"); // SD card in a built-in reader
    system.addPartition("pci0000:00/0000:00:1d.0/ata3/host2/target2:0:0/2:0:0:0", "sdc", "8:33", true);
    system.addPartition("pci0000:00/0000:00:1c.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0", "sdd", "8:49", false);
    system.addMapper("dm-0", "254:0", "sdd");  // encrypted USB stick
    system.addPartition(kSataPath, "sde", "8:65", false);
    system.addLabel("SSD\\x20T7", "sdb1");

    const QTemporaryDir realFolder;  // gives real sizes through statvfs
    system.setMounts({
        line(20, "8:1", "/", "ext4", "/dev/sda1"),
        line(21, "0:22", "/run", "tmpfs", "tmpfs"),
        line(22, "8:17", media() + "/SSD T7", "exfat", "/dev/sdb1"),
        line(23, "8:65", "/mnt/data", "ext4", "/dev/sde1"),
        line(24, "179:1", media() + "/EOS_DIGITAL", "vfat", "/dev/mmcblk0p1"),
        line(25, "8:33", realFolder.path(), "vfat", "/dev/sdc1"),
        line(26, "254:0", "/run/media/elsewhere/Secret", "ext4", "/dev/mapper/luks-1"),
        line(27, "0:60", media() + "/Share", "cifs", "//nas/footage"),
        line(28, "0:61", "/srv/nfs", "nfs4", "nas:/export"),
        line(29, "0:62", media() + "/ramdisk", "tmpfs", "tmpfs"),
        line(30, "0:59", media() + "/Recovery", "cifs", "//nas/rec"),
        line(31, "0:63", media() + "/My Time Machine Disk", "cifs", "//nas/tm"),
        line(32, "0:64", media() + "/PREBOOT", "cifs", "//nas/pb"),
        line(33, "0:65", media() + "/Recovery Card", "cifs", "//nas/rc"),
    });

    VolumeDetector detector(system.options());
    EXPECT_TRUE(detector.externalVolumes().isEmpty()) << "nothing is listed before monitoring starts";
    detector.startMonitoring();

    const auto volumes = detector.externalVolumes();
    EXPECT_EQ(names(volumes), (QStringList{"SSD T7", "EOS_DIGITAL", QFileInfo(realFolder.path()).fileName(), "Secret",
                                           "Share", "Recovery Card"}));
    ASSERT_EQ(volumes.size(), 6);
    EXPECT_EQ(volumes[0].url, media() + "/SSD T7");
    EXPECT_TRUE(volumes[0].isEjectable);
    EXPECT_EQ(volumes[0].totalSize, 0) << "a mount point that cannot be asked reports no sizes";
    EXPECT_TRUE(volumes[1].isEjectable);
    EXPECT_GT(volumes[2].totalSize, 0);
    EXPECT_GT(volumes[2].freeSpace, 0);
    EXPECT_FALSE(volumes[4].isEjectable) << "a network share is listed as not internal, under the mount roots";
    EXPECT_EQ(volumes[4].totalSize, 0);
}

// Many desktops mount exFAT cards through FUSE, and shares come over the network: their sizes are
// read away from the main thread, and one that never answers (a lost share) holds up nothing.
TEST_F(VolumeDetectorTest, FuseAndNetworkSizesArriveWithoutHoldingTheMainThread) {
    system.setMounts({
        line(40, "0:70", media() + "/EOS_DIGITAL", "fuseblk", "/dev/sdb1"),
        line(41, "0:71", media() + "/NAS", "cifs", "//nas/footage"),
    });
    struct Asks {
        std::mutex mutex;
        QStringList asked;
        std::promise<void> lostShare;
    };
    auto asks = std::make_shared<Asks>();
    std::shared_future<void> lostShareAnswers = asks->lostShare.get_future().share();
    VolumeMonitorOptions options = system.options();
    options.sizeBoundMs = 300;
    options.sizeReader = [asks, lostShareAnswers, media = media()](const QString& mountPoint) -> std::optional<VolumeSizes> {
        {
            const std::lock_guard lock(asks->mutex);
            asks->asked.append(mountPoint);
        }
        if (mountPoint == media + "/NAS") {
            lostShareAnswers.wait();
            return VolumeSizes{2'000'000'000'000, 500'000'000'000};
        }
        return VolumeSizes{64'000'000'000, 12'000'000'000};
    };
    const auto askedFor = [asks](const QString& mountPoint) {
        const std::lock_guard lock(asks->mutex);
        return asks->asked.count(mountPoint);
    };

    VolumeDetector detector(options);
    detector.startMonitoring();  // returns although the share never answers
    ASSERT_EQ(names(detector.externalVolumes()), (QStringList{"EOS_DIGITAL", "NAS"}));
    ASSERT_TRUE(waitFor([&] { return detector.externalVolumes()[0].totalSize > 0; }));
    EXPECT_EQ(detector.externalVolumes()[0].totalSize, 64'000'000'000);
    EXPECT_EQ(detector.externalVolumes()[0].freeSpace, 12'000'000'000);
    EXPECT_EQ(detector.externalVolumes()[1].totalSize, 0) << "the share has not answered";

    // Listed again: the card keeps the sizes it had while they are read anew; the share that still
    // has not answered is not asked a second time.
    detector.refreshVolumes();
    EXPECT_EQ(detector.externalVolumes()[0].totalSize, 64'000'000'000);
    QTest::qWait(400);  // past the bound
    detector.refreshVolumes();
    EXPECT_TRUE(waitFor([&] { return askedFor(media() + "/EOS_DIGITAL") >= 2; }));  // asked on a worker
    EXPECT_EQ(askedFor(media() + "/NAS"), 1);
    EXPECT_EQ(detector.externalVolumes()[1].totalSize, 0);

    // A late answer is still taken.
    asks->lostShare.set_value();
    ASSERT_TRUE(waitFor([&] { return detector.externalVolumes()[1].totalSize > 0; }));
    EXPECT_EQ(detector.externalVolumes()[1].freeSpace, 500'000'000'000);
}

// The desktop's disk-image mounter attaches an image file to a loop device and mounts it under the
// media folder: a card image is offloaded like the card. Other loop devices (snap packages, a
// loop device left without its file) are the system's own.
TEST_F(VolumeDetectorTest, ACardImageMountedUnderTheMediaFolderIsListed) {
    system.addPartition(kSataPath, "sda", "8:1", false);
    system.addLoop("loop0", "259:0", "/home/me/Cards/A7S III.img", true);
    system.addLoop("loop1", "7:1", "/var/lib/snapd/snaps/core22_1122.snap", false);
    system.addLoop("loop2", "7:2", "/home/me/Cards/GoPro.img", false);
    system.addLoop("loop3", "7:3", "", false);
    system.addLabel("A7S_CARD", "loop0p1");
    system.setMounts({
        line(20, "8:1", "/", "ext4", "/dev/sda1"),
        line(50, "259:0", media() + "/A7S_CARD", "exfat", "/dev/loop0p1"),
        line(51, "7:1", "/snap/core22/1122", "squashfs", "/dev/loop1"),
        line(52, "7:2", Paths::mountRoots()[1] + "/GOPRO", "vfat", "/dev/loop2"),
        line(53, "7:3", media() + "/Detached", "ext4", "/dev/loop3"),
        line(54, "7:2", "/srv/images/GoPro", "vfat", "/dev/loop2"),
    });
    VolumeDetector detector(system.options());
    detector.startMonitoring();
    EXPECT_EQ(names(detector.externalVolumes()), (QStringList{"A7S_CARD", "GOPRO"}));
}

TEST_F(VolumeDetectorTest, EveryRefreshMakesNewIdsAndAnnouncesTheList) {
    system.addPartition(kUsbPath, "sdb", "8:17", true);
    system.setMounts({line(22, "8:17", media() + "/CARD", "exfat", "/dev/sdb1")});
    VolumeDetector detector(system.options());
    int announcements = 0;
    QObject::connect(&detector, &VolumeDetector::externalVolumesChanged, [&] { ++announcements; });

    detector.refreshVolumes();
    const auto first = detector.externalVolumes();
    detector.refreshVolumes();
    const auto second = detector.externalVolumes();
    EXPECT_EQ(announcements, 2);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].url, second[0].url);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first, second);

    system.setMounts({});
    detector.refreshVolumes();
    const auto emptyOnce = detector.externalVolumes();
    detector.refreshVolumes();
    EXPECT_EQ(emptyOnce, detector.externalVolumes()) << "two empty lists are equal";
}

TEST_F(VolumeDetectorTest, AnnouncesEachNewCardOnceAndNothingOnUnmount) {
    system.addPartition(kUsbPath, "sdb", "8:17", true);
    system.addPartition(kCardReaderPath, "mmcblk0", "179:1", false, "SD");
    system.addPartition(kSataPath, "sda", "8:1", false);
    const QString root = line(20, "8:1", "/", "ext4", "/dev/sda1");
    const QString cardA = line(40, "8:17", media() + "/A", "exfat", "/dev/sdb1");
    const QString cardB = line(41, "179:1", media() + "/B", "vfat", "/dev/mmcblk0p1");
    const QString preboot = line(42, "8:17", media() + "/Preboot", "exfat", "/dev/sdb1");
    system.setMounts({root});

    VolumeDetector detector(system.options(/*recheckMs=*/20));
    QStringList announced;
    QObject::connect(&detector, &VolumeDetector::newVolumeDidMount,
                     [&](const ExternalVolume& volume) { announced.append(volume.name); });
    // Starting again and again while nothing changes announces nothing.
    for (int i = 0; i < 3; ++i) detector.startMonitoring();

    system.setMounts({root, cardA});
    ASSERT_TRUE(waitFor([&] { return detector.externalVolumes().size() == 1; }));
    EXPECT_EQ(announced, QStringList{"A"});

    system.setMounts({root, cardA, cardB, preboot});
    ASSERT_TRUE(waitFor([&] { return detector.externalVolumes().size() == 2; }));
    EXPECT_EQ(announced, (QStringList{"A", "B"})) << "only the new card, and never the filtered Preboot";

    system.setMounts({root, cardB});
    ASSERT_TRUE(waitFor([&] { return detector.externalVolumes().size() == 1; }));
    EXPECT_EQ(names(detector.externalVolumes()), QStringList{"B"});
    EXPECT_EQ(announced.size(), 2);

    // A card mounted again at the same place is a new mount.
    system.setMounts({root, cardB, line(43, "8:17", media() + "/A", "exfat", "/dev/sdb1")});
    ASSERT_TRUE(waitFor([&] { return announced.size() == 3; }));
    EXPECT_EQ(announced.last(), "A");

    detector.stopMonitoring();
    system.setMounts({root});
    QTest::qWait(100);
    EXPECT_EQ(detector.externalVolumes().size(), 2) << "a stopped detector no longer follows the table";
}

// The kernel gives a freed mount id to the next mount: a card swapped for another at its place
// between two looks of the monitor keeps the id, and is still told as one gone and one mounted.
TEST_F(VolumeDetectorTest, ACardSwappedUnderTheSameMountIdIsOneGoneAndOneMounted) {
    system.addPartition(kUsbPath, "sdb", "8:17", true);
    system.addPartition(kUsbPath, "sdc", "8:33", true);
    const QString root = line(20, "8:1", "/", "ext4", "/dev/sda1");
    system.setMounts({root, line(40, "8:17", media() + "/CARD", "vfat", "/dev/sdb1")});
    VolumeMonitor monitor(system.options(/*recheckMs=*/20));
    QList<std::pair<QStringList, QStringList>> changes;
    QObject::connect(&monitor, &VolumeMonitor::mountTableChanged,
                     [&](const QStringList& mounted, const QStringList& unmounted) { changes.append({mounted, unmounted}); });
    monitor.start();
    system.setMounts({root, line(40, "8:33", media() + "/CARD", "vfat", "/dev/sdc1")});
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes.first().first, QStringList{media() + "/CARD"});
    EXPECT_EQ(changes.first().second, QStringList{media() + "/CARD"});
}

TEST_F(VolumeDetectorTest, RestartAnnouncesCardsMountedSinceTheLastLook) {
    system.addPartition(kUsbPath, "sdb", "8:17", true);
    system.addPartition(kCardReaderPath, "mmcblk0", "179:1", false, "SD");
    const QString cardA = line(40, "8:17", media() + "/A", "exfat", "/dev/sdb1");
    const QString cardB = line(41, "179:1", media() + "/B", "vfat", "/dev/mmcblk0p1");
    system.setMounts({cardA});

    // No recheck timer: the monitor never notices a change on its own, as when a view restarts
    // monitoring before the change notification arrives.
    VolumeDetector detector(system.options(/*recheckMs=*/0));
    QStringList announced;
    QObject::connect(&detector, &VolumeDetector::newVolumeDidMount,
                     [&](const ExternalVolume& volume) { announced.append(volume.name); });
    detector.startMonitoring();
    EXPECT_TRUE(announced.isEmpty()) << "what is mounted at the first look is not news";

    detector.stopMonitoring();
    system.setMounts({cardA, cardB});
    detector.startMonitoring();
    EXPECT_EQ(announced, QStringList{"B"}) << "a card mounted between stop and start";

    system.setMounts({cardB});
    detector.startMonitoring();
    system.setMounts({cardB, cardA});
    detector.startMonitoring();  // mounted while monitoring, just before the restart
    detector.startMonitoring();
    EXPECT_EQ(announced, (QStringList{"B", "A"}));
}
