#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestrune {

// One program at a time owns the user's folders: the one that holds an exclusive lock on the
// application folder itself. A lock file could be deleted, or replaced by a folder, while a
// program runs, and a new start would then lock a file of its own beside the one still held; the
// folder cannot go that way while the program's files are in it. The lock file the last version
// locked ("owner.lock") is locked as well where it can be opened, so that a program of that
// version still ending is waited for; the folder's lock alone decides where it cannot.
// The locks are taken at start and never given back: the kernel lets them go when the process is
// gone (a kill included), so a quitting program keeps them to its last write. A start that finds
// them held, or cannot lock the folder at all, serves the editors at once but sweeps, re-offers,
// watches and writes nothing until it owns them; it asks again every kPollMs, never blocking a
// thread. Nothing claimed (a tool, a test of one service): everything runs as the owner's.
class FolderOwnership : public QObject {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "owner.lock";
    static constexpr int kPollMs = 100;

    enum class State {
        unclaimed,
        waiting,     // another program holds the folders
        cannotLock,  // the application folder cannot be opened or locked: nothing tells two programs apart
        owner,
    };

    // flock(2), or a test's stand-in.
    using LockCall = std::function<int(int fd, int operation)>;

    // The program's one ownership; its timer lives on the main thread.
    static FolderOwnership& shared();

    explicit FolderOwnership(QObject* parent = nullptr);
    explicit FolderOwnership(LockCall lock, QObject* parent = nullptr);
    // The locks stay with the process: the object may go, the descriptors do not.
    ~FolderOwnership() override;

    // Main thread, once: locks `applicationFolder` (made when missing), or starts waiting for it.
    void claim(const QString& applicationFolder);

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
    // Waiting for another program, or unable to lock: the reason changed (main thread).
    void stateChanged();

private:
    State tryTake();
    State lockFolder();
    void setState(State state);
    void poll();

    LockCall m_lock;
    QString m_folder;
    std::atomic<State> m_state{State::unclaimed};
    int m_folderFd = -1;
    bool m_folderLocked = false;
    int m_fileFd = -1;
    int m_reportedError = 0;
    QTimer m_poll;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};

}  // namespace kestrune
