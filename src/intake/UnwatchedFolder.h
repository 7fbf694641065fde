#pragma once

#include <QList>
#include <QString>

namespace kestrune {

// A folder the Downloads watcher is to watch and cannot watch now, and why. It is tried again
// until it can be watched.
struct UnwatchedFolder {
    enum class Role {
        downloads,        // the Downloads folder, or the custom one that takes its place
        videoDownloader,  // the video downloader's output folder
    };
    enum class Reason {
        missing,          // not there: deleted, moved, or on a disk that is not connected
        notAFolder,       // a file (or a link to one) has its name
        noAccess,         // the system refuses to let the program read it
        outOfWatches,     // the user's limit of watched folders is reached
        outOfInstances,   // the user's limit of inotify instances (programs watching folders) is reached
        replaced,         // its path came to name another folder, whose lock is not held yet
        other,            // `error` says what
    };

    Role role = Role::downloads;
    QString folder;
    int error = 0;  // the errno the watch failed with (ESTALE: not yet under its lock, see `replaced`)

    Reason reason() const;
    bool operator==(const UnwatchedFolder&) const = default;
};

using UnwatchedFolders = QList<UnwatchedFolder>;

}  // namespace kestrune
