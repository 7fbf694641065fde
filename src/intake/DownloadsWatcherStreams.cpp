#include "intake/DownloadsWatcher.h"

#include "core/FolderOwnership.h"

#include <QTimer>

#include <cerrno>
#include <cstring>

// The streams on the watched folders, and what the watcher says of them: each folder is watched
// at what its path names now, and said not to be while it cannot be.

namespace kestrune {

namespace watchedFolderStreams {

// What the log says of a folder that cannot be watched.
const char* whyUnwatched(int error) {
    return error == ESTALE ? "its path names another folder now, whose watch waits for its lock" : std::strerror(error);
}

}  // namespace watchedFolderStreams

namespace {
// A road whose first watch is being set: nothing is said of it until that is done.
constexpr int kFirstWatchPending = -1;
}  // namespace

DownloadsWatcher::Made DownloadsWatcher::makeStream(const QString& folder, Road road, quint64 generation,
                                                    std::optional<QSet<QString>> baseline) {
    const QString root = FileEventStream::watchedFolder(folder);
    FileEventStream::Options options;
    // A Downloads folder kept on another disk is a link to it: watched where it leads.
    options.followLinkedFolder = true;
    options.baseline = std::move(baseline);
    // What it watches is acted on only under its lock, which a look takes.
    options.admit = [](const FolderIdentity& watched) { return FolderOwnership::shared().mayWatch(watched); };
    options.onError = [this, root, road, generation](int error, const QString& path) {
        if (error == ENOSPC) {
            qWarning("Kestrune: out of inotify watches; %s and the folders below it are not watched "
                     "(raise fs.inotify.max_user_watches)",
                     qPrintable(path));
        }
        // The folder itself went (deleted, moved away, its disk unplugged): watched again once it
        // is back. Posted to this object, which outlives its streams.
        if (error == ENOENT && path == root)
            QMetaObject::invokeMethod(this, [this, road, generation] { watchLost(road, generation); }, Qt::QueuedConnection);
    };
    if (m_options.watchFault) options.watchFault = [fault = m_options.watchFault, root](const QString& f) { return f == root ? fault(f) : 0; };
    auto stream = std::make_shared<FileEventStream>(
        folder, [this, road](const QList<FileEvent>& events) { handleEvents(events, road); }, options);
    const int error = stream->watch();
    return error == 0 ? Made{std::move(stream), 0} : Made{nullptr, error};
}

void DownloadsWatcher::retire(std::shared_ptr<FileEventStream>& stream) {
    if (!stream) return;
    stream->stopSoon();
    // Its thread may be in a check that waits on the disk that went: joined on the looks' thread.
    m_lookPool.start([gone = std::exchange(stream, nullptr)]() mutable { gone.reset(); });
}

void DownloadsWatcher::watchLost(Road road, quint64 generation) {
    std::shared_ptr<FileEventStream>& stream = road == Road::downloads ? m_stream : m_youtube4KStream;
    if (!stream || m_streamGeneration[int(road)] != generation) return;  // an earlier stream's
    retire(stream);
    m_streamGeneration[int(road)] = ++m_lastGeneration;
    m_watchError[int(road)] = ENOENT;
    updateWatchStatus();
    lookAtFolders();  // back at once (moved away and back), or tried again until it is
}

// Away from the main thread: a watched folder may lie on a disk that is slow or hangs. The look
// takes the lock of what it finds, so that a stream made on it is acted on at once, and watches a
// folder anew there and then.
void DownloadsWatcher::lookAtFolders() {
    if (!m_started || m_closing) return;
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_lookAgain = false;
    QList<Looked> wanted;
    const auto want = [&](Road road, const QString& folder) {
        const std::shared_ptr<FileEventStream>& stream = road == Road::downloads ? m_stream : m_youtube4KStream;
        Looked looked;
        looked.road = road;
        looked.folder = folder;
        looked.generation = m_streamGeneration[int(road)];
        looked.hadStream = stream != nullptr;
        looked.watched = stream ? stream->identity() : std::nullopt;
        wanted.append(looked);
    };
    want(Road::downloads, m_downloadsFolder);
    if (m_youtube4KFolder) want(Road::youtube4K, *m_youtube4KFolder);
    m_looking = true;
    m_lookPool.start([this, wanted]() mutable {
        for (Looked& folder : wanted) lookAt(folder);
        QMetaObject::invokeMethod(this, [this, looked = std::move(wanted)] { lookedAt(looked); }, Qt::QueuedConnection);
    });
}

// On the looks' thread.
void DownloadsWatcher::lookAt(Looked& folder) {
    FolderOwnership& ownership = FolderOwnership::shared();
    folder.identity = ownership.lockForWatch(folder.folder);
    if (folder.hadStream) {
        if (folder.identity && folder.watched == folder.identity && ownership.mayWatch(*folder.identity)) return;
        // The path came to name another folder (a link re-pointed, removed or replaced, a mount
        // over it or away), or none: said so, and watched anew where it leads now.
        folder.anew = true;
        QMetaObject::invokeMethod(
            this,
            [this, road = folder.road, generation = folder.generation] {
                std::shared_ptr<FileEventStream>& stream = road == Road::downloads ? m_stream : m_youtube4KStream;
                if (!stream || m_streamGeneration[int(road)] != generation || !m_started || m_closing) return;
                retire(stream);
                m_watchError[int(road)] = ESTALE;
                updateWatchStatus();
            },
            Qt::QueuedConnection);
    }
    std::optional<Found>& found = m_found[int(folder.road)];
    if (found && (found->folder != folder.folder || found->identity != folder.identity)) found.reset();
    folder.madeGeneration = ++m_lastGeneration;
    folder.made = makeStream(folder.folder, folder.road, folder.madeGeneration,
                             found ? std::optional(found->entries) : std::nullopt);
    if (folder.made.stream) {
        found.reset();
        return;
    }
    // Found, but it cannot be watched yet: what it holds now is what its watch, once set, does
    // not offer; what comes later is offered then.
    if (!found && folder.identity) {
        if (auto entries = FileEventStream::list(folder.folder, true))
            found = Found{folder.folder, *folder.identity, std::move(*entries)};
    }
}

void DownloadsWatcher::lookedAt(QList<Looked> looked) {
    m_looking = false;
    bool again = std::exchange(m_lookAgain, false);
    for (Looked& folder : looked) {
        const bool downloads = folder.road == Road::downloads;
        std::shared_ptr<FileEventStream>& stream = downloads ? m_stream : m_youtube4KStream;
        const bool current = m_started && !m_closing && m_streamGeneration[int(folder.road)] == folder.generation &&
                             folder.folder == (downloads ? m_downloadsFolder : m_youtube4KFolder.value_or(QString()));
        if (!current) {
            folder.made.stream.reset();  // never delivered: no thread to wait for
            again = true;
            continue;
        }
        if (folder.hadStream && !folder.anew) continue;
        retire(stream);  // one found on another folder was let go as the look found it
        if (folder.made.stream) {
            stream = std::move(folder.made.stream);
            stream->deliver();
            m_streamGeneration[int(folder.road)] = folder.madeGeneration;
        }
        m_watchError[int(folder.road)] = folder.made.error;
    }
    updateWatchStatus();
    if (again) lookAtFolders();
}

void DownloadsWatcher::updateWatchStatus() {
    UnwatchedFolders now;
    if (m_started && !m_closing) {
        const auto add = [&](UnwatchedFolder::Role role, const QString& folder, Road road) {
            if (m_watchError[int(road)] == kFirstWatchPending) return;
            now.append({role, folder, m_watchError[int(road)] ? m_watchError[int(road)] : ENOENT});
        };
        if (!m_stream) add(UnwatchedFolder::Role::downloads, m_downloadsFolder, Road::downloads);
        if (m_youtube4KFolder && !m_youtube4KStream) add(UnwatchedFolder::Role::videoDownloader, *m_youtube4KFolder, Road::youtube4K);
    }
    // While started, every folder is looked at again and again: one that cannot be watched is
    // tried again, one watched is watched anew when its path came to name another.
    if (!m_started || m_closing) m_folderLook->stop();
    else if (!m_folderLook->isActive()) m_folderLook->start();
    if (now == m_unwatched) return;
    for (const UnwatchedFolder& folder : std::as_const(now)) {
        if (!m_unwatched.contains(folder))
            qWarning("Kestrune: cannot watch %s (%s); files arriving there are not seen until it can be watched",
                     qPrintable(folder.folder), watchedFolderStreams::whyUnwatched(folder.error));
    }
    m_unwatched = now;
    emit watchStatusChanged();
}

UnwatchedFolders DownloadsWatcher::unwatchedFolders() const { return m_unwatched; }

void DownloadsWatcher::start() {
    m_started = true;
    // A pause must not silently end the watch of the video-downloader folder.
    for (const Road road : {Road::downloads, Road::youtube4K}) {
        const bool watching = (road == Road::downloads ? m_stream : m_youtube4KStream) != nullptr;
        if (!watching && m_watchError[int(road)] == 0) m_watchError[int(road)] = kFirstWatchPending;
    }
    updateWatchStatus();
    lookAtFolders();
}

void DownloadsWatcher::simulateOverflow() {
    if (m_stream) m_stream->simulateOverflow();
    if (m_youtube4KStream) m_youtube4KStream->simulateOverflow();
}

void DownloadsWatcher::stop() {
    m_started = false;
    endStreams();
    updateWatchStatus();
}

void DownloadsWatcher::endStreams() {
    for (const Road road : {Road::downloads, Road::youtube4K}) {
        retire(road == Road::downloads ? m_stream : m_youtube4KStream);
        m_streamGeneration[int(road)] = ++m_lastGeneration;
        m_watchError[int(road)] = 0;
    }
}

void DownloadsWatcher::updateDownloadsFolder(const QString& folder) {
    // Both streams end as in stop(); the status is told once, for the new folder.
    endStreams();
    m_downloadsFolder = FileEventStream::watchedFolder(folder);
    start();
}

void DownloadsWatcher::loadCustomFolderIfNeeded(const Config& config) {
    if (config.customDownloadsFolder) {
        const QString custom = FileEventStream::watchedFolder(*config.customDownloadsFolder);
        if (custom != m_downloadsFolder) updateDownloadsFolder(custom);
    }
    if (config.youtube4KDownloaderFolder) startYoutube4KWatcher(*config.youtube4KDownloaderFolder);
}

// Remembered even while it is missing or no folder: it is watched once it can be.
void DownloadsWatcher::startYoutube4KWatcher(const QString& folder) {
    retire(m_youtube4KStream);
    m_streamGeneration[int(Road::youtube4K)] = ++m_lastGeneration;
    m_watchError[int(Road::youtube4K)] = m_started ? kFirstWatchPending : 0;
    m_youtube4KFolder = FileEventStream::watchedFolder(folder);
    updateWatchStatus();
    lookAtFolders();
}

}  // namespace kestrune
