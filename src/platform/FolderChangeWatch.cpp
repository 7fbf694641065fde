#include "platform/FolderChangeWatch.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace kestrune {

namespace {

// What changes the folders a folder holds, or the folder itself. Reading a folder is no change.
// One mask for every watch: two paths to one folder share its watch, and a second mask would
// replace the first.
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What counts of a folder watched only for itself: it is gone from its place.
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Changes told within this long of the first come as one signal: a folder made with its
// subfolders, or a batch filed into the project, asks once.
constexpr int kGatherMs = 150;

}  // namespace

FolderChangeWatch::FolderChangeWatch(QObject* parent) : QObject(parent) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return;  // no watch: nothing is told, and the callers' other refreshes remain
    auto* gather = new QTimer(this);
    gather->setSingleShot(true);
    gather->setInterval(kGatherMs);
    connect(gather, &QTimer::timeout, this, &FolderChangeWatch::changed);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this, gather] {
        if (readEvents() && !gather->isActive()) gather->start();
    });
}

FolderChangeWatch::~FolderChangeWatch() {
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_fd >= 0) ::close(m_fd);  // the watches go with it
}

void FolderChangeWatch::watchOnly(const QSet<QString>& folders, const QSet<QString>& themselves) {
    if (m_fd < 0) return;
    const std::lock_guard lock(m_mutex);
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (folders.contains(it.key()) || themselves.contains(it.key())) {
            ++it;
            continue;
        }
        const int descriptor = it.value();
        it = m_watches.erase(it);
        // Two paths to one folder (a link) share its watch: it goes with the last of them.
        if (std::find(m_watches.cbegin(), m_watches.cend(), descriptor) == m_watches.cend())
            ::inotify_rm_watch(m_fd, descriptor);
    }
    QSet<int> whole;
    for (const QSet<QString>* set : {&folders, &themselves}) {
        for (const QString& folder : *set) {
            auto it = m_watches.constFind(folder);
            if (it == m_watches.cend()) {
                const int descriptor = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kWatchedEvents);
                if (descriptor < 0) continue;
                it = m_watches.insert(folder, descriptor);
            }
            if (set == &folders) whole.insert(*it);
        }
    }
    const std::lock_guard swap(m_wholeMutex);
    m_whole = std::move(whole);
}

bool FolderChangeWatch::readEvents() {
    // Only whether something changed matters, not what. A watch let go (by watchOnly, or with its
    // folder) is no change of its own.
    bool changed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t read = ::read(m_fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return changed;  // EAGAIN: nothing more
        const std::lock_guard lock(m_wholeMutex);
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= read;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (!(event->mask & IN_IGNORED) && (m_whole.contains(event->wd) || (event->mask & kSelfEvents)))
                changed = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

}  // namespace kestrune
