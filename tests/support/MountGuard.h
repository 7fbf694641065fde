#pragma once

#include <QProcess>
#include <QString>

namespace kestrune::test {

// Unmounts a test disk however the test that mounted it ends, a crash or a kill by the suite's
// time limit included: a process of its own, in a session of its own (a signal to the test's
// process group spares it), that waits for the end of a pipe only the test holds, then unmounts
// the mount point lazily and detaches the loop device under it. A test that ends normally has
// unmounted its disk itself by then, and the guard finds nothing left to do.
class MountGuard {
public:
    explicit MountGuard(const QString& mountPoint, const QString& loopDevice = {});
    // The guard does its work now; waits for it.
    ~MountGuard();
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

private:
    QProcess m_guard;
};

}  // namespace kestrune::test
