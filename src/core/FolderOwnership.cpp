#include "core/FolderOwnership.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace ownershipLock {

// Whether `path` still names the folder open at `fd` (not renamed away or replaced meanwhile).
bool stillNames(const QString& path, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A folder replaced between its opening and its lock is opened again this often, then left to the
// next poll.
constexpr int kReopenTries = 3;

}  // namespace ownershipLock

FolderOwnership& FolderOwnership::shared() {
    static FolderOwnership* instance = [] {
        auto* ownership = new FolderOwnership;  // lives as long as the process, as its lock does
        if (auto* app = QCoreApplication::instance()) {
            ownership->moveToThread(app->thread());
            // The locks stay to the last write; only the looks at the folders end with the quit.
            QObject::connect(app, &QCoreApplication::aboutToQuit, ownership, [ownership] {
                ownership->m_quitting = true;
                ownership->m_poll.stop();
            });
        }
        return ownership;
    }();
    return *instance;
}

FolderOwnership::FolderOwnership(QObject* parent) : FolderOwnership(LockCall(), {}, parent) {}

FolderOwnership::FolderOwnership(LockCall lock, WatchedFolderLocks::BindCall bind, QObject* parent)
    : QObject(parent),
      m_lock(lock ? std::move(lock) : LockCall([](int fd, int operation) { return ::flock(fd, operation); })),
      m_watchedLocks(std::move(bind)) {
    m_poll.setParent(this);  // moves with it to the main thread
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderOwnership::poll);
    m_worker.setMaxThreadCount(1);
}

FolderOwnership::~FolderOwnership() { m_worker.waitForDone(); }

void FolderOwnership::claim(const QString& applicationFolder, const QStringList& watchedFolders) {
    if (m_state.load() != State::unclaimed) return;
    m_folder = QDir::cleanPath(QDir(applicationFolder).absolutePath());
    m_watched = watchedFolders;
    setState(tryTake());
    m_poll.start();
}

void FolderOwnership::setWatchedFolders(const QStringList& folders) {
    if (folders == m_watched) return;
    m_watched = folders;
    if (m_state.load() == State::unclaimed || m_quitting) return;
    poll();  // at once: a folder another program holds must not be acted on for long
}

std::optional<FolderIdentity> FolderOwnership::lockForWatch(const QString& folder) {
    if (m_state.load() != State::owner) return FolderIdentity::of(folder);
    const auto named = m_watchedLocks.takeOne(folder);
    return named ? std::optional(named->identity) : std::nullopt;
}

bool FolderOwnership::mayWatch(const FolderIdentity& folder) const {
    return m_state.load() != State::owner || m_watchedLocks.holds(folder);
}

// The start reads its watched folders on the main thread, once, as its watch does.
FolderOwnership::State FolderOwnership::tryTake() {
    const State folder = takeApplicationFolder();
    if (folder != State::owner) return folder;
    return afterWatched(m_watchedLocks.take(m_watched));
}

FolderOwnership::State FolderOwnership::afterWatched(const QString& held) {
    const bool waitingForAnother = m_state.load() == State::waiting && !held.isEmpty() && held != m_heldFolder;
    m_heldFolder = held;
    if (waitingForAnother) emit stateChanged();
    return held.isEmpty() ? State::owner : State::waiting;
}

// Close-on-exec throughout: a child (a relaunched program, a tool) never holds a lock.
FolderOwnership::State FolderOwnership::takeApplicationFolder() {
    if (m_applicationFolderOwned) return State::owner;
    if (!m_folderLocked) {
        const State folder = lockFolder();
        if (folder != State::owner) return folder;
    }
    // A program of the last version locks only the file. One that cannot be opened (deleted and not
    // made again, a folder or a link in its place) is left to the folder's lock.
    if (m_fileFd < 0)
        m_fileFd = ::open(QFile::encodeName(m_folder + u'/' + QLatin1String(kFileName)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fileFd >= 0 && m_lock(m_fileFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return State::waiting;
    m_applicationFolderOwned = true;
    return State::owner;
}

FolderOwnership::State FolderOwnership::lockFolder() {
    for (int attempt = 0; attempt < ownershipLock::kReopenTries; ++attempt) {
        if (m_folderFd < 0) {
            QDir().mkpath(m_folder);
            m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        int error = m_folderFd < 0 ? errno : 0;
        if (error == 0 && m_lock(m_folderFd, LOCK_EX | LOCK_NB) != 0) error = errno;
        if (error == EWOULDBLOCK || error == EINTR) {
            // Held: by the program that owns the folder now, unless the folder was replaced since
            // this one opened it.
            if (ownershipLock::stillNames(m_folder, m_folderFd)) return State::waiting;
        } else if (error != 0) {
            // Without a lock nothing tells two programs apart, so this one does not own the folders.
            if (error != m_reportedError)
                qWarning("Kestrune: cannot lock %s (%s); nothing of the user's is watched or filed until it can",
                         qPrintable(m_folder), std::strerror(error));
            m_reportedError = error;
            if (m_folderFd >= 0) ::close(std::exchange(m_folderFd, -1));
            return State::cannotLock;
        } else if (ownershipLock::stillNames(m_folder, m_folderFd)) {
            m_folderLocked = true;
            return State::owner;
        }
        // What is locked or held is no longer the folder at that path: the one there now is.
        ::close(std::exchange(m_folderFd, -1));
    }
    return State::waiting;
}

void FolderOwnership::setState(State state) {
    if (state != State::waiting) m_heldFolder.clear();
    m_poll.setInterval(state == State::owner ? kWatchedPollMs : kPollMs);
    const State before = m_state.load();
    if (before == state) return;
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
    }
    m_changed.notify_all();
    if (state == State::owner) {
        if (before != State::unclaimed) emit acquired();
    } else if (before != State::unclaimed) {
        emit stateChanged();
    }
}

void FolderOwnership::poll() {
    if (m_roundRunning) return;  // the last look has not come back (a disk that hangs)
    const State folder = takeApplicationFolder();
    if (folder != State::owner) {
        setState(folder);
        return;
    }
    m_roundRunning = true;
    m_worker.start([this, watched = m_watched] {
        const QString held = m_watchedLocks.take(watched);
        QMetaObject::invokeMethod(this, [this, held] {
            m_roundRunning = false;
            setState(afterWatched(held));
        }, Qt::QueuedConnection);
    });
}

void FolderOwnership::whenOwner(QObject* context, std::function<void()> work) {
    if (isOwner()) {
        work();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &FolderOwnership::acquired, context, [connection, work = std::move(work)] {
        QObject::disconnect(*connection);
        work();
    });
}

bool FolderOwnership::waitUntilOwner(const std::function<bool()>& stop) const {
    std::unique_lock lock(m_mutex);
    while (!isOwner()) {
        if (stop && stop()) return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
    }
    return true;
}

}  // namespace kestrune
