#pragma once

#include "core/WatchedFolderLocks.h"
#include "platform/ProgramThreads.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrune {

// One program at a time owns the user's folders: the one that holds an exclusive lock on the
// application folder itself, and the locks of the folders it watches (WatchedFolderLocks). A lock
// file could be deleted, or replaced by a folder, while a program runs, and a new start would then
// lock a file of its own beside the one still held; the folder cannot go that way while the
// program's files are in it. The lock file the last version locked ("owner.lock") is locked as
// well where it can be opened, so that a program of that version still ending is waited for; the
// folder's lock alone decides where it cannot.
// The application folder alone cannot keep out a second program that has a folder of its own
// (another settings folder, or this one deleted or renamed aside while a program runs) but watches
// the same Downloads folder: the watched folders' locks do. A watched folder that is not there yet
// does not hold the start up; it is locked once it can be had, as is a folder set later in the
// settings, or a new folder put in the place of one. Should another program hold such a folder
// first, this one stops owning until that one has ended.
// The locks are taken at start and never given back: the kernel lets them go when the process is
// gone (a kill included), so a quitting program keeps them to its last write. A start that finds
// them held, or cannot lock the application folder at all, serves the editors at once but sweeps,
// re-offers, watches and writes nothing until it owns them; it asks again every kPollMs, never
// blocking a thread; an owner looks at its watched folders again every kWatchedPollMs, away from
// the main thread (a watched folder may lie on a disk that hangs). The watcher takes the lock of
// what a watched folder's path names before it watches it (lockForWatch), and acts on a watch only
// under that lock (mayWatch): the lock and the watch never name different folders. Nothing claimed
// (a tool, a test of one service): everything runs as the owner's.
class FolderOwnership : public QObject {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "owner.lock";
    static constexpr int kPollMs = 100;
    static constexpr int kWatchedPollMs = 1000;

    enum class State {
        unclaimed,
        waiting,     // another program holds the folders (the application folder, or heldFolder())
        cannotLock,  // the application folder cannot be opened or locked: nothing tells two programs apart
        owner,
    };

    // flock(2), or a test's stand-in.
    using LockCall = std::function<int(int fd, int operation)>;

    // The program's one ownership; its timer lives on the main thread.
    static FolderOwnership& shared();

    explicit FolderOwnership(QObject* parent = nullptr);
    explicit FolderOwnership(LockCall lock, WatchedFolderLocks::BindCall bind = {}, QObject* parent = nullptr);
    // The locks stay with the process: the object may go, the descriptors do not.
    ~FolderOwnership() override;

    // Main thread, once: locks `applicationFolder` (made when missing) and those of `watchedFolders`
    // that are there, or starts waiting for them.
    void claim(const QString& applicationFolder, const QStringList& watchedFolders = {});
    // Main thread: the folders watched now (a setting changed); each is locked as it can be had.
    // Those watched before stay locked.
    void setWatchedFolders(const QStringList& folders);
    // Any thread: locks what `folder` names now while this program owns the folders, as a look at
    // the watched folders would, so that a watch of it never runs ahead of its lock; what it names
    // (none: no folder there). Otherwise the folder is only looked at.
    std::optional<FolderIdentity> lockForWatch(const QString& folder);
    // Any thread, at once: whether what a watch of that folder sees may be acted on: this program
    // owns the folders and holds its lock (or found that it cannot be had, and the application
    // folder's decides), or it owns nothing (unclaimed: everything runs as the owner's; waiting or
    // unable to lock: what arrives is only noted).
    bool mayWatch(const FolderIdentity& folder) const;

    // While waiting: the watched folder another program holds; empty when it is the application
    // folder that is held (the last run of these settings), or when not waiting.
    QString heldFolder() const { return m_heldFolder; }

    State state() const { return m_state.load(); }
    // Unclaimed counts as owned.
    bool isOwner() const {
        const State state = m_state.load();
        return state == State::unclaimed || state == State::owner;
    }

    // Runs `work` on the main thread once this program owns the folders (at once when it does),
    // unless `context` is gone by then.
    void whenOwner(QObject* context, std::function<void()> work);
    // Any thread: waits until this program owns the folders, asking `stop` every kPollMs; false
    // when `stop` said so first.
    bool waitUntilOwner(const std::function<bool()>& stop) const;

signals:
    // The locks were taken after a wait (main thread).
    void acquired();
    // Waiting for another program, or unable to lock: the reason or the folder held changed (main
    // thread). Also when an owner meets a watched folder another program holds.
    void stateChanged();

private:
    State tryTake();
    // The application folder and the last version's lock file.
    State takeApplicationFolder();
    State lockFolder();
    // The state once the watched folders were looked at: `held`, the one another program holds.
    State afterWatched(const QString& held);
    void setState(State state);
    void poll();

    LockCall m_lock;
    QString m_folder;
    std::atomic<State> m_state{State::unclaimed};
    int m_folderFd = -1;
    bool m_folderLocked = false;
    bool m_applicationFolderOwned = false;  // the folder and the last version's file
    int m_fileFd = -1;
    int m_reportedError = 0;
    QStringList m_watched;
    QString m_heldFolder;
    WatchedFolderLocks m_watchedLocks;
    bool m_roundRunning = false;  // a look at the watched folders is under way on m_worker
    bool m_quitting = false;
    QTimer m_poll;
    ProgramThreadPool m_worker;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};

}  // namespace kestrune
