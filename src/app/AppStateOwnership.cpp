#include "app/AppState.h"

#include "core/ConfigManager.h"
#include "core/FolderOwnership.h"
#include "core/PathChecks.h"
#include "core/StagedWriteJournal.h"
#include "core/StagedWriteNames.h"
#include "core/StagedWriteSweeper.h"
#include "core/UnfinishedMoves.h"
#include "intake/DownloadsWatcher.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/UnfinishedFilings.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <utility>

#include <dirent.h>

namespace kestrune {

// What the last run left listed, handed over again one by one on a worker once the start's sweep
// ran. A quit stops it between two.
struct AppState::FilingsClearing {
    QMutex mutex;
    QList<UnfinishedFilings::Filing> left;
    // Entries whose watched folder is not there (its disk not connected, not made again yet):
    // kept listed, and judged again once a watched folder comes back.
    QList<UnfinishedFilings::Filing> waiting;
    QStringList watched;      // the folders an entry may be offered again from
    QString videoDownloader;  // among them, the video downloader's
    bool swept = false;       // the start's sweep has ended: entries may be judged
    bool stop = false;
    bool running = false;
    // A watched folder came back while a pass was looking at folders: what it found away is
    // looked at again.
    bool folderBack = false;
};

namespace ownershipTakeOver {

using Filing = UnfinishedFilings::Filing;

// A folder's names, read once, and whether a claim of the program's stands among them.
struct Listing {
    QSet<QString> names;
    bool holdsClaims = false;
};

// `folder` is a watched folder, which may be a link: listed where it leads.
std::optional<Listing> listingOf(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty()) return std::nullopt;
    FileSystem::WalkOptions options;
    options.recursive = false;
    options.includeHidden = true;
    Listing listing;
    const bool listed = FileSystem::walk(real, [&](const WalkEntry& entry) {
        QByteArray original;
        listing.names.insert(entry.name);
        listing.holdsClaims = listing.holdsClaims ||
                              stagedwrite::leftKindOf(QFile::encodeName(entry.name), original) == stagedwrite::LeftKind::claim;
        return true;
    }, options);
    return listed ? std::optional(std::move(listing)) : std::nullopt;
}

// The entries of the last run that are no work: their downloads are gone from a folder that is
// there, neither where they were nor under a claim, and no move of them waits for its record; a
// folder that cannot be listed proves nothing gone. Each folder is read once, so that ten thousand
// of them take moments.
QSet<QUuid> gone(const QList<Filing>& filings) {
    QHash<QString, std::optional<Listing>> listings;
    QSet<QUuid> ids;
    for (const Filing& filing : filings) {
        const qsizetype slash = filing.source.lastIndexOf(u'/');
        const QString folder = filing.source.left(std::max<qsizetype>(slash, 1));
        auto listing = listings.find(folder);
        if (listing == listings.end()) listing = listings.insert(folder, listingOf(folder));
        if (!*listing || (*listing)->names.contains(filing.source.mid(slash + 1))) continue;
        if ((*listing)->holdsClaims && !StagedWriteJournal::shared().claimsOf(filing.source).isEmpty()) continue;
        if (UnfinishedMoves::placedEarlier(filing.source, ProcessingHistoryManager::placedRecordId(filing.note))) continue;
        ids.insert(filing.id);
    }
    return ids;
}

// Whether the folder is there to be read now (a link to one followed).
bool isThere(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

}  // namespace ownershipTakeOver

void AppState::setWaitingForOwnership(bool value, bool cannotLock, const QString& heldFolder) {
    cannotLock = value && cannotLock;
    const QString held = value && !cannotLock ? heldFolder : QString();
    if (m_waitingForOwnership == value && m_cannotLockFolders == cannotLock && m_folderHeldElsewhere == held) return;
    m_waitingForOwnership = value;
    m_cannotLockFolders = cannotLock;
    m_folderHeldElsewhere = held;
    emit ownershipChanged();
}

QStringList AppState::userFolders() const {
    QStringList folders = QStringList{Paths::downloads(), m_downloadsWatcher->downloadsFolder()} + m_config.watchedFolders();
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

void AppState::waitForOwnership() {
    FolderOwnership& ownership = FolderOwnership::shared();
    const auto follow = [this, &ownership] {
        if (!ownership.isOwner())
            setWaitingForOwnership(true, ownership.state() == FolderOwnership::State::cannotLock, ownership.heldFolder());
    };
    follow();
    connect(&ownership, &FolderOwnership::stateChanged, this, follow);
    // A watched folder another program took first (one set in the settings, or one that came back)
    // made this one wait again: what came meanwhile is looked at now, each once.
    connect(&ownership, &FolderOwnership::acquired, this, [this] {
        if (!m_tookOver) return;
        m_downloadsWatcher->offerNoted({});
        setWaitingForOwnership(false);
        startAllFolderSyncs();
    });
    if (m_waitingForOwnership) {
        // Only the names of what arrives meanwhile are noted, to be offered at the take-over.
        if (!m_isPaused) m_downloadsWatcher->start();
        QMetaObject::invokeMethod(this, [this] { m_downloadsWatcher->loadCustomFolderIfNeeded(m_config); }, Qt::QueuedConnection);
    }
    ownership.whenOwner(this, [this, afterWait = m_waitingForOwnership] { takeOverUserFolders(afterWait); });
}

void AppState::takeOverUserFolders(bool afterWait) {
    m_tookOver = true;
    // No other program runs now, so the temporaries of its writes are left from a cut.
    AtomicFile::removeStaleTemporaries(m_configManager->folder());
    if (afterWait) {
        // The program that ended went on writing after this one had read its files.
        m_processingHistory->reload();
        m_unfinishedFilings->reload();
    } else {
        m_processingHistory->cleanupOldRecords();
    }
    m_clearing = std::make_shared<FilingsClearing>();
    m_clearing->left = m_unfinishedFilings->takeEarlier();
    m_clearing->watched = userFolders();
    m_clearing->videoDownloader = m_config.youtube4KDownloaderFolder.value_or(QString());
    // What writes into the user's folders left there, away from the main thread (a folder may lie
    // on a slow or lost disk); a move a cut left is finished, with its history record.
    // What was approved before a cut is offered once the sweep has put its writes back or in place.
    // The program's claims are looked for in every folder it writes into, whatever its journal says.
    StagedWriteSweeper::Places places;
    places.watched = m_clearing->watched;
    places.projects = m_config.projectRoots;
    for (const UnfinishedFilings::Filing& filing : std::as_const(m_clearing->left)) places.known.append(filing.source);
    // What the last run filed is known by its entries and the history too, whatever the journal kept.
    places.finishUntold = [left = m_clearing->left, watched = m_clearing->watched, history = m_processingHistory->records()] {
        return UnfinishedFilings::finishFiled(left, watched, history);
    };
    auto* sweeper = new StagedWriteSweeper(this);
    connect(sweeper, &StagedWriteSweeper::startSwept, this, [this] { queueUnfinishedFilings(); });
    sweeper->start([this](const QByteArray& note) { m_processingHistory->recordMoveNote(note); }, std::move(places));
    if (!m_isPaused) m_downloadsWatcher->start();
    if (afterWait) {
        // What came while this start waited, each once; what the last program listed comes back
        // with its list.
        QSet<QString> listed;
        for (const UnfinishedFilings::Filing& filing : std::as_const(m_clearing->left)) listed.insert(filing.source);
        m_downloadsWatcher->offerNoted(listed);
    }
    QMetaObject::invokeMethod(
        this,
        [this, afterWait] {
            if (!afterWait) m_downloadsWatcher->loadCustomFolderIfNeeded(m_config);  // else done while waiting
            startAllFolderSyncs();
        },
        Qt::QueuedConnection);
    setWaitingForOwnership(false);
}

// What the user approved before a cut, and what was seen but not offered yet: back in the queue
// through the watcher's hand-off, as new downloads come (an archive extracted first, one still in
// its checks checked again), each one still where it was with nothing put in its place, in a
// folder the program watches.
void AppState::queueUnfinishedFilings() {
    const std::shared_ptr<FilingsClearing> clearing = m_clearing;
    {
        QMutexLocker lock(&clearing->mutex);
        clearing->swept = true;
        if (clearing->running || clearing->left.isEmpty()) return;
        clearing->running = true;
    }
    DownloadsWatcher* watcher = m_downloadsWatcher;
    UnfinishedFilings* filings = m_unfinishedFilings;
    QThreadPool::globalInstance()->start([watcher, filings, clearing] { clearFilings(watcher, filings, clearing); });
}

void AppState::retryWaitingFilings() {
    const std::shared_ptr<FilingsClearing> clearing = m_clearing;
    if (!clearing) return;
    {
        QMutexLocker lock(&clearing->mutex);
        if (!clearing->swept || clearing->stop) return;
        if (clearing->running) clearing->folderBack = true;
        if (clearing->waiting.isEmpty()) return;
        clearing->left.append(std::exchange(clearing->waiting, {}));
        if (clearing->running) return;  // the pass under way takes them up
        clearing->running = true;
    }
    DownloadsWatcher* watcher = m_downloadsWatcher;
    UnfinishedFilings* filings = m_unfinishedFilings;
    QThreadPool::globalInstance()->start([watcher, filings, clearing] { clearFilings(watcher, filings, clearing); });
}

void AppState::stopClearingFilings() {
    const std::shared_ptr<FilingsClearing> clearing = m_clearing;
    if (!clearing) return;
    {
        QMutexLocker lock(&clearing->mutex);
        clearing->stop = true;
        if (clearing->running || clearing->left.isEmpty()) return;
        clearing->running = true;  // the sweep has not ended: what is left is judged all the same
    }
    UnfinishedFilings* filings = m_unfinishedFilings;
    QThreadPool::globalInstance()->start([filings, clearing] { clearFilings(nullptr, filings, clearing); });
}

void AppState::clearFilings(DownloadsWatcher* watcher, UnfinishedFilings* filings,
                            const std::shared_ptr<FilingsClearing>& clearing) {
    using Filing = UnfinishedFilings::Filing;
    for (;;) {
        QList<Filing> left;
        {
            QMutexLocker lock(&clearing->mutex);
            left = std::exchange(clearing->left, {});
            if (left.isEmpty()) {
                clearing->running = false;
                return;
            }
        }
        // First what is no work any more, in one change: a quit from here on finds only work
        // listed. What the watcher would not list is let go; what lies in a watched folder that
        // is not there now waits for it.
        QSet<QUuid> done;
        QList<Filing> waiting;
        QList<Filing> judged;
        QHash<QString, bool> there;
        for (const Filing& filing : std::as_const(left)) {
            const std::optional<QString> folder = UnfinishedFilings::watchedFolderOf(filing.source, clearing->watched);
            if (!folder) {
                done.insert(filing.id);
                continue;
            }
            auto known = there.find(*folder);
            if (known == there.end()) known = there.insert(*folder, ownershipTakeOver::isThere(*folder));
            (*known ? judged : waiting).append(filing);
        }
        {
            QMutexLocker lock(&clearing->mutex);
            if (std::exchange(clearing->folderBack, false))
                clearing->left.append(waiting);
            else
                clearing->waiting.append(waiting);
        }
        done.unite(ownershipTakeOver::gone(judged));
        filings->ended(done);
        judged.removeIf([&](const Filing& filing) { return done.contains(filing.id); });
        {
            QMutexLocker lock(&clearing->mutex);
            // What the quit stopped stays listed only where its download still is.
            if (clearing->stop) {
                clearing->running = false;
                return;
            }
        }
        // Each is let go only once the watcher listed it anew, so that a cut meanwhile loses none.
        for (const Filing& filing : std::as_const(judged)) {
            {
                QMutexLocker lock(&clearing->mutex);
                if (clearing->stop) {
                    clearing->running = false;
                    return;
                }
            }
            if (UnfinishedFilings::isLeftBehind(filing, clearing->watched)) {
                const bool fromVideoDownloader = PathChecks::liesInside(filing.source, clearing->videoDownloader);
                watcher->offerAgain(filing.source, filing.origin, {filing.checking, fromVideoDownloader, filing.vouched});
            }
            filings->ended(filing.id);
        }
    }
}

// A row that comes up once the quit has begun was never shown: the next start offers it.
void AppState::handOverOffered(const QUuid& handOver) {
    if (!handOver.isNull() && m_unfinishedFilings && !m_quitting) m_unfinishedFilings->ended(handOver);
}

bool AppState::quitLeftWorkUndone() const {
    return m_tookOver && m_unfinishedFilings && !m_unfinishedFilings->isEmpty();
}

}  // namespace kestrune
