#include "core/StagedWriteFolderSearch.h"

#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace kestrune {

namespace {

// How far above a folder that is gone its renamed ancestor is looked for, and how many folders
// beside it are looked at: a user renames a folder or its project, not a whole tree.
constexpr int kLevelsUp = 3;
constexpr int kMaxBeside = 2000;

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

bool holdsAny(const QList<QByteArray>& listing, const QSet<QByteArray>& names) {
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

// Where disks are mounted: any of them may be where a disk came back.
QStringList mountPoints() {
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
    return points;
}

}  // namespace

bool StagedWriteFolderSearch::numbersLast(const QString& path) {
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

std::optional<StagedWriteFolderSearch::Found> StagedWriteFolderSearch::find(
    const QString& path, const std::optional<StagedWriteJournal::ItemId>& id, const QSet<QByteArray>& begun) {
    if (auto here = look(path)) {
        if (!id || *id == here->id || holdsAny(here->listing, begun)) return here;
    }
    if (!id && begun.isEmpty()) return std::nullopt;  // nothing would tell it from another folder
    for (const QString& candidate : elsewhere(path)) {
        auto there = look(candidate);
        if (!there) continue;
        if ((id && *id == there->id && numbersLast(candidate)) || holdsAny(there->listing, begun)) return there;
    }
    return std::nullopt;
}

}  // namespace kestrune
