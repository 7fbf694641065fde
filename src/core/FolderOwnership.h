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

// One program at a time owns the user's folders: the one that holds an exclusive lock on a file in
// the application folder. The lock is taken at start and never given back: the kernel lets it go
// when the process is gone (a kill included), so a quitting program keeps it to its last write. A
// start that finds it held serves the editors at once but sweeps, re-offers, watches and writes
// nothing until it has the lock; it asks for it again every kPollMs, never blocking a thread.
// Nothing claimed (a tool, a test of one service): everything runs as the owner's.
class FolderOwnership : public QObject {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "owner.lock";
    static constexpr int kPollMs = 100;

    enum class State { unclaimed, waiting, owner };

    // The program's one ownership; its timer lives on the main thread.
    static FolderOwnership& shared();

    explicit FolderOwnership(QObject* parent = nullptr);
    // The lock stays with the process: the object may go, the descriptor does not.
    ~FolderOwnership() override;

    // Main thread, once: takes the lock of `applicationFolder` (made when missing), or starts
    // waiting for it. A lock file that cannot be opened at all leaves the folders to this program:
    // a start is never held back for good by a folder it cannot lock.
    void claim(const QString& applicationFolder);

    State state() const { return m_state.load(); }
    // Unclaimed counts as owned.
    bool isOwner() const { return m_state.load() != State::waiting; }

    // Runs `work` on the main thread once this program owns the folders (at once when it does),
    // unless `context` is gone by then.
    void whenOwner(QObject* context, std::function<void()> work);
    // Any thread: waits until this program owns the folders, asking `stop` every kPollMs; false
    // when `stop` said so first.
    bool waitUntilOwner(const std::function<bool()>& stop) const;

signals:
    // The lock was taken after a wait (main thread).
    void acquired();

private:
    bool tryTake();
    void poll();

    std::atomic<State> m_state{State::unclaimed};
    int m_fd = -1;
    QTimer m_poll;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};

}  // namespace kestrune
