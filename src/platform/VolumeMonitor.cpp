#include "platform/VolumeMonitor.h"

#include "platform/VolumeSizeReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
QString decodeOctalEscapes(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// udev writes unsafe characters of labels in /dev/disk/by-label as \xNN.
QString decodeHexEscapes(const QString& name) {
    QByteArray in = name.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

QByteArray readWhole(int fd) {
    QByteArray all;
    char buffer[16384];
    if (::lseek(fd, 0, SEEK_SET) < 0) return all;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buffer, int(n));
    }
    return all;
}

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed();
}

bool isNetworkOrFuse(const QString& fsType) {
    static const QSet<QString> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs", "davfs", "ncpfs"};
    // Desktop portals and container helpers are FUSE too, but no user would call them a volume.
    static const QSet<QString> helpers{"fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.snapfuse",
                                       "fuse.xdg-document-portal", "fusectl"};
    if (network.contains(fsType)) return true;
    return (fsType == "fuseblk" || fsType.startsWith("fuse.")) && !helpers.contains(fsType);
}

// What sysfs says about the disk behind a block device.
struct DiskFacts {
    bool found = false;
    bool removable = false;
    bool ejectable = false;
    bool diskImage = false;  // a loop device over a file: a card image the desktop mounted
    QString deviceName;  // "sdb1", "dm-0"
};

void collectDiskFacts(const QString& sysRoot, const QString& blockDir, int depth, DiskFacts& facts) {
    const QFileInfo info(blockDir);
    if (!info.exists() || depth > 8) return;
    const QString real = info.canonicalFilePath();
    // A partition's own folder lies inside its disk's folder.
    const QString disk = QFileInfo::exists(real + "/partition") ? QFileInfo(real).path() : real;
    facts.found = true;
    if (readSmallFile(disk + "/removable") == "1") facts.removable = true;
    // USB disks (SSDs, card readers) usually report removable 0; SD cards in a built-in reader too.
    if (disk.contains("/usb")) facts.ejectable = true;
    if (readSmallFile(disk + "/device/type") == "SD") facts.ejectable = true;
    // A loop device reports removable 0 and has no USB path; one over a file is an image, not a
    // disk of this machine (where it is mounted says whether a user would call it a volume).
    if (!readSmallFile(disk + "/loop/backing_file").isEmpty()) facts.diskImage = true;
    const QDir slaves(disk + "/slaves");
    for (const QString& slave : slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
        collectDiskFacts(sysRoot, sysRoot + "/class/block/" + slave, depth + 1, facts);
}

}  // namespace

