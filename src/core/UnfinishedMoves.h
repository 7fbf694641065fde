#pragma once

#include "core/CopiedSource.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>

namespace kestrune {

// A move across disks cut off after its copy took its name and before its source went would leave
// the item in both places. Before the copy is renamed into place the move goes into the journal
// (StagedWriteJournal, in the same atomic write as its names): where the copy will stand and what it
// is, the source as it was read (CopiedSource), and a note for whoever records the move. The next
// start finishes it: where the copy stands under its name, the source goes (only while it still is
// what was copied) and the note is handed on; where it does not, the move never happened and the
// sweep removes what it left.
class UnfinishedMoves {
public:
    // Before the item at `staged` is renamed to `destination`; a null id when there was nothing to
    // write (the staged item is gone).
    static QUuid begin(const CopiedSource& read, const QByteArray& staged, const QString& destination,
                       const QByteArray& note);
    // The source went, or stays for good.
    static void end(const QUuid& move);

    // Finishes the moves an earlier run left, before the start's sweep puts their claimed sources
    // back; `finished` gets each finished move's note (on this thread). Gives how many were finished.
    static int finishEarlier(const std::function<void(const QByteArray& note)>& finished);
};

}  // namespace kestrune
