#include "core/FolderOwnership.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrune {

FolderOwnership& FolderOwnership::shared() {
    static FolderOwnership* instance = [] {
        auto* ownership = new FolderOwnership;  // lives as long as the process, as its lock does
        if (auto* app = QCoreApplication::instance()) ownership->moveToThread(app->thread());
        return ownership;
    }();
    return *instance;
}

FolderOwnership::FolderOwnership(QObject* parent) : QObject(parent) {
    m_poll.setParent(this);  // moves with it to the main thread
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderOwnership::poll);
}

FolderOwnership::~FolderOwnership() = default;

void FolderOwnership::claim(const QString& applicationFolder) {
    if (m_state.load() != State::unclaimed) return;
    QDir().mkpath(applicationFolder);
    // Close-on-exec: a child (a relaunched program, a tool) never holds the lock.
    m_fd = ::open(QFile::encodeName(QDir(applicationFolder).filePath(QLatin1String(kFileName))).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        qWarning("Kestrune: cannot open the lock of %s; this program does not wait for another one",
                 qPrintable(applicationFolder));
        m_state = State::owner;
        return;
    }
    if (tryTake()) return;
    m_state = State::waiting;
    m_poll.start();
}

bool FolderOwnership::tryTake() {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) return false;
        // A disk without locks: nothing can be told apart, so nothing is waited for.
        qWarning("Kestrune: the application folder cannot be locked; this program does not wait for another one");
    }
    {
        std::lock_guard lock(m_mutex);
        m_state = State::owner;
    }
    m_changed.notify_all();
    return true;
}

void FolderOwnership::poll() {
    if (!tryTake()) return;
    m_poll.stop();
    emit acquired();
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
