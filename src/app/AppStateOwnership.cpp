#include "app/AppState.h"

#include "core/ConfigManager.h"
#include "core/PathChecks.h"
#include "core/StagedWriteSweeper.h"
#include "intake/DownloadsWatcher.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/UnfinishedFilings.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QThreadPool>

namespace kestrune {

void AppState::setWaitingForOwnership(bool value) {
    if (m_waitingForOwnership == value) return;
    m_waitingForOwnership = value;
    emit ownershipChanged();
}

void AppState::takeOverUserFolders(bool afterWait) {
    // No other program runs now, so the temporaries of its writes are left from a cut.
    AtomicFile::removeStaleTemporaries(m_configManager->folder());
    if (afterWait) {
        // The program that ended went on writing after this one had read its files.
        m_processingHistory->reload();
        m_unfinishedFilings->reload();
    } else {
        m_processingHistory->cleanupOldRecords();
    }
    // What writes into the user's folders left there, away from the main thread (a folder may lie
    // on a slow or lost disk); a move a cut left is finished, with its history record.
    // What was approved before a cut is offered once the sweep has put its writes back or in place.
    auto* sweeper = new StagedWriteSweeper(this);
    connect(sweeper, &StagedWriteSweeper::startSwept, this, [this] { queueUnfinishedFilings(); });
    sweeper->start([this](const QByteArray& note) { m_processingHistory->recordMoveNote(note); });
    if (!m_isPaused) m_downloadsWatcher->start();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_downloadsWatcher->loadCustomFolderIfNeeded(m_config);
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
    const QList<UnfinishedFilings::Filing> earlier = m_unfinishedFilings->takeEarlier();
    if (earlier.isEmpty()) return;
    QStringList watched{Paths::downloads(), m_downloadsWatcher->downloadsFolder()};
    if (m_config.customDownloadsFolder) watched.append(*m_config.customDownloadsFolder);
    const QString videoDownloader = m_config.youtube4KDownloaderFolder.value_or(QString());
    watched.append(videoDownloader);
    DownloadsWatcher* watcher = m_downloadsWatcher;
    UnfinishedFilings* filings = m_unfinishedFilings;
    QThreadPool::globalInstance()->start([watcher, filings, earlier, watched, videoDownloader] {
        // Each is let go only once the watcher listed it anew, so that a cut meanwhile loses none.
        for (const UnfinishedFilings::Filing& filing : earlier) {
            if (UnfinishedFilings::isLeftBehind(filing, watched)) {
                const bool fromVideoDownloader = PathChecks::liesInside(filing.source, videoDownloader);
                watcher->offerAgain(filing.source, filing.origin, {filing.checking, fromVideoDownloader, filing.vouched});
            }
            filings->ended(filing.id);
        }
    });
}

// A row that comes up once the quit has begun was never shown: the next start offers it.
void AppState::handOverOffered(const QUuid& handOver) {
    if (!handOver.isNull() && m_unfinishedFilings && !m_quitting) m_unfinishedFilings->ended(handOver);
}

bool AppState::quitLeftWorkUndone() const {
    return !m_waitingForOwnership && m_unfinishedFilings && !m_unfinishedFilings->isEmpty();
}

}  // namespace kestrune
