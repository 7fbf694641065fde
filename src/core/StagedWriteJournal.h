#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// Where the program's own temporaries in the user's folders may stand, so that what a cut-off
// write left (a crash, a power cut, a quit that gave up, a disk pulled out) is removed later.
// Every write into a user's folder goes to a temporary name beside its target and is renamed into
// place once complete (StagedWrite, the card copy); a source about to be removed is first claimed by
// a rename to a hidden name beside it (CopiedSource). Before the first such name is made in a
// folder, that folder is added to a small journal in the program's own folder, written atomically.
//
// At the next start every folder of the journal is swept; one a sweep cannot reach (its disk not
// plugged in) stays in the journal and is swept before it is next written into, or when a card
// offload next uses the project it lies in. A sweep removes the program's temporaries and puts
// claimed sources back under their names (numbered when the name was taken meanwhile), passing
// over every name this process is still using. Only the program's own name patterns are touched,
// and only in folders it wrote into, so nothing of the user's is ever removed by name.
class StagedWriteJournal {
public:
    // ".<name>.kestrune-XXXXXX", a temporary; ".<name>.kestrune-claim-XXXXXX", a claimed source.
    enum class Kind { temporary, claim };
    static constexpr char kFileName[] = "staged_writes.json";

    // The journal in the program's own folder.
    static StagedWriteJournal& shared();
    explicit StagedWriteJournal(QString file);

    // A new name of that kind beside `target` (random, cut so that it fits where the target's name
    // fits), not yet made.
    static QByteArray freshName(const QString& target, Kind kind);
    // The card copy's temporary beside a clip: "<clip name>.cardkeep-tmp" (shortened where that
    // would not fit), where the verified copy is written and checked before it takes the clip's name.
    static QByteArray cardCopyName(const QString& destination);

    // A temporary or claim is about to be made at `path`: its folder is swept first when a cut may
    // have left something there, then listed in the journal, and the name is held until end() or
    // discard(). 0, or the errno of a folder that cannot be read (nothing is held then).
    int begin(const QByteArray& path);
    // The name was renamed away (`leftBehind`: it still stands and could not be removed, so its
    // folder is swept again later).
    void end(const QByteArray& path, bool leftBehind = false);
    // Removes what stands at the name (a folder with all it holds, links not followed) and ends it.
    // False when something was left.
    bool discard(const QByteArray& path);

    // Renames a claim back to `original`, or to the first free numbered name beside it when that
    // was taken meanwhile. False when it could not be renamed.
    static bool putBack(const QByteArray& claim, const QString& original);

    // Sweeps every folder of the journal (at start); those swept clean leave it. Gives how many
    // names were removed or put back.
    int sweepAll();
    // The same for the folders of the journal at or below `root`.
    int sweepBelow(const QString& root);

private:
    struct FolderId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FolderId&) const = default;
    };
    struct Held {
        FolderId folder;
        QByteArray name;
        QString folderPath;
        int count = 0;
        bool writing = true;  // false: a sweep's own hold while it removes or puts back the name
    };

    void loadLocked();
    void saveLocked();
    // Removes or puts back what a cut left in one folder; the folder leaves the unswept ones when
    // it could be read and everything went.
    int sweep(const QString& folder);
    bool holdForSweep(const QByteArray& path, const FolderId& folder, const QByteArray& name);
    void release(const QByteArray& path, bool leftBehind);
    static std::optional<FolderId> idOf(const QString& folder);

    QString m_file;
    QMutex m_mutex;
    bool m_loaded = false;
    QSet<QString> m_listed;    // as the journal file has them
    QSet<QString> m_unswept;   // may hold what a cut left
    QHash<QString, int> m_busy;  // names held per folder
    QHash<QByteArray, Held> m_held;
};

}  // namespace kestrune
