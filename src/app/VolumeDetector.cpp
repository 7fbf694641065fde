/*
 * Builds the list of volumes offered to the views from the mount table and announces its changes.
 * A change seen by the monitor rebuilds the whole list; sizes the table lacks start from the last
 * known values, and later answers patch the entries in place. Ids are made afresh on each rebuild,
 * so the mount point is what identifies a volume across rebuilds. Ejecting runs the gio command
 * and leaves the list alone.
 */
#include "app/VolumeDetector.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace kestrune {

namespace {

constexpr int kEjectTimeoutMs = 30'000;

// Compares whole path components: under /media/u, the path /media/u/CARD matches but /media/u2
// does not, because a slash is added before the prefix test.
bool isUnder(const QString& path, const QString& root) {
    QString cleanRoot = root;
    while (cleanRoot.size() > 1 && cleanRoot.endsWith(u'/')) cleanRoot.chop(1);
    // The root "/" needs its own case, as the prefix test below would look for "//".
    if (cleanRoot == QLatin1String("/")) return true;
    return path == cleanRoot || path.startsWith(cleanRoot + u'/');
}

}  // namespace

VolumeDetector& VolumeDetector::shared() {
    static VolumeDetector instance;
    return instance;
}

// Relies on m_monitor being declared before m_sizes: members are initialised in declaration order,
// and the size reader is moved out of the options the monitor is built from.
VolumeDetector::VolumeDetector(VolumeMonitorOptions options, QStringList mountRoots, QObject* parent)
    : QObject(parent),
      m_monitor(options),
      m_sizes(std::move(options.sizeReader), options.sizeBoundMs),
      m_mountRoots(std::move(mountRoots)) {
    if (m_mountRoots.isEmpty()) m_mountRoots = Paths::mountRoots();
    connect(&m_monitor, &VolumeMonitor::mountTableChanged, this,
            [this](const QStringList& mounted, const QStringList&) {
                // A change with both mounts and unmounts needs only this branch, since handleMount
                // rebuilds the list as well.
                if (!mounted.isEmpty()) handleMount();
                else refreshVolumes();
            });
    connect(&m_sizes, &VolumeSizeReader::sizesChanged, this, &VolumeDetector::sizesChanged);
}

// A removable or ejectable flag outweighs an internal one, and an unknown flag counts as false. A
// volume with no flags set is thus judged by its mount point alone.
bool VolumeDetector::isListed(const MountedVolume& volume, const QStringList& mountRoots) {
    if (volume.isRemovable.value_or(false) || volume.isEjectable.value_or(false)) return true;
    if (volume.isInternal.value_or(false)) return false;
    for (const QString& root : mountRoots)
        if (isUnder(volume.mountPoint, root) && volume.mountPoint != root) return true;
    return false;
}

bool VolumeDetector::hasExcludedName(const QString& name) {
    const QString lower = name.toLower();
    // "Time machine" excludes a name wherever it appears in it, the other two only as the whole
    // name: a card called "Recovery 2" stays listed.
    return lower.contains(QLatin1String("time machine")) || lower == QLatin1String("recovery") ||
           lower == QLatin1String("preboot");
}

void VolumeDetector::refreshVolumes() {
    QList<ExternalVolume> volumes;
    QStringList unsized;
    for (const MountedVolume& mounted : m_monitor.mountedVolumes()) {
        if (!isListed(mounted, m_mountRoots)) continue;
        const QString name =
            mounted.label && !mounted.label->isEmpty() ? *mounted.label : QFileInfo(mounted.mountPoint).fileName();
        if (hasExcludedName(name)) continue;
        ExternalVolume volume{QUuid::createUuid(), name, mounted.mountPoint, mounted.totalSize.value_or(0),
                              mounted.freeSpace.value_or(0), mounted.isEjectable.value_or(false)};
        // Only a missing total counts as unsized; the free space is then replaced too, so both
        // figures come from the same reading.
        if (!mounted.totalSize) {
            // Listed at once with the sizes read last time; asked again in the background.
            unsized.append(mounted.mountPoint);
            const VolumeSizes sizes = m_sizes.known(mounted.mountPoint).value_or(VolumeSizes{});
            volume.totalSize = sizes.total;
            volume.freeSpace = sizes.free;
        }
        volumes.append(volume);
    }
    m_externalVolumes = volumes;
    emit externalVolumesChanged();
    // Requested after the new list is stored, because sizesChanged looks for the mount point in
    // m_externalVolumes.
    m_sizes.request(unsized);
}

void VolumeDetector::sizesChanged(const QString& mountPoint) {
    const VolumeSizes sizes = m_sizes.known(mountPoint).value_or(VolumeSizes{});
    bool changed = false;
    for (ExternalVolume& volume : m_externalVolumes) {
        // Equal sizes are skipped so that a repeated reading announces nothing; a volume no longer
        // listed matches no entry.
        if (volume.url != mountPoint || (volume.totalSize == sizes.total && volume.freeSpace == sizes.free)) continue;
        volume.totalSize = sizes.total;
        volume.freeSpace = sizes.free;
        changed = true;
    }
    if (changed) emit externalVolumesChanged();
}

void VolumeDetector::startMonitoring() {
    stopMonitoring();
    // A card mounted since the last look (while stopped, or just before this restart, before the
    // monitor noticed) is new to the views too: announce it. The very first look announces nothing.
    if (m_hasLooked) handleMount();
    else refreshVolumes();
    m_hasLooked = true;
    m_monitor.start();
}

void VolumeDetector::stopMonitoring() { m_monitor.stop(); }

void VolumeDetector::handleMount() {
    QSet<QString> before;
    // Mount points are compared, not ids, which refreshVolumes replaces. A card swapped for
    // another at the same path between two refreshes is therefore not announced.
    for (const ExternalVolume& volume : m_externalVolumes) before.insert(volume.url);
    refreshVolumes();
    // Iterates over a copy, since a slot of newVolumeDidMount may refresh the list during the
    // loop.
    const QList<ExternalVolume> listed = m_externalVolumes;
    for (const ExternalVolume& volume : listed)
        if (!before.contains(volume.url)) emit newVolumeDidMount(volume);
}

bool VolumeDetector::canEject() { return !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(); }

// The returned status covers only a missing gio, in which case `done` is not called; failures to
// start, timeouts and gio's own errors arrive through `done`.
Status<WorkspaceError> VolumeDetector::ejectVolume(const QString& mountPoint, QObject* receiver, EjectCompletion done) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) return Status<WorkspaceError>::failure(WorkspaceError::notFound);
    ProcessRunner::runAsync(gio, {QStringLiteral("mount"), QStringLiteral("--eject"), mountPoint}, kEjectTimeoutMs,
                            receiver, [done = std::move(done)](ProcessResult result) {
                                if (!result) {
                                    done(result.error() == ProcessError::timedOut ? QStringLiteral("gio did not answer")
                                                                                  : QStringLiteral("gio could not be started"));
                                    return;
                                }
                                // A crash counts as failure even with exit code 0. With exit code
                                // 2 and nothing on standard error, the message becomes "gio ended
                                // with status 2".
                                if (result->exitCode == 0 && !result->crashed) {
                                    done(std::nullopt);
                                    return;
                                }
                                const QString message = QString::fromUtf8(result->standardError).trimmed();
                                done(message.isEmpty() ? QStringLiteral("gio ended with status %1").arg(result->exitCode) : message);
                            });
    return Done{};
}

}  // namespace kestrune
