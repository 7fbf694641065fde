#include "support/ImageMount.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/mount.h>

namespace kestrune::test {

namespace {

constexpr qint64 kImageBytes = 8 << 20;  // small enough for a fast suite, big enough for FAT32 and NTFS
const QStringList kSystemFolders = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};

QString tool(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, kSystemFolders) : found;
}

}  // namespace

QString ImageMount::name(Format format) {
    switch (format) {
    case Format::fat32: return QStringLiteral("FAT32");
    case Format::exfat: return QStringLiteral("exFAT");
    case Format::ntfs: return QStringLiteral("NTFS");
    }
    return {};
}

namespace {

constexpr ImageMount::Format kFormats[] = {ImageMount::Format::fat32, ImageMount::Format::exfat, ImageMount::Format::ntfs};

void tellSkipped(ImageMount::Format format, const QString& reason) {
    std::cout << "[ SKIPPED  ] " << ImageMount::name(format).toStdString() << ": " << reason.toStdString() << std::endl;
}

// Whether a process holds the file open (a disk's driver its image).
bool heldOpen(const QString& file) {
    const QString wanted = QFileInfo(file).canonicalFilePath();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds("/proc/" + pid + "/fd");
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted) return true;
    }
    return false;
}

}  // namespace

void ImageMount::forEach(const std::function<void(Format format, const QString& path)>& test) {
    for (const Format format : kFormats) {
        SCOPED_TRACE(name(format).toStdString());
        const ImageMount disk(format);
        if (disk.path().isEmpty()) tellSkipped(format, disk.unavailable());
        else test(format, disk.path());
    }
}

std::list<ImageMount> ImageMount::mountAll(QStringList& paths) {
    std::list<ImageMount> disks;
    for (const Format format : kFormats) {
        const ImageMount& disk = disks.emplace_back(format);
        if (disk.path().isEmpty()) tellSkipped(format, disk.unavailable());
        else paths.append(disk.path());
    }
    return disks;
}

// Runs a tool to its end within the usual deadline; a failure becomes the reason.
bool ImageMount::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(kDefaultWaitMs)) {
        process.kill();
        process.waitForFinished();
        m_reason = QStringLiteral("%1 did not run to its end").arg(program);
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return true;
    m_reason = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

ImageMount::ImageMount(Format format) {
    const QString image = m_dir.path() + "/disk.img";
    const QString mount = m_dir.path() + "/mount";
    QDir().mkpath(mount);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_reason = QStringLiteral("no /dev/fuse on this machine");
        return;
    }
    struct Tools {
        QString mkfs;
        QStringList mkfsArguments;
        QString mounter;
    };
    // FAT32 with 4 KB clusters, as cameras and computers format cards (never below): a folder's
    // cluster then holds several names of 255, which fusefat fails to place across two clusters.
    const Tools tools = format == Format::fat32   ? Tools{"mkfs.vfat", {"-F", "32", "-s", "8", image}, "fusefat"}
                        : format == Format::exfat ? Tools{"mkfs.exfat", {image}, "mount.exfat-fuse"}
                                                  : Tools{"mkfs.ntfs", {"-F", "-Q", image}, "ntfs-3g"};
    const QString mkfs = tool(tools.mkfs), mounter = tool(tools.mounter);
    for (const auto& [found, wanted] : {std::pair{mkfs, tools.mkfs}, std::pair{mounter, tools.mounter}}) {
        if (found.isEmpty()) {
            m_reason = QStringLiteral("%1 is not installed").arg(wanted);
            return;
        }
    }
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kImageBytes)) {
        m_reason = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    if (!run(mkfs, tools.mkfsArguments)) return;

    m_source = image;
    if (format == Format::exfat) {
        // exfat-fuse run by root mounts only block devices.
        m_loopDevice = attachLoop();
        if (m_loopDevice.isEmpty()) return;
        m_source = m_loopDevice;
    } else if (format == Format::fat32) {
        // Read-only unless asked; its source named in the mount table, as a device's is.
        m_options = {"-o", "rw+,subtype=fusefat,fsname=" + image};
    } else {
        m_options = {"-o", "windows_names"};  // as the desktop mounts NTFS disks
    }
    m_mounter = mounter;
    m_guard.emplace(mount, m_loopDevice);
    m_mounted = this->mount();
}

