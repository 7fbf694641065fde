#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace kestrune {

// Where the program's own temporaries in the user's folders may stand, so that what a cut-off
// write left (a crash, a power cut, a quit that gave up, a disk pulled out) is removed later.
// Every write into a user's folder goes to a temporary name beside its target and is renamed into
// place once complete (StagedWrite, the card copy); a source about to be removed is first claimed by
// a rename to a hidden name beside it (CopiedSource). Before such a name is made, it is added to a
// small journal in the program's own folder, written atomically, under the folder it stands in.
//
// A folder is known by what it is (its file system and inode, and the identity its disk's file
// system carries), not by its path: another folder at that path (another disk mounted in its place,
// whatever numbers it gives) is passed over and the entry kept, until the folder written into is
// back. A disk whose numbers change when it is mounted again (FAT, exFAT) is known by the names the
// journal holds for it and by its identity. A folder renamed (another made under its name or not),
// in a project renamed, or on its disk mounted again at another place, is found where it stands
// now (StagedWriteFolderSearch).
//
// At the next start every folder of the journal is swept; one a sweep cannot reach stays in the
// journal and is swept before it is next written into, when a card offload next uses the project
// it lies in, or when a disk is mounted (StagedWriteSweeper). A sweep removes the program's
// temporaries and puts claimed sources back under the whole names the journal recorded, else under
// the name the claim's own name holds (numbered when the name was taken meanwhile; removed instead
// where the same bytes stand under it, filed already), passing over every name this process is
// still using. Only the program's own name patterns are touched, and
// only in folders it wrote into, so nothing of the user's is ever removed by name. What a sweep
// could not remove (a tool of the last run still writing there) is swept once more when it has
// been left alone (sweepLeftBehind). A journal that cannot be decoded is kept aside, and what can
// still be read of it (folders, whole names) is swept as ever.
class StagedWriteJournal {
public:
    // ".<name>.kestrune-XXXXXX", a temporary; ".<name>.kestrune-claim-XXXXXX", a claimed source.
    enum class Kind { temporary, claim };
    static constexpr char kFileName[] = "staged_writes.json";

    // The journal in the program's own folder.
    static StagedWriteJournal& shared();
    explicit StagedWriteJournal(QString file);

    // A new name of that kind beside `target` (random, the name cut so that it fits where the
    // target's fits, its extension kept), not yet made.
    static QByteArray freshName(const QString& target, Kind kind);
    // The card copy's temporary beside a clip: "<clip name>.cardkeep-tmp" (shortened where that
    // would not fit), where the verified copy is written and checked before it takes the clip's name.
    static QByteArray cardCopyName(const QString& destination);

    // A temporary or claim is about to be made at `path`: its folder is swept first when a cut may
    // have left something there, the name is written into the journal, and held until end() or
    // discard(). A claim names in `original` the path it is put back to, whole however long.
    // 0, or the errno of a folder that cannot be read (nothing is held then).
    int begin(const QByteArray& path, const QString& original = {});
    // The temporary at `path`, begun here, is about to be renamed to `target` beside it through a
    // claim of the target's name: a cut between the two is finished by the sweep, which puts the
    // temporary in the claim's place instead of removing it.
    void placing(const QByteArray& path, const QString& target);
    // The name was renamed away (`leftBehind`: it still stands and could not be removed, so its
    // folder is swept again later).
    void end(const QByteArray& path, bool leftBehind = false);
    // Removes what stands at the name (a folder with all it holds, links not followed) and ends it.
    // False when something was left.
    bool discard(const QByteArray& path);

    // Renames a claim back to `original`, or to the first free numbered name beside it when that
    // was taken meanwhile. False when it could not be renamed.
    static bool putBack(const QByteArray& claim, const QString& original);
    // The same, unless what the claim holds is filed already: the same bytes stand under
    // `original`, or at `filed` (its copy, found where the journal could not tell of its move). It
    // is then removed, never put back beside its copy. False when it stays a claim.
    static bool putBackUnlessFiled(const QByteArray& claim, const QString& original, const QString& filed = {});
    // Whether two items hold the same bytes: files of one size and SHA-256, folders whose entries
    // at any depth do (whatever the names a disk gave them), links to the same text.
    static bool sameContent(const QByteArray& one, const QByteArray& other);
    // The claims that stand for `original`: beside it, or in the folder its folder is now (renamed,
    // or its disk mounted again elsewhere). `unreached`, when given, tells whether the folder the
    // journal lists for it could not be found (its disk not plugged in): a claim may stand there.
    QList<QByteArray> claimsOf(const QString& original, bool* unreached = nullptr);
    // Puts back under its name, in the folder where it stands, each claim of `original` that this
    // process is not using, unless filed (putBackUnlessFiled, its copy at `filed`). Gives how many
    // came back or, filed, went.
    int restoreClaimsOf(const QString& original, const QString& filed = {});
    // Removes the item at `path` when the same bytes stand at `filed`: claimed first by a rename
    // beside it, so that nothing put under its name meanwhile is touched, then compared, and put
    // back when it differs. True when it went.
    bool removeIfFiled(const QString& path, const QString& filed);

