#pragma once

#include "platform/FolderIdentity.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kestrune {

// One change below a watched folder.
struct FileEvent {
    enum Flag : unsigned {
        created = 0x01,
        renamed = 0x02,   // both the old and the new name of a move are reported
        modified = 0x04,  // a file closed for writing; with Options::reportWrites, let go (see there)
        removed = 0x08,
        isFile = 0x10,
        isDirectory = 0x20,
        rescanned = 0x40,  // found by a rescan after the kernel queue overflowed, not seen happening;
                           // with Options::reportWrites, the watched folder itself so marked comes
                           // first: the handles counted so far are forgotten
        listed = 0x80,     // found by listing a folder that was just made or moved in (or, with
                           // Options::listChangedSince, the watched folder), not seen happening
        written = 0x100,   // (Options::reportWrites) a file has a writer: its first write since it was
                           // last let go (or since `writerClosed`), or renamed inside the tree with one
        writerClosed = 0x200,  // (Options::reportWrites) closed for writing while other handles the
                               // stream saw opened on it stay open (or renamed inside the tree so): not
                               // let go yet
    };
    QString path;
    unsigned flags = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

// Watches a folder with inotify on a thread of its own and delivers file-level events there, in
// order, one batch per read. Recursive streams watch every sub-folder: a new sub-folder is reported,
// then watched, then scanned, so files written into it before its watch existed are still reported
// (after the folder), marked `listed`. A folder moved in is watched, and its contents are reported
// only with Options::reportMovedIn; a rename inside the tree keeps the watches of the moved folder
// under their new paths; a queue overflow rescans the whole tree. Only changes after start() are
// reported (but see Options::listChangedSince): the entries seen (those there at start and those
// reported since, by name and inode) are the baseline, and a rescan reports only entries missing
// from it.
class FileEventStream {
public:
    using EventHandler = std::function<void(const QList<FileEvent>&)>;
    // errno and the folder concerned; ENOSPC means the user's inotify watch limit is reached.
    // ENOENT with the watched folder itself: it was deleted, moved away or unmounted, and the
    // stream will report nothing more (told once).
    using ErrorHandler = std::function<void(int error, const QString& path)>;

    struct Options {
        bool recursive = true;
        bool reportMovedIn = false;  // report the entries of a folder moved in, as `created | listed`
        // Count the handles on each file, whoever's process holds them. inotify reports an open
        // without its mode and one close for each open, for writing or not; a file is reported
        // `written` at its first write, and let go (`modified`) once no write came after its last
        // close for writing and every handle seen opened since has closed, whatever its mode. A
        // rename inside the tree carries the count. The kernel folds identical events not yet
        // read into one, so handles opened (or closed) in the same instant count as one: a count
        // can miss a handle opened together with another, or stay up after a folded close.
        // Handles opened before the stream saw the file are known only by their writes and closes.
        bool reportWrites = false;
        // The watched folder itself may be a link (a Downloads folder kept on another disk): it is
        // watched where it leads. Links below it are never followed either way.
        bool followLinkedFolder = false;
        // What the folder held when it was found (list()); none: what it holds at start. The
        // entries found at start that are not in it (by path, at any depth) are reported first, as
        // `created | listed`, whatever their times: a folder found again before its watch could be
        // set offers what arrived since, and not what lay there then.
        std::optional<QSet<QString>> baseline;
        // Asked in start(), before the folder is watched, with what its path names: false keeps
        // the stream from starting (start() gives ESTALE), as does the path coming to name another
        // folder while its watch is set. None: any folder.
        std::function<bool(const FolderIdentity& folder)> admit;
        ErrorHandler onError;  // called on the stream's thread (or in start() for the first walk)
        // Test hook: an errno to fail adding the watch of a folder with, or 0.
        std::function<int(const QString& folder)> watchFault;
    };

    // The folder a stream started on `folder` watches: absolute and cleaned.
    static QString watchedFolder(const QString& folder);
    // The paths of the entries below `folder` (at any depth when `recursive`, links not
    // followed but the folder's own), as a stream started on it now would take them for its
    // baseline; none when the folder cannot be listed. May wait on the folder's disk.
    static std::optional<QSet<QString>> list(const QString& folder, bool recursive);

    FileEventStream(const QString& folder, EventHandler handler, Options options);
    FileEventStream(const QString& folder, EventHandler handler);
    ~FileEventStream();  // stops
    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    // 0 once watching, else an errno (the folder missing or not a folder, no inotify instance, no
    // watch for the folder itself, or ESTALE: not admitted). Starting a running stream does nothing.
    // The same as watch(), then deliver().
    int start();
    // The watches and the first listing, which wait on the folder's disk: on any thread, so that
    // a slow disk stalls no other work. Events are kept from here on, and delivered once deliver()
    // is called; a stream never delivered is ended by stop() or its destruction as ever.
    int watch();
    // Starts the thread that hands over what the first listing found and every event since
    // watch(), in order. Touches no disk. Does nothing unless watch() succeeded.
    void deliver();
    // Asks the running stream to stop without waiting for it: no handler call starts after this
    // returns (one under way ends as it will). stop() or the destruction still ends its thread.
    void stopSoon();
    // After stop() returns no handler call is running or will run. Never call it from the handler.
    void stop();
    // Test hook: behaves as if the kernel's event queue overflowed now (pending events are lost,
    // then the tree is rescanned).
    void simulateOverflow();
    bool isRunning() const;
    QString folder() const;
    // What the running stream watches; none when it is not running, or when the path came to name
    // another folder while its watch was being set (the watch may be on either).
    std::optional<FolderIdentity> identity() const { return m_identity; }

private:
    class Worker;
    QString m_folder;
    EventHandler m_handler;
    Options m_options;
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
    std::optional<FolderIdentity> m_identity;
};

}  // namespace kestrune
