#include "app/AppState.h"

#include "app/JobServerJobSink.h"
#include "intake/FileProcessor.h"

#include <algorithm>

namespace kestrune {

void AppState::setupFileProcessor() {
    if (m_services.fileProcessor) {
        m_fileProcessor = m_services.fileProcessor;
        return;
    }
    m_jobSink = std::make_unique<JobServerJobSink>(*m_jobServer);
    FileProcessor::Dependencies dependencies;
    dependencies.settings = settingsSource();
    dependencies.jobs = m_jobSink.get();
    dependencies.history = m_processingHistory;
    m_ownFileProcessor = std::make_unique<FileProcessor>(std::move(dependencies));
    m_fileProcessor = m_ownFileProcessor.get();
}

void AppState::clearFinishedItems() {
    // A batch's skipped item may still be waiting for its turn: it stays until released.
    const qsizetype removed = m_queuedItems.removeIf([this](const DownloadItem& item) {
        return (item.status == ItemStatus::completed || item.status == ItemStatus::skipped) &&
               !m_claimedItems.contains(item.id);
    });
    if (removed > 0) announceQueueChange();
}

bool AppState::updateQueuedItem(const QUuid& id, const std::function<void(DownloadItem&)>& change) {
    const auto it = std::find_if(m_queuedItems.begin(), m_queuedItems.end(),
                                 [&](const DownloadItem& item) { return item.id == id; });
    if (it == m_queuedItems.end()) return false;
    change(*it);
    announceQueueChange();
    requestDestinationRefresh();  // a correction, or an item placed: its folders may move others
    return true;
}

std::optional<DownloadItem> AppState::queuedItem(const QUuid& id) const {
    const auto it = std::find_if(m_queuedItems.cbegin(), m_queuedItems.cend(),
                                 [&](const DownloadItem& item) { return item.id == id; });
    if (it == m_queuedItems.cend()) return std::nullopt;
    return *it;
}

qsizetype AppState::removeQueuedItems(const QList<QUuid>& ids) {
    const QSet<QUuid> doomed(ids.cbegin(), ids.cend());
    const qsizetype removed =
        m_queuedItems.removeIf([&](const DownloadItem& item) { return doomed.contains(item.id); });
    if (removed > 0) announceQueueChange();
    return removed;
}

QList<QUuid> AppState::claimItems(const QList<QUuid>& ids) {
    QList<QUuid> claimed;
    for (const QUuid& id : ids) {
        if (m_claimedItems.contains(id)) continue;
        m_claimedItems.insert(id);
        claimed.append(id);
    }
    return claimed;
}

void AppState::releaseItem(const QUuid& id) { m_claimedItems.remove(id); }

}  // namespace kestrune
