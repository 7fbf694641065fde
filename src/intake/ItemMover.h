#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>

namespace kestrune {

// Moves a download into a project without ever replacing what is already there, also when the
// project lies on another file system. Within one file system a move is one rename that refuses
// an existing target. Across file systems the item is copied under a hidden temporary name beside
// its new name (StagedWrite), checked (every file's size; its content read into a digest, by which
// a later start knows the copy) and flushed, and renamed into place only then; a cut leaves at
// most that temporary, which a later sweep removes. A folder's entries take names the new disk can
// hold, numbered where two meet there ("Kick.wav" and "kick.wav" on a disk that ignores case). The
// source is removed last, and only while it still is what was copied (CopiedSource): a new file a
// downloader put under its name meanwhile stays. A failed copy is removed again and the source
// stays untouched. A move cut off between the two is finished at the next start (UnfinishedMoves),
// which hands on its `note` (what the caller records of the move).
// A move with a `key` is in the journal from before it takes its name, within one file system too,
// until the caller's record of it is written (UnfinishedMoves::recorded(key)), so that a cut before
// that leaves the record to the next start, not the item without one. `beforeNaming`, when given,
// runs before the item leaves its name: right before it takes the new one, once the move is in the
// journal (a caller's own note of the move waits there for its write, which went on meanwhile).
// `sourceStayed`, when given, is told whether the copy is in place but its source could not be
// removed (its disk read-only, its folder away): the item then stands in both places.
class ItemMover {
public:
    // Moves the file, link or folder `from` to `to`, whose folder must exist. 0 or an errno value:
    // EEXIST when something lies at `to` (it is left as it was).
    static int move(const QString& from, const QString& to, const QByteArray& note = {}, const QUuid& key = {},
                    const std::function<void()>& beforeNaming = {}, bool* sourceStayed = nullptr);

    // Puts `from` in place of what lies at `to` (the user chose to replace it). The new item first
    // goes beside `to` under a hidden name (a rename, or across file systems a checked and flushed
    // copy with the source kept), is then swapped in, and only then is the old item removed, and
    // a copied source last. A failure before the swap leaves both as they were and no hidden copy.
    // ENOENT when `from` is gone; EINVAL when both name the same item. Nothing at `to`: a move.
    static int replace(const QString& from, const QString& to, const QByteArray& note = {}, const QUuid& key = {},
                       const std::function<void()>& beforeNaming = {}, bool* sourceStayed = nullptr);

    // Test hook: the next copy across file systems fails with EIO half-way through the file that
    // follows `files` completely copied files (negative = off).
    static void setCopyFailureForTesting(int files);
    // Test hook: runs once half-way through the first file of the next copy across file systems
    // (empty: off), on the copying thread.
    static void setMidCopyForTesting(std::function<void()> hook);
};

}  // namespace kestrune
