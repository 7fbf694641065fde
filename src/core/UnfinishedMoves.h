#pragma once

#include "core/CopiedSource.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>

namespace kestrune {

// A move cut off after its copy took its name and before its source went would leave the item in
// both places; one cut off before its record reached the history would leave it filed with no
// record. Before the item takes its name the move goes into the journal (StagedWriteJournal, in the
// same atomic write as its names): where the copy will stand and what it is, the source as it was
// read (CopiedSource), and a note for whoever records the move, under a key. The next start
// finishes it: where the copy stands under its name, the source goes (only while it still is what
// was copied) and the note is handed on; where it does not, the move never happened and the sweep
// removes what it left. A move with a key stays until its record is in the history (recorded()),
// however the program ends in between; one without leaves once its source went.
class UnfinishedMoves {
public:
    // Before the item at `staged` (a copy's temporary, or the item itself where one rename moves
    // it) is renamed to `destination`; a null id when there was nothing to write (the staged item
    // is gone).
    static QUuid begin(const CopiedSource& read, const QByteArray& staged, const QString& destination,
                       const QByteArray& note, const QUuid& key = {});
    // The move failed, or its source went (or stays for good) and it has no record to wait for.
    static void end(const QUuid& move);
    // The history holds the record of the moves with `key`: they leave the journal. Any thread.
    static void recorded(const QUuid& key);

    // Finishes the moves an earlier run left, before the start's sweep puts their claimed sources
    // back; `finished` gets each finished move's note (on this thread), whose record is then
    // expected through recorded(). A move whose source's folder is on a disk not plugged in stays
    // past its record, and is finished again (run once more when a disk is mounted) until the
    // claims of its source there are judged by what was copied. Gives how many were finished.
    static int finishEarlier(const std::function<void(const QByteArray& note)>& finished);
    // Whether the move of an earlier run under `key` (or one without a key, of an earlier version)
    // put the copy of `source` under its name, so that the start finishes it: the source goes, and
    // nothing is to be done with it again. A move under another key (another filing of a download
    // of that name) says nothing. Reads the disk.
    static bool placedEarlier(const QString& source, const QUuid& key);
    // A move's note with where its copy was to stand, `destination`, replaced by where it stands.
    static QByteArray noteStandingAt(const QByteArray& note, const QString& destination, const QString& standing);
};

}  // namespace kestrune
