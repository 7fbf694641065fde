#pragma once

#include "core/DownloadItem.h"
#include "core/StagedWriteJournal.h"
#include "intake/HistoryItem.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWaitCondition>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// The downloads the user approved for filing that have not reached their outcome yet, kept in the
// program's folder from the approval until each is placed, failed, skipped or let go. A cut (a
// kill, a crash, a quit that gave up on a copy or ended before their turn) leaves them listed, and
// the next start hands over again each one still where it was, the same item, that was not filed:
// it waits in the queue for its approval once more, instead of lying forgotten in Downloads. One
// that was filed is known by the journal's move (UnfinishedMoves, which also carries its record)
// or, whatever the journal kept, by its entry, which names where its move put it inside the project
// it was approved for and its record, and the bytes standing there (finishFiled()). What lies at a
// filing's destination (a file of the user's) does not keep it from being offered; a hand-over with
// a target of its own (placing()) is done once something new stands there. The list is the user's
// as much as the downloads: an entry that cannot be read costs that entry only, and a list that
// cannot be read whole is kept aside, with a line in the log.
// One background writer keeps the file, latest state only, so the interface never waits on the
// disk; a placement waits until its item, and where it goes, is on disk before it moves anything.
class UnfinishedFilings {
public:
    static constexpr char kFileName[] = "unfinished_filings.json";
    // Beside it: where each filing's move puts it (filingTo()), a file each.
    static constexpr char kDestinationsFolder[] = "unfinished_filings";
    static constexpr int kWriteBoundMs = 2000;

    // An item's identity on its disk while it exists, as the journal knows it, lasting across
    // mounts where the disk allows (0, 0: not read yet).
    using Identity = StagedWriteJournal::ItemId;
    struct Filing {
        QUuid id;
        QString source;                 // where the download lay when it was approved
        std::optional<QString> origin;  // its origin URL, handed over again with it
        Identity sourceIdentity;
        std::optional<QString> target;  // where a hand-over began to put it
        // What lay at the target then ({}: nothing); none where the last version wrote a target of
        // its own (where a filing was to go), which says nothing about a hand-over.
        std::optional<Identity> targetBefore;
        // Seen by the watcher, its checks (complete, ours) not passed yet: checked again, never
        // offered as it is.
        bool checking = false;
        // While it was checked, what takes a download whatever its origin held (an editor ran, or
        // the browser told of it): taken again once complete, as that run would have.
        bool vouched = false;
        // Where its placement began to move it, what lay there then ({}: nothing), and its record
        // once there (ProcessingHistoryManager::placementNote); none before its move began.
        std::optional<QString> destination;
        Identity destinationBefore;
        QByteArray note;
        // The own folder of the project it was approved for, its numbers and its disk's identity
        // then: a destination is believed only inside it. None in an entry of an earlier version,
        // whose destination's own folder stands for it.
        std::optional<QString> project;
        Identity projectIdentity;
        QByteArray projectDisk;
    };

    // Loads folder/unfinished_filings.json: what the last run left unfinished.
    explicit UnfinishedFilings(const QString& folder);
    ~UnfinishedFilings();
    UnfinishedFilings(const UnfinishedFilings&) = delete;
    UnfinishedFilings& operator=(const UnfinishedFilings&) = delete;

    // Any thread: the items were approved (an item approved again keeps its entry). The watcher
    // keeps the downloads it sees here too, from the moment it sees them until they are offered or
    // turned away.
    void approved(const QList<DownloadItem>& items);
    // Any thread: the watcher began to check a download at `path` (seen()); found it vouched for
    // (see Filing); it passed its checks, to be handed over with `origin` (accepted()).
    void seen(const QUuid& id, const QString& path, bool vouched);
    void vouched(const QUuid& id);
    void accepted(const QUuid& id, const std::optional<QString>& origin);
    // Any thread: the item is about to be handed over at `target`, where something new standing
    // means it was. Returns once that is on disk (or the write's bound passed); an item not listed
    // returns at once.
    void placing(const QUuid& id, const QString& target);
    // Any thread: the item's placement is about to move it to `destination` in the project whose
    // own folder is `project`, where it is recorded as `note` once there; all are written at once
    // in a small file of the item's own (kDestinationsFolder), not with the whole list, so that the
    // next start knows where it went whatever the journal kept, and a placement waits for a small
    // write only (waitForEntry()).
    void filingTo(const QUuid& id, const QString& destination, const QString& project, const QByteArray& note);
    // Any thread: returns once the item's entry is on disk as approved and, once filingTo() named
    // where it goes, with that (or the write's bound passed), so that a cut from here on finds it;
    // an item not listed returns at once.
    void waitForEntry(const QUuid& id);
    // Any thread: the item reached its outcome or was let go.
    void ended(const QUuid& id);
    // Any thread: these items were let go, in one change of the list.
    void ended(const QSet<QUuid>& ids);