    // Sweeps every folder of the journal (at start), wherever it went (a deep search,
    // StagedWriteFolderSearch); those swept clean leave it. A claim comes back under the whole
    // name the journal or `known` holds for it (the paths of what the last run may have claimed:
    // what it left to file), else under the name its own name holds. Gives how many names were
    // removed or put back.
    int sweepAll(const QStringList& known = {});
    // The same for the folders of the journal at or below `root`, where they were.
    int sweepBelow(const QString& root);
    // As sweepAll(), for the folders a sweep could not find (their disk not plugged in), not for
    // those being written into or left to sweepLeftBehind(): what a disk mounted brings back.
    int sweepWaiting(const QStringList& known);
    // Sweeps what the program's names left, found by their patterns whatever the journal says: in
    // each of the `watched` folders, and, where the journal could not be read whole, in a folder
    // beside one holding a name it still held (one renamed aside, a new one made under its name)
    // and in every folder below the `projects` folders, where a claim's copy under its name, of
    // its bytes, says that it was filed (putBackUnlessFiled); as sweepAll(), after it. Gives how
    // many names were removed or put back.
    int sweepByName(const QStringList& watched, const QStringList& projects);
    // Sweeps once more each folder where a sweep or a removal could not remove something, once what
    // is left there did not change since the last call (or that failure); one more try each. True
    // while a folder still waits for that.
    bool sweepLeftBehind();
    // Whether a folder waits to be swept once more.
    bool hasLeftBehind();

    // A move between its copy taking its name and what it carries being done with (UnfinishedMoves),
    // kept in the same file so that one atomic write holds it with the names. The JSON is the
    // mover's; a sweep leaves the claims of its "source" to the mover, for a move of an earlier run.
    QUuid addMove(const QJsonObject& move);
    void removeMove(const QUuid& id);
    // Writes what an earlier run's move holds now.
    void updateMove(const QUuid& id, const QJsonObject& move);
    // Removes every move whose `key` holds the text `value`, but one that `keep` (given the move,
    // which it may change) keeps; gives how many went. Only an earlier run's is written at once.
    int removeMovesWhere(const QString& key, const QString& value,
                         const std::function<bool(QJsonObject& move)>& keep = {});
    // The moves an earlier run left.
    QList<std::pair<QUuid, QJsonObject>> earlierMoves();

    // What an item is while it exists: its file system (the id the file system gives, lasting
    // across mounts where it has one; else the device) and inode. Links are not followed.
    struct ItemId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const ItemId&) const = default;
    };
    static std::optional<ItemId> itemIdOf(const QByteArray& path);
    // The same of the folder at `folder` (a link to one followed); none, with errno, when there is none.
    static std::optional<ItemId> folderIdOf(const QString& folder);

private:
    // One folder written into, as long as a name of the program's may stand in it.
    struct Folder {
        QString path;
        std::optional<ItemId> id;  // none: listed by an older journal, known by its path alone
        QByteArray disk;           // the identity of its disk's file system; empty: unknown
        QHash<QByteArray, QByteArray> names;  // begun there and not known to be gone -> a claim's original
        int busy = 0;                // names this process holds there
        bool unswept = false;        // may hold what a cut left
        bool leftBehind = false;     // holds what could not be removed, swept again once quiet
        bool byName = false;         // met by the names in it alone, not written into by the journal's account
        QByteArray lastLook;         // what was left there when it was last looked at
    };
    struct Held {
        ItemId folder;
        QByteArray name;
        QString folderPath;
        int count = 0;
        bool writing = true;  // false: a sweep's own hold while it removes or puts back the name
    };

    void loadLocked();
    void saveLocked();
    static std::optional<Folder> folderFrom(const QJsonValue& value);
    void addEarlierMoveLocked(QJsonObject move);
    Folder* folderLocked(const QString& path, const std::optional<ItemId>& id);
    // Drops the folders nothing may stand in any more; true when one went.
    bool pruneLocked();
    // Removes or puts back what a cut left in the folder listed as (path, id), when the folder now
    // at that path is that one; `everywhere`: wherever it went (StagedWriteFolderSearch).
    int sweep(const QString& path, const std::optional<ItemId>& listed, bool everywhere = false);
    int sweepFolders(const QString& root, bool everywhere, bool waitingOnly = false);
    bool holdForSweep(const QByteArray& path, const ItemId& folder, const QByteArray& name);
    void release(const QByteArray& path, bool leftBehind);
    QSet<QString> earlierMoveSourcesLocked() const;
    // Every name begun anywhere with the whole name it stands for (a claim's original).
    QHash<QByteArray, QByteArray> wholeNamesLocked() const;
    // Reads what can be read of a journal that cannot be decoded: the folders it names, the whole
    // names of its claims.
    void salvageLocked(const QByteArray& damaged);
    // Looks below `projects` for the copies of the claims in `folders` (by whole name, then by
    // bytes): where one stands, its move was done, whatever the journal lost of it.
    void findFiledCopies(const QStringList& folders, const QStringList& projects);
    // The folder of `folder`'s entries as it stands now, the entries' names merged into one there.
    std::optional<std::pair<QString, ItemId>> whereNow(const QString& folder);

    QString m_file;
    QMutex m_mutex;
    bool m_loaded = false;
    QList<Folder> m_folders;
    QHash<QByteArray, Held> m_held;
    QHash<QUuid, QJsonObject> m_moves;
    QSet<QUuid> m_earlierMoves;
    QHash<QByteArray, QByteArray> m_salvagedNames;  // a damaged journal's claims -> their originals
    QSet<QByteArray> m_salvagedBegun;                // every name of the program's a damaged journal named
    QHash<QByteArray, QString> m_filedCopies;        // a claim -> its copy, found by findFiledCopies()
    bool m_damaged = false;                          // the file could not be read whole
    QStringList m_known;                             // sweepAll's `known`
};

}  // namespace kestrune
