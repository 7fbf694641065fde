#include "app/AppState.h"

#include "core/AnalyticsService.h"
#include "intake/DownloadsWatcher.h"
#include "intake/FileProcessor.h"
#include "intake/ProcessingHistoryManager.h"
#include "intake/UnfinishedFilings.h"
#include "jobserver/JobServer.h"
#include "platform/ProgramThreads.h"

namespace kestrune {

// A thread left running past main meets objects that static destruction has already taken down
// (the error categories a socket's error is compared with, Qt's globals): every service's threads
// end here, in the order of who hands work to whom, and then every other thread the program
// started (its pools and detached threads).
bool AppState::endWorkers(QDeadlineTimer deadline) {
    if (m_jobServer) m_jobServer->stop();
    bool ended = !m_downloadsWatcher || m_downloadsWatcher->endWork(deadline);
    ended = ProgramThreads::endAll(deadline) && ended;
    // What the quit let finish is reported as ever (its history record above all), and what that
    // wrote ends in turn.
    if (ended && m_fileProcessor) {
        m_fileProcessor->deliverEnded();
        ended = ProgramThreads::endAll(deadline);
    }
    // What the quit leaves to the next start is on disk before the program ends.
    if (m_unfinishedFilings) ended = m_unfinishedFilings->flush(deadline) && ended;
    if (ended && m_analytics) m_analytics->endWork();
    return ended;
}

void AppState::flushWrites(QDeadlineTimer deadline) {
    flushConfigSave();
    const qint64 left = deadline.remainingTime();
    if (m_processingHistory) m_processingHistory->flush(left < 0 ? ProcessingHistoryManager::kFlushBoundMs : int(left));
    if (m_unfinishedFilings) m_unfinishedFilings->flush(deadline);
}

}  // namespace kestrune
