#pragma once

#include "core/StagedWriteJournal.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kestrune {

// Where a folder the program wrote into stands now. At its path, unless that path holds another
// folder or none: the user renamed it (or a folder above it), or its disk was mounted again at
// another place. Elsewhere a folder is taken for it only when it is that folder: the same item on a
// disk whose numbers last across mounts, or a folder that holds a name the program made in it
// (random, so no other folder holds it).
class StagedWriteFolderSearch {
public:
    struct Found {
        QString path;
        StagedWriteJournal::ItemId id;
        QList<QByteArray> listing;  // its entries, sorted
    };

    // The folder listed at `path` as `id` (none: an older journal's, known by its path alone),
    // in which the names `begun` were made.
    static std::optional<Found> find(const QString& path, const std::optional<StagedWriteJournal::ItemId>& id,
                                     const QSet<QByteArray>& begun);

    // Whether the numbers of the disk holding `path` last when it is mounted again (a file
    // system id of its own), so that an item elsewhere with the same numbers is the same item.
    static bool numbersLast(const QString& path);

private:
    static std::optional<Found> look(const QString& path);
    static QStringList elsewhere(const QString& path);
};

}  // namespace kestrune
