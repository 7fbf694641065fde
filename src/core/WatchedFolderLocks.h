#pragma once

#include "platform/FolderIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrune {

// Locks on the folders the program watches (Downloads, a custom Downloads folder, the video
// downloader's folder), so that two programs with settings folders of their own, or one whose
// settings folder was deleted or renamed aside while another ran, never both own them.
//
// A folder is locked as what it is (its file system, inode and birth time, reached through a link
// when it is one), not by its path; the birth time tells a folder made later on a freed inode from
// the one that was locked (where a file system keeps none, the mount's id tells one mount from the
// next): a name in the abstract socket namespace made of that identity and the user, bound by a
// socket this process never closes. No delete, rename or copy can give that name to a second
// process, and the kernel lets it go only with the process (a kill included). Unlike a lock on an
// open descriptor of the folder, it keeps no disk busy: a Downloads folder on a USB disk can still
// be unmounted while the program runs, and any disk, FAT and FUSE included, is locked alike.
//
// The locks are taken in the order of their identities, so that two programs wanting the same
// folders never wait for each other, and never given back. One call at a time (any thread); a
// folder on a hung disk holds the call up, so it belongs off the main thread.
class WatchedFolderLocks {
public:
    // bind(2) of `fd` to the abstract `name`: 0 or an errno (EADDRINUSE: another socket holds it);
    // a test's stand-in where the call should fail.
    using BindCall = std::function<int(int fd, const QByteArray& name)>;

    explicit WatchedFolderLocks(BindCall bind = {});
    // The sockets stay with the process, as their locks must.
    ~WatchedFolderLocks() = default;

    // Locks each of `folders` that is there, up to the first one another program holds: that one,
    // or empty when none is. A folder that is not there (missing, not a folder, not reachable) is
    // left for a later call; one whose lock cannot be had at all (its name taken by another user's
    // process included) is left to the application folder's lock.
    QString take(const QStringList& folders);
    // Locks what `folder` names now, as take() does; what that is (none: no folder there), and
    // whether another program holds it.
    struct Named {
        FolderIdentity identity;
        bool heldElsewhere = false;
    };
    std::optional<Named> takeOne(const QString& folder);
    // Any thread, at once (never behind a call on a hung disk): whether this process holds the lock
    // of that folder, or found that it cannot be had at all and left it to the application folder's.
    bool holds(const FolderIdentity& folder) const;

    // The abstract name that stands for the folder `folder` names now (without its leading NUL);
    // empty when that is no folder.
    static QByteArray nameOf(const QString& folder);

private:
    enum class Outcome { owned, held, absent, unlockable };
    enum class Holder { thisUser, otherUser, gone, unknown };

    static QByteArray nameFor(const FolderIdentity& identity);
    // `locked`: what the folder named when it was settled.
    Outcome lock(const QString& folder, FolderIdentity* locked = nullptr);
    // 0, or an errno of the bind.
    int bindName(const FolderIdentity& identity);
    // Said once for the folder on standard error; the folder is left to the application folder's lock.
    Outcome unlockable(const QString& folder, const FolderIdentity& identity, const char* why);
    // Whose process holds the abstract `name`.
    Holder holderOf(const QByteArray& name);
    // The same, read from every process of this user: whether one holds one of `sockets`.
    static Holder holderAmongProcesses(const QByteArray& name, const QSet<quint64>& sockets);

    BindCall m_bind;
    std::mutex m_mutex;  // one call at a time
    // Written under both locks; holds() reads them under this one alone.
    mutable std::mutex m_settledMutex;
    QSet<FolderIdentity> m_owned;
    QSet<FolderIdentity> m_unlockable;
    QSet<QString> m_reported;  // folders whose failure was written to standard error
    QHash<QByteArray, std::pair<QSet<quint64>, Holder>> m_holders;  // a name -> its sockets last judged
};

}  // namespace kestrune
