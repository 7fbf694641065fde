#include "core/StagedWriteFolderSearch.h"

#include "core/PathChecks.h"
#include "platform/FileSystemType.h"
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QQueue>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace kestrune {

namespace {

// How far above a folder that is gone its renamed ancestor is looked for at once, and how many
// folders beside it are looked at, before a deep search.
constexpr int kLevelsUp = 3;
constexpr int kMaxBeside = 2000;

QMutex g_placesMutex;
QStringList g_places;
QStringList g_disksForTesting;

std::optional<QList<QByteArray>> listingOf(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.append(QByteArray(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsAnyOf(const QList<QByteArray>& listing, const QSet<QByteArray>& names) {
    return std::any_of(listing.cbegin(), listing.cend(), [&](const QByteArray& name) { return names.contains(name); });
}

// The folders below `folder`, at most kMaxBeside of them.
QStringList foldersIn(const QString& folder) {
    QStringList found;
    const QByteArray encoded = QFile::encodeName(folder);
    for (const QByteArray& name : listingOf(encoded).value_or(QList<QByteArray>())) {
        if (found.size() >= kMaxBeside) break;
        const QString path = folder + u'/' + QFile::decodeName(name);
        if (QFileInfo(path).isDir()) found.append(path);
    }
    return found;
}

// Breadth first below `root`, each folder once across the calls that share `seen`.
bool walkBelow(const QString& root, const StagedWriteFolderSearch::Visit& visit, int& budget, QSet<QString>& seen) {
    QQueue<QString> waiting;
    waiting.enqueue(QDir::cleanPath(root));
    while (!waiting.isEmpty() && budget > 0) {
        const QString folder = waiting.dequeue();
        if (seen.contains(folder)) continue;
        seen.insert(folder);
        const QByteArray encoded = QFile::encodeName(folder);
        DIR* dir = ::opendir(encoded.constData());
        if (!dir) continue;
        --budget;
        QList<QByteArray> names;
        QStringList below;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            names.append(QByteArray(name));
            if (name[0] == '.') continue;  // a hidden folder is no place a user keeps work in
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::lstat((encoded + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder) below.append(folder + u'/' + QFile::decodeName(name));
        }
        ::closedir(dir);
        const auto id = StagedWriteJournal::folderIdOf(folder);
        if (!id) continue;
        std::sort(names.begin(), names.end());
        if (visit({folder, *id, std::move(names)})) return false;
        std::sort(below.begin(), below.end());
        for (const QString& next : std::as_const(below)) waiting.enqueue(next);
    }
    return true;
}

}  // namespace

QStringList StagedWriteFolderSearch::mountPoints() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    static const QStringList kSystem = {"/proc", "/sys", "/dev", "/run/user"};
    QStringList points;
    for (const MountEntry& entry : VolumeMonitor::parseMountInfo(table.readAll())) {
        const QString& point = entry.mountPoint;
        const bool system = point == u'/' || std::any_of(kSystem.cbegin(), kSystem.cend(), [&](const QString& s) {
                                return point == s || point.startsWith(s + u'/');
                            });
        if (!system && !points.contains(point)) points.append(point);
    }
    QMutexLocker lock(&g_placesMutex);
    if (!g_disksForTesting.isEmpty())
        points.removeIf([](const QString& point) {
            return std::none_of(g_disksForTesting.cbegin(), g_disksForTesting.cend(),
                                [&](const QString& root) { return PathChecks::isUnder(point, root); });
        });
    return points;
}

void StagedWriteFolderSearch::setDisksForTesting(const QStringList& roots) {
    QMutexLocker lock(&g_placesMutex);
    g_disksForTesting = roots;
}

bool StagedWriteFolderSearch::numbersLast(const QString& path) {
    // FAT and exFAT number their items anew at each mount, whatever id their driver gives.
    const FileSystemKind kind = FileSystemType::of(path);
    if (kind == FileSystemKind::fat || kind == FileSystemKind::exfat) return false;
    struct statfs disk {};
    if (::statfs(QFile::encodeName(path).constData(), &disk) != 0) return false;
    int fsid[2];
    static_assert(sizeof fsid == sizeof disk.f_fsid);
    std::memcpy(fsid, &disk.f_fsid, sizeof fsid);
    return fsid[0] != 0 || fsid[1] != 0;
}

std::optional<StagedWriteFolderSearch::Found> StagedWriteFolderSearch::look(const QString& path) {
    const auto id = StagedWriteJournal::folderIdOf(path);
    if (!id) return std::nullopt;
    auto listing = listingOf(QFile::encodeName(path));
    if (!listing) return std::nullopt;
    return Found{path, *id, std::move(*listing)};
}

// Where a folder that left `path` may stand: beside it or its renamed ancestor's place, and at
// the same place below another mount point.
QStringList StagedWriteFolderSearch::elsewhere(const QString& path) {
    QStringList candidates;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // The nearest folder above that exists; the first one missing below it is the renamed one,
    // or the folder itself is when it stands at its path as another folder.
    qsizetype kept = parts.size() - 1;
    while (kept > 0 && parts.size() - kept <= kLevelsUp && !QFileInfo(u'/' + parts.mid(0, kept).join(u'/')).isDir())
        --kept;
    if (kept > 0 && parts.size() - kept <= kLevelsUp) {
        const QString above = u'/' + parts.mid(0, kept).join(u'/');
        const QString rest = parts.mid(kept + 1).join(u'/');
        for (const QString& renamed : foldersIn(above)) candidates.append(rest.isEmpty() ? renamed : renamed + u'/' + rest);
    }
    for (const QString& point : mountPoints()) {
        const QString base = point == u'/' ? QString() : point;
        for (qsizetype from = 1; from < parts.size(); ++from) candidates.append(base + u'/' + parts.mid(from).join(u'/'));
    }
    candidates.removeAll(path);
    candidates.removeDuplicates();
    return candidates;
}

// Where a search looks beyond the nearest places: below the nearest folder above `path` that is
// still there (not the root of everything), the places the program writes into, and every disk.
QStringList StagedWriteFolderSearch::deepRoots(const QString& path) {
    QStringList roots;
    if (const QString above = nearestFolderAbove(path); !above.isEmpty()) roots.append(above);
    roots += places();
    roots += mountPoints();
    roots.removeDuplicates();
    return roots;
}

bool StagedWriteFolderSearch::walkFolders(const QString& root, const Visit& visit, int& budget) {
    QSet<QString> seen;
    return walkBelow(root, visit, budget, seen);
}

std::optional<QString> StagedWriteFolderSearch::findNamed(const QString& root, const QByteArray& name,
                                                          const std::function<bool(const QString& path)>& isIt,
                                                          int& budget) {
    std::optional<QString> found;
    walkFolders(root, [&](const Found& there) {
        if (!there.listing.contains(name)) return false;
        const QString at = there.path + u'/' + QFile::decodeName(name);
        if (isIt(at)) found = at;
        return found.has_value();
    }, budget);
    return found;
}

QString StagedWriteFolderSearch::nearestFolderAbove(const QString& path) {
    QString above = QFileInfo(path).path();
    while (above.size() > 1 && !QFileInfo(above).isDir()) above = QFileInfo(above).path();
    return above.size() > 1 ? above : QString();
}

void StagedWriteFolderSearch::setPlaces(const QStringList& places) {
    QMutexLocker lock(&g_placesMutex);
    g_places.clear();
    for (const QString& place : places)
        if (!place.isEmpty()) g_places.append(QDir::cleanPath(place));
    g_places.removeDuplicates();
}

QStringList StagedWriteFolderSearch::places() {
    QMutexLocker lock(&g_placesMutex);
    return g_places;
}

std::optional<StagedWriteFolderSearch::Found> StagedWriteFolderSearch::find(
    const QString& path, const std::optional<StagedWriteJournal::ItemId>& id, const QByteArray& disk,
    const QSet<QByteArray>& begun, Reach reach) {
    // Whether a folder lies on the entry's disk: none where either cannot tell. Read once a device.
    QHash<std::uint64_t, QByteArray> identities;
    const auto sameDisk = [&](const Found& folder) -> std::optional<bool> {
        if (disk.isEmpty()) return std::nullopt;
        auto known = identities.find(folder.id.device);
        if (known == identities.end()) known = identities.insert(folder.id.device, FileSystemType::identityOf(folder.path));
        if (known->isEmpty()) return std::nullopt;
        return *known == disk;
    };
    const auto isIt = [&](const Found& there) {
        if (holdsAnyOf(there.listing, begun)) return true;
        if (!id || *id != there.id) return false;
        const std::optional<bool> same = sameDisk(there);
        return same ? *same : numbersLast(there.path);
    };
    // What stands at its path when nothing better is found: on its disk (its numbers changed as
    // the disk was mounted again), or where nothing else would tell.
    std::optional<Found> atPath;
    if (auto here = look(path)) {
        if (isIt(*here)) return here;
        const std::optional<bool> same = sameDisk(*here);
        if (same == false) {
            // Another disk in its disk's place: passed over.
        } else if (!id && begun.isEmpty()) {
            return here;  // known by its path alone, and nothing else would tell
        } else if (id && *id == here->id && !same) {
            return here;  // its numbers, on a disk that cannot tell
        } else if (same || !id) {
            atPath = std::move(here);
        }
    }
    if (!id && begun.isEmpty()) return std::nullopt;
    for (const QString& candidate : elsewhere(path)) {
        auto there = look(candidate);
        if (there && isIt(*there)) return there;
    }
    if (reach == Reach::near) return atPath;
    std::optional<Found> found;
    QSet<QString> seen{QDir::cleanPath(path)};
    for (const QString& root : deepRoots(path)) {
        int budget = kFoldersPerPlace;
        const bool whole = walkBelow(root, [&](const Found& folder) {
            if (isIt(folder)) found = folder;
            return found.has_value();
        }, budget, seen);
        if (!whole) break;
    }
    return found ? found : atPath;
}

}  // namespace kestrune