    // Main thread, at start: the filings the last run left unfinished. Each stays listed until it
    // is let go (ended()) once it was handed over again, so that a cut meanwhile loses none.
    QList<Filing> takeEarlier();
    // Main thread, before takeEarlier(): the file is read again, as the program that owned the
    // folders before this one left it when it ended (it went on writing after this one started).
    void reload();
    // Whether any filing is still listed: work a cut or a quit leaves to the next start.
    bool isEmpty() const;
    // Whether a cut left the filing's download where it was (the same item), no move having put
    // it in place. The list is outside input: only what the watcher itself lists counts, an item
    // directly in one of `watchedFolders` that is neither a link nor a mount point (nothing else
    // is looked at). A claim of it that nothing else would put back (its journal damaged) comes
    // back under its name first. Reads the disk: any thread but the main one.
    static bool isLeftBehind(const Filing& filing, const QStringList& watchedFolders);
    // The watched folder `path` (absolute and clean) lies directly in, as given; none when it lies
    // in none of them. Reads nothing.
    static std::optional<QString> watchedFolderOf(const QString& path, const QStringList& watchedFolders);

    // After the journal's own moves are finished and before any claim is put back (the start's
    // sweep, StagedWriteSweeper): each of `filings` whose move began stands filed where its
    // download's bytes stand: at the destination its entry names, at one its own record in
    // `history` names (the record its note carries), or under that destination's name below the
    // nearest folder above it that is still there (a folder on the way renamed), each only inside
    // the project it was approved for, where that folder stands now (renamed beside its place);
    // another filing's record of the same download, or its bytes elsewhere, never count. Its bytes
    // are those of its source or of a claim of it; where neither stands, what stands there is it
    // only when it is the item approved (moved by one rename) or, at its destination, new since the
    // move began. What is left of a filed download goes, its claims and its source, each only while
    // it holds the filed bytes, and the filing's note is given for where it stands. Only a source
    // the watcher itself lists in one of the `watchedFolders` (isLeftBehind()) is judged; a
    // download not known to be filed is left to the sweep and the queue. Reads the disk: any thread
    // but the main one.
    static QList<QByteArray> finishFiled(const QList<Filing>& filings, const QStringList& watchedFolders,
                                         const QList<HistoryItem>& history);

    // Waits until the file holds the latest state, at most `deadline`. False when it timed out.
    bool flush(QDeadlineTimer deadline);

private:
    class Writer;
    // Hands the current state to the writer; the version it will have written. Locked.
    std::uint64_t saveLocked();
    bool waitWritten(std::uint64_t version, QDeadlineTimer deadline);
    // Changes the listed item; the version of the file that holds the change (0: not listed).
    std::uint64_t change(const QUuid& id, const std::function<void(Filing&)>& change);
    // The file as stored; what cannot be read is kept aside, with a line in the log.
    QList<Filing> readStored();

    QString m_path;
    mutable QMutex m_mutex;
    QWaitCondition m_written;
    QList<Filing> m_filings;
    QHash<QUuid, std::uint64_t> m_listedIn;  // the version of the file that lists an item as a placement needs it
    QSet<QUuid> m_destinationsWriting;       // filings whose destination is not on disk yet
    QList<QUuid> m_unlistedDestinations;     // destinations to remove once the list no longer holds them
    QList<Filing> m_earlier;
    std::uint64_t m_version = 0;
    std::uint64_t m_writtenVersion = 0;
    std::unique_ptr<Writer> m_writer;
};

}  // namespace kestrune
