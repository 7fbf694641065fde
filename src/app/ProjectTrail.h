#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrune {

// Where a project stands once folders above it were renamed. While a project is where its path
// says, the folders holding it (from the one holding its file or folder up to the last below the
// home folder) are remembered as what they are, their device and inode. Once the path leads
// nowhere, each of them is looked for by what it is in the folder above it, from the nearest still
// in its place down, so that any number of them renamed in their place is followed. The project's
// own file or folder keeps its name: renamed itself, it is not followed (its name is the
// project's). Any thread.
class ProjectTrail {
public:
    // Where the folders of a followed project stand now.
    struct Moved {
        QList<std::pair<QString, QString>> folders;  // old path, path now; nearest first
        // `path` at its place now when it lay in one of those folders; else as it was.
        QString rebased(const QString& path) const;
    };

    // Remembers the folders above `path` (a clean absolute path) as they are now, while something
    // is there. Reads the disk.
    void remember(const QString& path, const QString& home);
    // Remembers `folder` itself too, with the folders above it and the home folder (or "/") that
    // holds them: a projects folder renamed in its place is followed, its name being no project's,
    // also right below the home folder. Reads the disk.
    void rememberFolder(const QString& folder, const QString& home);
    // Where the folders above `path`, which is no longer there, went: none when they were not
    // remembered, are in their place, or were not found by what they are. Reads the disk.
    std::optional<Moved> follow(const QString& path) const;
    // Forgets every path but those.
    void keepOnly(const QSet<QString>& paths);

private:
    struct Folder {
        QString path;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    void rememberFrom(const QString& path, const QString& first, const QString& home, bool withBound);

    mutable std::mutex m_mutex;
    QHash<QString, QList<Folder>> m_trails;  // the project's path -> the folders above it, nearest first
};

}  // namespace kestrune
