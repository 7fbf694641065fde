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

#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrune {

// What the last run left listed, handed over again one by one on a worker once the start's sweep
// ran. A quit stops it between two.
struct AppState::FilingsClearing {
    QMutex mutex;
    QList<UnfinishedFilings::Filing> left;
    QStringList watched;      // the folders an entry may be offered again from
    QString videoDownloader;  // among them, the video downloader's
    bool stop = false;
    bool running = false;
};

namespace ownershipTakeOver {

using Filing = UnfinishedFilings::Filing;

// A folder's names, read once, and whether a claim of the program's stands among them.
struct Listing {
    QSet<QString> names;
    bool holdsClaims = false;
};

std::optional<Listing> listingOf(const QString& folder) {
    FileSystem::WalkOptions options;
    options.recursive = false;
    options.includeHidden = true;
    Listing listing;
    const bool listed = FileSystem::walk(folder, [&](const WalkEntry& entry) {
        QByteArray original;
        listing.names.insert(entry.name);
        listing.holdsClaims = listing.holdsClaims ||
                              stagedwrite::leftKindOf(QFile::encodeName(entry.name), original) == stagedwrite::LeftKind::claim;
        return true;
    }, options);
    return listed ? std::optional(std::move(listing)) : std::nullopt;
}

// The entries of the last run that are no work: their downloads are gone, neither where they were
// nor under a claim, and no move of them waits for its record. Each folder is read once, so that
// ten thousand of them take moments.
QSet<QUuid> gone(const QList<Filing>& filings) {
    QHash<QString, std::optional<Listing>> listings;
    QSet<QUuid> ids;
    for (const Filing& filing : filings) {
        const qsizetype slash = filing.source.lastIndexOf(u'/');
        const QString folder = filing.source.left(std::max<qsizetype>(slash, 1));
        auto listing = listings.find(folder);
        if (listing == listings.end()) listing = listings.insert(folder, listingOf(folder));
        const bool there = *listing ? (*listing)->names.contains(filing.source.mid(slash + 1))
                                    : FileSystem::status(filing.source).kind != FileKind::missing;
        if (there) continue;
        if ((!*listing || (*listing)->holdsClaims) && !StagedWriteJournal::shared().claimsOf(filing.source).isEmpty()) continue;
        if (UnfinishedMoves::placedEarlier(filing.source)) continue;
        ids.insert(filing.id);
    }
    return ids;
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
    QStringList folders{Paths::downloads(), m_downloadsWatcher->downloadsFolder()};
    if (m_config.customDownloadsFolder) folders.append(*m_config.customDownloadsFolder);
    if (m_config.youtube4KDownloaderFolder) folders.append(*m_config.youtube4KDownloaderFolder);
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
    m_clearing->watched = {Paths::downloads(), m_downloadsWatcher->downloadsFolder()};
    if (m_config.customDownloadsFolder) m_clearing->watched.append(*m_config.customDownloadsFolder);
    m_clearing->videoDownloader = m_config.youtube4KDownloaderFolder.value_or(QString());
    m_clearing->watched.append(m_clearing->videoDownloader);
    // What writes into the user's folders left there, away from the main thread (a folder may lie
    // on a slow or lost disk); a move a cut left is finished, with its history record.
    // What was approved before a cut is offered once the sweep has put its writes back or in place.
    // The program's claims are looked for in every folder it writes into, whatever its journal says.
    StagedWriteSweeper::Places places;
    places.watched = m_clearing->watched;
    places.projects = m_config.projectRoots;
    for (const UnfinishedFilings::Filing& filing : std::as_const(m_clearing->left)) places.known.append(filing.source);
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
        if (clearing->running || clearing->left.isEmpty()) return;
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
    // First what is no work any more, in one change: a quit from here on finds only work listed.
    QList<Filing> left;
    {
        QMutexLocker lock(&clearing->mutex);
        left = std::exchange(clearing->left, {});
    }
    const QSet<QUuid> gone = ownershipTakeOver::gone(left);
    filings->ended(gone);
    {
        QMutexLocker lock(&clearing->mutex);
        for (const Filing& filing : std::as_const(left))
            if (!gone.contains(filing.id)) clearing->left.append(filing);
    }
    // Each is let go only once the watcher listed it anew, so that a cut meanwhile loses none.
    for (;;) {
        Filing filing;
        {
            QMutexLocker lock(&clearing->mutex);
            if (clearing->stop || clearing->left.isEmpty()) return;
            filing = clearing->left.takeFirst();
        }
        if (UnfinishedFilings::isLeftBehind(filing, clearing->watched)) {
            const bool fromVideoDownloader = PathChecks::liesInside(filing.source, clearing->videoDownloader);
            watcher->offerAgain(filing.source, filing.origin, {filing.checking, fromVideoDownloader, filing.vouched});
        }
        filings->ended(filing.id);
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
