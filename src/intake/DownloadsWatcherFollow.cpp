#include "intake/DownloadsWatcher.h"

#include <tuple>

// Following the items the watcher handed over (and the cloud parts it holds) by identity, so
// that a rename within the watched folder moves their rows and a file that leaves takes its row.

namespace kestrune {

QStringList DownloadsWatcher::departLocked(const QString& path, bool deleted) {
    const QString below = path + u'/';
    QStringList gone;
    bool departed = false;
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (it.key() != path && !it.key().startsWith(below)) {
            ++it;
            continue;
        }
        if (!deleted) {
            m_departures.append({it.key(), path, *it, ++m_lastDeparture});
            departed = true;
        } else if (it->cloudGroup.isEmpty()) {
            gone.append(it.key());
        }
        it = m_followed.erase(it);
    }
    if (departed) after(m_options.intervals.departureMs, [this, upTo = m_lastDeparture] { settleDepartures(upTo); });
    return gone;
}

bool DownloadsWatcher::followArrival(const QString& path, Road road, bool listed) {
    bool arrivedItself = false;
    QList<std::pair<QString, std::optional<QString>>> moves;
    QList<std::pair<QString, QString>> movedParts;
    {
        QMutexLocker lock(&m_lock);
        const FileStatus status = FileSystem::status(path);
        if (status.kind == FileKind::missing) return false;
        const FileId arrived = idOf(status);
        // Another file took the name of a followed one: that one is gone, unannounced (the new
        // download that replaced it takes its row when handed over).
        if (const auto it = m_followed.find(path); it != m_followed.end() && it->id != arrived) m_followed.erase(it);
        // Followed things that are now at `now`: whose leaving was seen (the entry itself, or one
        // below a folder that left and came back as this one)...
        QList<std::tuple<QString, Followed, QString, FileStatus>> found;  // old path, what, now, its status
        for (auto it = m_departures.begin(); it != m_departures.end();) {
            QString now;
            FileStatus nowStatus = status;
            if (it->followed.id == arrived) {
                now = path;
            } else if (status.kind == FileKind::directory && it->path != it->leftAs) {
                const QString candidate = path + it->path.mid(it->leftAs.size());
                nowStatus = FileSystem::status(candidate);
                if (it->followed.id == idOf(nowStatus)) now = candidate;
            }
            if (now.isEmpty()) {
                ++it;
                continue;
            }
            found.append({it->path, it->followed, now, nowStatus});
            it = m_departures.erase(it);
        }
        // ...or, found by listing a folder too new to have been watched when it was moved in,
        // whose leaving is still to be reported. Another name of the same file that is still
        // there is a link.
        if (found.isEmpty() && listed) {
            for (auto it = m_followed.begin(); it != m_followed.end(); ++it) {
                if (it.key() == path || it->id != arrived || idOf(FileSystem::status(it.key())) == arrived) continue;
                found.append({it.key(), *it, path, status});
                releaseCloudPartLocked(it.key());
                m_followed.erase(it);
                break;
            }
        }
        for (const auto& [from, followed, now, nowStatus] : found) {
            arrivedItself = arrivedItself || now == path;
            const bool isPart = !followed.cloudGroup.isEmpty();
            m_knownFiles.insert(now, nowStatus.inode);
            // Put into a folder that was handed over or set aside, or renamed to what is no
            // download: it is no item of its own any more. (A folder still being checked may yet
            // be let go; should it become an item, its move takes this one away.)
            if (isInsideTakenFolderLocked(now, false) || !passesFirstFilter(now, nowStatus, road)) {
                if (!isPart) moves.append({from, std::nullopt});
                continue;
            }
            m_followed.insert(now, followed);  // what another item had here was replaced
            if (isPart) {
                m_cloudParts[followed.cloudGroup].insert(now);
                m_processingFiles.insert(now);
                movedParts.append({from, now});
            } else {
                moves.append({from, now});
            }
        }
    }
    for (const auto& [from, to] : movedParts) m_options.merger->movePart(from, to);
    for (const auto& [from, to] : moves) announceMove(from, to);
    return arrivedItself;
}

void DownloadsWatcher::settleDepartures(quint64 upTo) {
    QStringList gone;
    {
        QMutexLocker lock(&m_lock);
        m_departures.removeIf([&](const Departure& departed) {
            if (departed.serial > upTo) return false;
            // A download handed over at the same path since has taken the place of this one.
            if (departed.followed.cloudGroup.isEmpty() && !m_followed.contains(departed.path)) {
                gone.append(departed.path);
                m_shownBefore.insert(departed.followed.id);
            }
            return true;
        });
    }
    for (const QString& path : gone) announceMove(path, std::nullopt);
}

void DownloadsWatcher::announceMove(const QString& oldPath, const std::optional<QString>& newPath) {
    QMetaObject::invokeMethod(
        this,
        [this, oldPath, newPath] {
            if (onItemMoved) onItemMoved(oldPath, newPath);
        },
        Qt::QueuedConnection);
}

}  // namespace kestrune
