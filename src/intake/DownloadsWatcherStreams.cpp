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

std::unique_ptr<FileEventStream> DownloadsWatcher::makeStream(const QString& folder, Road road, std::int64_t listSince) {
    const quint64 generation = ++m_streamGeneration[int(road)];
    const QString root = FileEventStream::watchedFolder(folder);
    FileEventStream::Options options;
    // A Downloads folder kept on another disk is a link to it: watched where it leads.
    options.followLinkedFolder = true;
    options.listChangedSince = listSince;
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
    auto stream = std::make_unique<FileEventStream>(
        folder, [this, road](const QList<FileEvent>& events) { handleEvents(events, road); }, options);
    const int error = stream->start();
    m_watchError[int(road)] = error;
    return error == 0 ? std::move(stream) : nullptr;
}

bool DownloadsWatcher::startRoad(Road road) {
    std::unique_ptr<FileEventStream>& stream = road == Road::downloads ? m_stream : m_youtube4KStream;
    if (stream || !m_started || m_closing) return true;
    if (road == Road::youtube4K && !m_youtube4KFolder) return true;
    std::int64_t& watchedAt = m_watchedAt[int(road)];
    const std::int64_t attempt = FileEventStream::stampNow();
    // A folder watched anew lists what changed since the last moment its road was known to be
    // watched (none at a start: what lies there then is no news).
    stream = makeStream(road == Road::downloads ? m_downloadsFolder : *m_youtube4KFolder, road, watchedAt);
    if (stream || watchedAt == 0) watchedAt = attempt;
    return m_watchError[int(road)] != ESTALE;
}

void DownloadsWatcher::watchLost(Road road, quint64 generation) {
    std::unique_ptr<FileEventStream>& stream = road == Road::downloads ? m_stream : m_youtube4KStream;
    if (!stream || m_streamGeneration[int(road)] != generation) return;  // an earlier stream's
    stream.reset();
    m_watchError[int(road)] = ENOENT;
    // Back at once (moved away and back), or tried again until it is.
    const bool locked = startRoad(road);
    updateWatchStatus();
    if (!locked) lookAtFolders();
}

// Away from the main thread: a watched folder may lie on a disk that hangs. The look also takes
// the lock of what it finds, so that a stream made on it is acted on at once.
void DownloadsWatcher::lookAtFolders() {
    if (m_looking || !m_started || m_closing) return;
    QList<Looked> wanted;
    wanted.append({Road::downloads, m_downloadsFolder, m_streamGeneration[int(Road::downloads)], 0, std::nullopt});
    if (m_youtube4KFolder)
        wanted.append({Road::youtube4K, *m_youtube4KFolder, m_streamGeneration[int(Road::youtube4K)], 0, std::nullopt});
    m_looking = true;
    FolderOwnership& ownership = FolderOwnership::shared();
    m_lookPool.start([this, wanted, &ownership]() mutable {
        for (Looked& folder : wanted) {
            folder.at = FileEventStream::stampNow();
            folder.identity = ownership.lockForWatch(folder.folder);
        }
        QMetaObject::invokeMethod(this, [this, wanted] { lookedAt(wanted); }, Qt::QueuedConnection);
    });
}

void DownloadsWatcher::lookedAt(const QList<Looked>& looked) {
    m_looking = false;
    if (!m_started || m_closing) return;
    for (const Looked& folder : looked) {
        const bool downloads = folder.road == Road::downloads;
        std::unique_ptr<FileEventStream>& stream = downloads ? m_stream : m_youtube4KStream;
        if (folder.folder != (downloads ? m_downloadsFolder : m_youtube4KFolder.value_or(QString()))) continue;
        if (stream) {
            if (m_streamGeneration[int(folder.road)] != folder.generation) continue;  // made since: the next look
            if (folder.identity && stream->identity() == folder.identity &&
                FolderOwnership::shared().mayWatch(*folder.identity)) {
                m_watchedAt[int(folder.road)] = folder.at;
                continue;
            }
            // The path came to name another folder (a link re-pointed, removed or replaced, a
            // mount over it or away), or none: watched anew where it leads now.
            stream.reset();
            m_watchError[int(folder.road)] = ESTALE;
        }
        startRoad(folder.road);  // one whose lock is another program's waits for the next look
    }
    updateWatchStatus();
}

void DownloadsWatcher::updateWatchStatus() {
    UnwatchedFolders now;
    if (m_started && !m_closing) {
        const auto add = [&](UnwatchedFolder::Role role, const QString& folder, Road road) {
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
    if (!m_started) m_watchedAt[0] = m_watchedAt[1] = 0;
    m_started = true;
    const bool downloadsLocked = startRoad(Road::downloads);
    // A pause must not silently end the watch of the video-downloader folder.
    const bool videoLocked = startRoad(Road::youtube4K);
    updateWatchStatus();
    if (!downloadsLocked || !videoLocked) lookAtFolders();
}

void DownloadsWatcher::simulateOverflow() {
    if (m_stream) m_stream->simulateOverflow();
    if (m_youtube4KStream) m_youtube4KStream->simulateOverflow();
}

void DownloadsWatcher::stop() {
    m_started = false;
    m_stream.reset();
    m_youtube4KStream.reset();
    m_watchError[0] = m_watchError[1] = 0;
    updateWatchStatus();
}

void DownloadsWatcher::updateDownloadsFolder(const QString& folder) {
    // Both streams end as in stop(); the status is told once, for the new folder.
    m_stream.reset();
    m_youtube4KStream.reset();
    m_watchError[0] = m_watchError[1] = 0;
    m_watchedAt[0] = m_watchedAt[1] = 0;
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
    m_youtube4KStream.reset();
    m_watchError[int(Road::youtube4K)] = 0;
    m_watchedAt[int(Road::youtube4K)] = 0;
    m_youtube4KFolder = FileEventStream::watchedFolder(folder);
    const bool locked = startRoad(Road::youtube4K);
    updateWatchStatus();
    if (!locked) lookAtFolders();
}

}  // namespace kestrune
