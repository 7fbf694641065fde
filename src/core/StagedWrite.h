#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune {

// One item (a file, a folder, a link) written into a user's folder the one way that never leaves
// half an item under a real name: it is made under a hidden temporary name beside its target (its
// folder in the journal first, StagedWriteJournal), filled by the caller, flushed, and only then
// renamed into place. Dropped before that, the temporary goes with it; cut off, it is what a later
// sweep removes.
class StagedWrite {
public:
    enum class Kind { file, folder, link };

    // Makes the temporary beside `target`: a file open for writing, an empty folder, or a link to
    // `linkText`; a file or folder with the modes the umask gives (a move gives it the source's).
    StagedWrite(const QString& target, Kind kind, const QByteArray& linkText = {});
    ~StagedWrite();
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;

    int error() const { return m_error; }  // of making the temporary; 0 when it stands
    const QByteArray& path() const { return m_path; }
    int descriptor() const { return m_fd; }  // a file's, until it is flushed

    // Flushes the temporary (a file's data; a folder's whole disk, so all it holds) and renames it
    // to `target`, never replacing: EEXIST when taken, the temporary then kept for another name.
    // `overAFile`: a file at `target` is replaced in the same step (never a folder: EISDIR).
    int commit(const QString& target, bool overAFile = false);
    // Flushes it and puts it in the place of what lies at `target`, which the user chose to replace
    // (swapIn). The old item then goes with this object.
    int replace(const QString& target);

    // A small file (a record, a report) written whole under `target` this one way; a file that
    // stands there is replaced only when `replacing` (EEXIST otherwise). 0, or the errno.
    static int writeFile(const QString& target, const QByteArray& bytes, bool replacing);

    // Swaps `item` with what lies at `target`: in one step where the disk can; elsewhere the old
    // item first goes aside under a claim beside it, and comes back when `item` cannot follow.
    // Afterwards the old item stands at `item` or is gone; the caller removes what is left there.
    static int swapIn(const QByteArray& item, const QString& target);

    // fsync of the folder holding `path`, so that a rename into it lasts through a power cut.
    static void flushFolderOf(const QByteArray& path);

private:
    int flush();

    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
    Kind m_kind;
    bool m_placed = false;
};

}  // namespace kestrune
