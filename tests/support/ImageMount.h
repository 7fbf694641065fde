#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/MountGuard.h"

#include <functional>
#include <list>
#include <optional>

namespace kestrune::test {

// A small disk image with a real FAT32, exFAT or NTFS file system, made by the system's mkfs and
// mounted through FUSE (fusefat, exfat-fuse over a loop device, ntfs-3g with Windows names, as the
// desktop mounts NTFS) for the object's lifetime, then unmounted with a deadline (and by its guard
// should the test end otherwise, killed or crashed). Where a tool,
// /dev/fuse or a loop device is missing, unavailable() says why and path() is empty.
class ImageMount {
public:
    enum class Format { fat32, exfat, ntfs };

    explicit ImageMount(Format format);
    ~ImageMount();
    ImageMount(const ImageMount&) = delete;
    ImageMount& operator=(const ImageMount&) = delete;

    QString path() const { return m_mounted ? place() : QString(); }
    // The disk unplugged and plugged in again: unmounted, then mounted at the same place. With
    // `newDevice` it comes back under another device number, as a replugged disk may (the number
    // it had is taken meanwhile). False, with the reason, when it did not come back.
    bool remount(bool newDevice);
    // The disk unplugged, and plugged in again (maybe much later) at `place`, an empty folder
    // (empty: where it was made): where another disk was plugged in meanwhile, as the desktop
    // mounts every disk of a label at one place. False, with the reason, when it did not mount.
    void unplug();
    bool plugIn(const QString& place = {});
    QString unavailable() const { return m_reason; }
    static QString name(Format format);

    // Runs `test` on each format in turn, its disk mounted and named in the trace; a format that
    // cannot be mounted here is passed over with its reason on stdout.
    static void forEach(const std::function<void(Format format, const QString& path)>& test);
    // All three mounted at once, for a test that needs them side by side; `paths` gets the ones
    // mounted, the others are named with their reason on stdout.
    static std::list<ImageMount> mountAll(QStringList& paths);

private:
    bool run(const QString& program, const QStringList& arguments);
    bool mount();
    QString attachLoop();  // a loop device for the image, empty with the reason
    void unmount();

    QTemporaryDir m_dir;
    std::optional<MountGuard> m_guard;
    QString m_loopDevice;
    QString m_mounter;
    QString m_source;
    QStringList m_options;
    bool m_mounted = false;
    QString m_reason;
    QString m_place;  // where it is mounted; empty: its own mount folder
    std::optional<MountGuard> m_placeGuard;
    QString place() const { return m_place.isEmpty() ? m_dir.path() + "/mount" : m_place; }
};

}  // namespace kestrune::test