QString ImageMount::attachLoop() {
    const QString program = tool("losetup");
    if (program.isEmpty()) {
        m_reason = QStringLiteral("losetup is not installed");
        return {};
    }
    QProcess losetup;
    losetup.start(program, {"--find", "--show", m_dir.path() + "/disk.img"});
    if (!losetup.waitForFinished(kDefaultWaitMs) || losetup.exitCode() != 0) {
        m_reason = QStringLiteral("no loop device for the image: ") +
                   QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed();
        return {};
    }
    return QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
}

bool ImageMount::mount() {
    const QString at = place();
    const dev_t below = deviceOf(at);
    if (!run(m_mounter, QStringList{m_source, at} + m_options)) return false;
    if (waitFor([&] { return deviceOf(at) != below; })) return true;
    m_reason = QStringLiteral("%1 did not mount the image").arg(QFileInfo(m_mounter).fileName());
    return false;
}

void ImageMount::unmount() {
    const QString at = place();
    // The driver ends once its mount is gone; a lazy unmount never waits on a busy file.
    const dev_t mounted = deviceOf(at);
    ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
    waitFor([&] { return deviceOf(at) != mounted; });
    // It writes what it still holds before it lets go of the image.
    waitFor([&] { return !heldOpen(m_source); });
}

bool ImageMount::remount(bool newDevice) {
    if (!m_mounted) return false;
    const QString at = place();
    const dev_t before = deviceOf(at);
    unmount();
    m_mounted = false;
    if (newDevice && !m_loopDevice.isEmpty()) {
        // On another loop device; the old one is let go of once the disk is back.
        const QString next = attachLoop();
        if (next.isEmpty()) return false;
        m_guard.reset();
        m_loopDevice = m_source = next;
        m_guard.emplace(at, m_loopDevice);
    }
    // A FUSE disk takes the first free number: disks of the kernel's own hold the old one (freed
    // only once the driver is gone) until the disk comes back under another.
    QStringList holders;
    for (int tries = 0; tries < 8; ++tries) {
        if (!(m_mounted = mount())) break;
        if (!newDevice || deviceOf(at) != before) break;
        unmount();
        m_mounted = false;
        const QString holder = m_dir.path() + "/holder" + QString::number(tries);
        QDir().mkpath(holder);
        if (::mount("tmpfs", QFile::encodeName(holder).constData(), "tmpfs", 0, nullptr) == 0) holders.append(holder);
    }
    for (const QString& holder : std::as_const(holders)) ::umount2(QFile::encodeName(holder).constData(), MNT_DETACH);
    if (m_mounted && newDevice && deviceOf(at) == before) m_reason = QStringLiteral("the disk came back under its old number");
    return m_mounted && (!newDevice || deviceOf(at) != before);
}

void ImageMount::unplug() {
    if (m_mounted) unmount();
    m_mounted = false;
    // Gone from there now: the place's guard must not unmount another disk mounted there later.
    m_placeGuard.reset();
}

bool ImageMount::plugIn(const QString& place) {
    if (m_mounted || m_mounter.isEmpty()) return m_mounted;
    // A guard of its own at another place; the first one keeps the loop device.
    if (!place.isEmpty()) m_placeGuard.emplace(place);
    m_place = place;
    return m_mounted = mount();
}

ImageMount::~ImageMount() {
    if (m_mounted) unmount();
    // The loop device is detached once, by its guard: the kernel gives a freed number to the next
    // test that asks, whose disk a second detach would take away.
    if (m_guard) m_guard.reset();
    else if (!m_loopDevice.isEmpty()) QProcess::execute(tool("losetup"), {"--detach", m_loopDevice});
}

}  // namespace kestrune::test
