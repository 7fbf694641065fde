#pragma once

#include "platform/ExternalVolume.h"
#include "platform/Result.h"
#include "platform/VolumeMonitor.h"
#include "platform/Workspace.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

// The mounted volumes a card offload can copy from: removable or ejectable ones wherever they are
// mounted, and those that are not internal disks under the mount roots (/media/$USER and the like),
// without backup and system volumes. Sizes of FUSE and network volumes (many desktops mount exFAT
// cards through FUSE) arrive after the list, as an announced change, once they are read away from
// the main thread. Main thread.
class VolumeDetector : public QObject {
    Q_OBJECT
public:
    static VolumeDetector& shared();
    // Empty mount roots: Paths::mountRoots().
    explicit VolumeDetector(VolumeMonitorOptions options = {}, QStringList mountRoots = {}, QObject* parent = nullptr);

    const QList<ExternalVolume>& externalVolumes() const { return m_externalVolumes; }

    // Refreshes at once and follows mounts and unmounts from now on; may be called again. Called
    // again, it announces the volumes mounted since the last refresh.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitor.isStarted(); }
    // Lists the volumes again, each with a new id, and announces the list even when it is the same.
    void refreshVolumes();
    // Nothing on success, else gio's message (or its exit status when it gave none).
    using EjectCompletion = std::function<void(const std::optional<QString>& error)>;
    // Whether this desktop can eject: gio is on PATH.
    static bool canEject();
    // Asks gio to unmount and power off the volume at the mount point, without waiting; the outcome
    // comes to `done` on the main thread unless `receiver` is gone. notFound (and no call) without gio.
    Status<WorkspaceError> ejectVolume(const QString& mountPoint, QObject* receiver, EjectCompletion done);

    static bool isListed(const MountedVolume& volume, const QStringList& mountRoots);
    static bool hasExcludedName(const QString& name);

signals:
    void externalVolumesChanged();
    void newVolumeDidMount(const kestrune::ExternalVolume& volume);

private:
    void handleMount();
    void sizesChanged(const QString& mountPoint);

    VolumeMonitor m_monitor;
    VolumeSizeReader m_sizes;
    QStringList m_mountRoots;
    QList<ExternalVolume> m_externalVolumes;
    bool m_hasLooked = false;  // monitoring has run: m_externalVolumes is the last announced state
};

}  // namespace kestrune
