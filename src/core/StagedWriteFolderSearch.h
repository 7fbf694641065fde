#pragma once

#include "core/StagedWriteJournal.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrune {

// Where a folder the program wrote into stands now. At its path, unless that path holds another
// folder or none: the user renamed it or folders above it (any of them, however many), moved its
// project to another disk, or its disk was mounted again at another place. A folder is taken for
// it only when it is that folder: one that holds a name the program made in it (random, so no
// other folder holds it), or the same item on a disk whose numbers last across mounts, or on the
// same disk, known by the identity its file system carries (FileSystemType::identityOf). Another
// disk in its disk's place is never taken for it, whatever numbers it gives its folders. Where its
// disk cannot tell (no identity), the folder at its path with its numbers is taken, as is the
// folder at its path of an entry known by its path alone, where no folder holding its names is
// found. It is looked for where one rename or a mount would have put it first, then below the
// nearest folder above it that is still there and below the places the program writes into
// (setPlaces), and last below every disk mounted, nearest first and within a bound.
class StagedWriteFolderSearch {
public:
    enum class Reach {
        near,        // at its path, and where one rename or a mount would have put it
        everywhere,  // also below the nearest folder above it that is there, the places, every disk
    };
    struct Found {
        QString path;
        StagedWriteJournal::ItemId id;
        QList<QByteArray> listing;  // its entries, sorted
    };
    // Called with each folder a walk meets: true ends the walk there.
    using Visit = std::function<bool(const Found& folder)>;

    // The folder listed at `path` as `id` (none: known by its path alone) on the disk of identity
    // `disk` (empty: unknown), in which the names `begun` were made.
    static std::optional<Found> find(const QString& path, const std::optional<StagedWriteJournal::ItemId>& id,
                                     const QByteArray& disk, const QSet<QByteArray>& begun, Reach reach = Reach::near);

    // The folders a search everywhere looks below before the disks: where the program writes (the
    // watched folders, the projects folders). Any thread.
    static void setPlaces(const QStringList& places);

    // Test hook: a search looks on the disks mounted at or below these folders alone (empty: on
    // every disk), so that a test's search does not walk into the disks other tests mount meanwhile.
    static void setDisksForTesting(const QStringList& roots);

    // Calls `visit` with `root` and then every folder below it, nearest first (hidden folders and
    // links passed over), until it says to stop or `budget` folders were visited (the budget goes
    // down with each). False when `visit` stopped it.
    static bool walkFolders(const QString& root, const Visit& visit, int& budget);
    // The first item named `name` in `root` or a folder below it, nearest first, that `isIt` takes
    // (given its path), within `budget` folders; none when there is none.
    static std::optional<QString> findNamed(const QString& root, const QByteArray& name,
                                            const std::function<bool(const QString& path)>& isIt, int& budget);
    // The nearest folder above `path` that is still there, the root of everything left out (a
    // search below it would be one of every disk); empty when there is none.
    static QString nearestFolderAbove(const QString& path);

    // Whether the numbers of the disk holding `path` last when it is mounted again (a file
    // system id of its own; never FAT's or exFAT's), so that an item elsewhere with the same
    // numbers is the same item.
    static bool numbersLast(const QString& path);

    // How many folders a search looks at below each place, and below each projects folder where
    // what is looked for may lie in any project.
    static constexpr int kFoldersPerPlace = 5000;
    static constexpr int kFoldersPerProjectsFolder = 50000;

private:
    static std::optional<Found> look(const QString& path);
    static QStringList elsewhere(const QString& path);
    static QStringList places();
    static QStringList deepRoots(const QString& path);
    // The folders disks are mounted at, the system's own and the root left out: any of them may be
    // where a disk came back, or where a project went.
    static QStringList mountPoints();
};

}  // namespace kestrune
