#include "app/AppState.h"

#include "core/AnalyticsService.h"
#include "intake/DownloadsWatcher.h"
#include "jobserver/JobServer.h"

#include <QThreadPool>

#include <algorithm>

namespace kestrune {

// A thread left running past main meets objects that static destruction has already taken down
// (the error categories a socket's error is compared with, Qt's globals): every service's threads
// end here, in the order of who hands work to whom.
bool AppState::endWorkers(QDeadlineTimer deadline) {
    const auto left = [&] { return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime())); };
    if (m_jobServer) m_jobServer->stop();
    bool ended = !m_downloadsWatcher || m_downloadsWatcher->endWork(deadline);
    ended = m_inspectPool.waitForDone(left()) && ended;
    ended = QThreadPool::globalInstance()->waitForDone(left()) && ended;
    if (ended && m_analytics) m_analytics->endWork();
    return ended;
}

}  // namespace kestrune
