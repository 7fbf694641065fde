#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "support/MountGuard.h"

#include <optional>

namespace kestrune::test {

// A folder on a FUSE file system that refuses hard links and the flags of renameat2, as FAT and
// exFAT drives do through FUSE. Given a delay, every write waits that long first, as on a slow
// stick or share; given an operation delay, every operation does (a listing, a look at a file). Mounted for the object's lifetime (its guard unmounts it should the test end
// otherwise, killed or crashed); where FUSE cannot be mounted, unavailable() says why and path()
// is empty. pull() takes the disk away as a user pulling it out does, and plugIn() mounts what it
// held again at the same place.
class NoLinkMount {
public:
    explicit NoLinkMount(int writeDelayMs = 0, int operationDelayMs = 0);
    ~NoLinkMount();
    NoLinkMount(const NoLinkMount&) = delete;
    NoLinkMount& operator=(const NoLinkMount&) = delete;

    QString path() const { return m_mounted ? m_dir.path() + "/mount" : QString(); }
    QString unavailable() const { return m_reason; }
    // The folder the disk's files are kept in, to look at them while the disk is pulled out.
    QString backing() const { return m_dir.path() + "/backing"; }

    // Unmounted at once (lazily, so that open files fail from now on) and its driver ended.
    void pull();
    // Mounted again over the same files, with this write delay; false when that failed.
    bool plugIn(int writeDelayMs = 0);
    // From now on every write, and every file or folder made, fails with `error` (0: none again),
    // as on a disk that filled up (ENOSPC) or turned read-only (EROFS).
    void failWrites(int error);

private:
    bool mount(int writeDelayMs);

    QTemporaryDir m_dir;
    std::optional<MountGuard> m_guard;
    QProcess m_process;
    bool m_mounted = false;
    QString m_reason;
    int m_operationDelayMs = 0;  // kept across plugIn()
};

}  // namespace kestrune::test
