#pragma once

#include "core/StagedWriteJournal.h"
#include "core/StagedWriteNames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// What the journal's files share: reading a folder's names and the program's names in it.
namespace kestrune::stagedwrite {

// Removes an entry, a folder with all it holds; links are removed, never followed.
inline bool removeEntry(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.constData()) == 0 || errno == ENOENT;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return !error;
}

inline QString folderOf(const QByteArray& path) { return QDir::cleanPath(QFileInfo(QFile::decodeName(path)).path()); }
inline QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The entries of a folder, sorted; none when it cannot be listed.
inline std::optional<QList<QByteArray>> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir)) names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The whole name of a claim among the paths it may stand for: the one whose claims are made under
// the claim's name (cut to fit, and so not whole itself).
inline QByteArray wholeNameAmong(const QStringList& known, const QByteArray& claim) {
    for (const QString& path : known) {
        QByteArray made = nameOf(StagedWriteJournal::freshName(path, StagedWriteJournal::Kind::claim));
        made.chop(kRandomLength);
        if (claim.chopped(kRandomLength) == made) return QFile::encodeName(QFileInfo(path).fileName());
    }
    return {};
}

// Whether a folder holds a hidden name of the program's own.
inline bool holdsOwnName(const QList<QByteArray>& listing) {
    return std::any_of(listing.cbegin(), listing.cend(), [](const QByteArray& name) {
        QByteArray original;
        return name.startsWith('.') && leftKindOf(name, original) != LeftKind::none;
    });
}

// The names begun in a folder, by which it is known where its numbers did not last.
inline QSet<QByteArray> begunIn(const QHash<QByteArray, QByteArray>& names) {
    QSet<QByteArray> begun;
    for (auto it = names.cbegin(); it != names.cend(); ++it) begun.insert(it.key());
    return begun;
}

}  // namespace kestrune::stagedwrite
