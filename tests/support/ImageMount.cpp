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
    const Tools tools = format == Format::fat32   ? Tools{"mkfs.vfat", {"-F", "32", image}, "fusefat"}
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

    QString source = image;
    QStringList options;
    if (format == Format::exfat) {
        // exfat-fuse run by root mounts only block devices.
        QProcess losetup;
        const QString program = tool("losetup");
        if (program.isEmpty()) {
            m_reason = QStringLiteral("losetup is not installed");
            return;
        }
        losetup.start(program, {"--find", "--show", image});
        if (!losetup.waitForFinished(kDefaultWaitMs) || losetup.exitCode() != 0) {
            m_reason = QStringLiteral("no loop device for the exFAT image: ") +
                       QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed();
            return;
        }
        m_loopDevice = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        source = m_loopDevice;
    } else if (format == Format::fat32) {
        options = {"-o", "rw+"};  // fusefat mounts read-only unless asked
    } else {
        options = {"-o", "windows_names"};  // as the desktop mounts NTFS disks
    }
    const dev_t below = deviceOf(mount);
    m_guard.emplace(mount, m_loopDevice);
    if (!run(mounter, QStringList{source, mount} + options)) return;
    m_mounted = waitFor([&] { return deviceOf(mount) != below; });
    if (!m_mounted) m_reason = QStringLiteral("%1 did not mount the image").arg(tools.mounter);
}

ImageMount::~ImageMount() {
    const QString mount = m_dir.path() + "/mount";
    if (m_mounted) {
        // The driver ends once its mount is gone; a lazy unmount never waits on a busy file.
        const dev_t mounted = deviceOf(mount);
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
        waitFor([&] { return deviceOf(mount) != mounted; });
    }
    if (!m_loopDevice.isEmpty()) QProcess::execute(tool("losetup"), {"--detach", m_loopDevice});
}

}  // namespace kestrune::test