VolumeMonitor::VolumeMonitor(VolumeMonitorOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

VolumeMonitor::~VolumeMonitor() { stop(); }

QList<MountEntry> VolumeMonitor::parseMountInfo(const QByteArray& table) {
    QList<MountEntry> entries;
    for (const QByteArray& line : table.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (separator < 6 || separator + 2 >= fields.size()) continue;
        bool ok = false;
        MountEntry entry;
        entry.mountId = fields[0].toInt(&ok);
        if (!ok) continue;
        entry.deviceNumber = QString::fromLatin1(fields[2]);
        entry.root = decodeOctalEscapes(fields[3]);
        entry.mountPoint = decodeOctalEscapes(fields[4]);
        entry.fsType = decodeOctalEscapes(fields[separator + 1]);
        entry.source = decodeOctalEscapes(fields[separator + 2]);
        entries.append(entry);
    }
    return entries;
}

QList<MountEntry> VolumeMonitor::readEntries() const {
    const int fd = ::open(QFile::encodeName(m_options.mountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const QByteArray table = readWhole(fd);
    ::close(fd);
    return parseMountInfo(table);
}

QList<MountEntry> VolumeMonitor::volumeEntries(const QList<MountEntry>& entries) const {
    QList<MountEntry> volumes;
    for (const MountEntry& entry : entries) {
        if (!entry.source.startsWith("/dev/") && !isNetworkOrFuse(entry.fsType)) continue;
        // A later mount on the same folder hides the earlier one.
        volumes.removeIf([&](const MountEntry& e) { return e.mountPoint == entry.mountPoint; });
        volumes.append(entry);
    }
    return volumes;
}

MountedVolume VolumeMonitor::describe(const MountEntry& entry) const {
    MountedVolume volume;
    volume.mountPoint = entry.mountPoint;
    volume.source = entry.source;
    volume.fsType = entry.fsType;

    const bool blockDevice = entry.source.startsWith("/dev/");
    if (blockDevice) {
        DiskFacts facts;
        collectDiskFacts(m_options.sysRoot, m_options.sysRoot + "/dev/block/" + entry.deviceNumber, 0, facts);
        if (facts.found) {
            facts.deviceName = QFileInfo(QFileInfo(m_options.sysRoot + "/dev/block/" + entry.deviceNumber)
                                             .canonicalFilePath()).fileName();
            volume.isRemovable = facts.removable;
            volume.isEjectable = facts.ejectable || facts.removable;
            volume.isInternal = !(facts.removable || facts.ejectable || facts.diskImage);
            const QDir labels(m_options.devRoot + "/disk/by-label");
            for (const QFileInfo& link : labels.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
                if (QFileInfo(link.symLinkTarget()).fileName() == facts.deviceName) {
                    volume.label = decodeHexEscapes(link.fileName());
                    break;
                }
            }
        }
    }
    // Only file systems the kernel serves from a local disk are asked here: statvfs on a lost
    // network share or a FUSE file system whose helper died can hang (VolumeSizeReader asks those).
    if (blockDevice && !isNetworkOrFuse(entry.fsType)) {
        if (const std::optional<VolumeSizes> sizes = VolumeSizeReader::statvfsSizes(entry.mountPoint)) {
            volume.totalSize = sizes->total;
            volume.freeSpace = sizes->free;
        }
    }
    return volume;
}

QList<MountedVolume> VolumeMonitor::mountedVolumes() const {
    QList<MountedVolume> volumes;
    for (const MountEntry& entry : volumeEntries(readEntries())) volumes.append(describe(entry));
    return volumes;
}

void VolumeMonitor::start() {
    if (m_started) return;
    m_started = true;
    m_known.clear();
    for (const MountEntry& entry : volumeEntries(readEntries())) m_known.insert(entry.mountId, entry);

    m_fd = ::open(QFile::encodeName(m_options.mountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) {
        readWhole(m_fd);  // the kernel signals changes made after the last full read
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { checkNow(); });
    }
    if (m_options.recheckIntervalMs > 0) {
        m_recheckTimer = new QTimer(this);
        m_recheckTimer->setInterval(m_options.recheckIntervalMs);
        connect(m_recheckTimer, &QTimer::timeout, this, &VolumeMonitor::checkNow);
        m_recheckTimer->start();
    }
}

void VolumeMonitor::stop() {
    if (!m_started) return;
    m_started = false;
    delete m_notifier;
    m_notifier = nullptr;
    delete m_recheckTimer;
    m_recheckTimer = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void VolumeMonitor::checkNow() {
    if (m_fd >= 0) readWhole(m_fd);  // re-arms the notification
    QHash<int, MountEntry> current;
    for (const MountEntry& entry : volumeEntries(readEntries())) current.insert(entry.mountId, entry);
    // The kernel gives a freed mount id to the next mount: a disk swapped for another between two
    // looks keeps the id, and is told by its device and source.
    const auto same = [](const MountEntry& a, const MountEntry& b) {
        return a.mountPoint == b.mountPoint && a.deviceNumber == b.deviceNumber && a.source == b.source;
    };
    QStringList mounted;
    QStringList unmounted;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const auto known = m_known.constFind(it.key());
        if (known == m_known.cend() || !same(*known, *it)) mounted.append(it->mountPoint);
    }
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        const auto now = current.constFind(it.key());
        if (now == current.cend() || !same(*now, *it)) unmounted.append(it->mountPoint);
    }
    m_known = current;
    if (!mounted.isEmpty() || !unmounted.isEmpty()) emit mountTableChanged(mounted, unmounted);
}

}  // namespace kestrune
