#pragma once

#include "foldersync/FileKey.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// One file found by a walk.
struct WalkedFile {
    QString path;            // the root as given, then the names below it
    QString relativeFolder;  // of its folder below the root, "" for the root itself
    FileStamp stamp;         // the target's, for a link; empty when the walk was asked for none
    bool decodable = true;   // false: a name was not valid UTF-8, so `path` cannot reach the file
};

// Walks a tree the way imports see it: names starting with "." are skipped, folders and nothing
// inside them; every other folder is entered; a link counts as what it points at, but a linked
// folder is never entered (the tree cannot lead out of itself); only regular files are listed.
// Pre-order, in directory order. `accept` sees each file name before anything else is read.
class FolderWalk {
public:
    using NameFilter = std::function<bool(const QString& name)>;
    // Without stamps a regular file is listed from its folder entry alone: no stat a file.
    enum class Stamps { read, skip };

    // None when the root is not a folder that can be listed. The root itself may be a link.
    static std::optional<QList<WalkedFile>> walk(const QString& root, const NameFilter& accept = {},
                                                 Stamps stamps = Stamps::read);
};

}  // namespace kestrune
