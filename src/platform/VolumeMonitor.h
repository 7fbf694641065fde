#pragma once

#include "platform/VolumeSizeReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSocketNotifier;
class QTimer;

namespace kestrune {

// One line of a mountinfo table, escapes decoded.
struct MountEntry {
    int mountId = 0;
    QString deviceNumber;  // "major:minor"
    QString root;          // the folder of the file system mounted here ("/" for a whole one)
    QString mountPoint;
    QString fsType;
    QString source;        // "/dev/sdb1", "server:/share", "tmpfs"
};

// A mounted file system a user would call a volume, with what the system tells about it. A flag
// or size the system does not report is left empty.
struct MountedVolume {
    QString mountPoint;
    QString source;
    QString fsType;
    std::optional<QString> label;
    std::optional<bool> isRemovable;
    std::optional<bool> isEjectable;
    std::optional<bool> isInternal;
    std::optional<qint64> totalSize;
    std::optional<qint64> freeSpace;
};

// Where the monitor reads; tests point it at a fake mount table and sysfs tree.
struct VolumeMonitorOptions {
    static constexpr int kRecheckIntervalMs = 5000;

    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    // Some kernels and sandboxes never signal a changed mount table, so it is also compared on a
    // slow timer; 0 turns that off.
    int recheckIntervalMs = kRecheckIntervalMs;
    // How FUSE and network file systems are asked for their sizes (empty: statvfs), and how long
    // an ask may go unanswered.
    VolumeSizeReader::Reader sizeReader;
    int sizeBoundMs = VolumeSizeReader::kBoundMs;
};

// Mounted volumes and their changes. The mount table is watched with poll (the kernel raises
// POLLPRI on /proc/self/mountinfo when it changes) through a socket notifier on the thread that
// calls start(), normally the main thread. Removable and ejectable come from sysfs: the disk's
// "removable" flag, a USB or SD-card path for disks that report removable 0, and the disks under a
// device-mapper device. A loop device over a file (a card image) is not internal.
class VolumeMonitor : public QObject {
    Q_OBJECT
public:
    explicit VolumeMonitor(VolumeMonitorOptions options = {}, QObject* parent = nullptr);
    ~VolumeMonitor() override;

    static QList<MountEntry> parseMountInfo(const QByteArray& table);

    // The volumes of the current mount table, in its order: mounts of block devices and of
    // network or FUSE file systems; kernel and memory file systems are left out. Only local disks
    // come with their sizes; the others are for a VolumeSizeReader to ask.
    QList<MountedVolume> mountedVolumes() const;

    void start();
    void stop();
    bool isStarted() const { return m_started; }
    // Compares the mount table with the last one now (what a change notification does).
    void checkNow();

signals:
    // The volumes that appeared and went away since the last look, by mount point.
    void mountTableChanged(const QStringList& mounted, const QStringList& unmounted);

private:
    QList<MountEntry> readEntries() const;
    QList<MountEntry> volumeEntries(const QList<MountEntry>& entries) const;
    MountedVolume describe(const MountEntry& entry) const;

    VolumeMonitorOptions m_options;
    bool m_started = false;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_recheckTimer = nullptr;
    QHash<int, MountEntry> m_known;  // mount id -> the volumes seen last
};

}  // namespace kestrune
