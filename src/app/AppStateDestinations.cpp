#include "app/AppState.h"

#include "platform/FolderChangeWatch.h"
#include "platform/MainThread.h"
#include "projects/PathResolver.h"

#include <QPointer>

#include <utility>

namespace kestrune {

namespace {

// A row whose line the queue shows or may show again (a retry): waiting, failed or skipped.
bool showsLine(const DownloadItem& item) {
    return item.status == ItemStatus::queued || item.status == ItemStatus::failed ||
           item.status == ItemStatus::skipped;
}

// What a row's line depends on besides the settings and the disk.
bool samePlacementInputs(const DownloadItem& a, const DownloadItem& b) {
    return a.path == b.path && a.predictedType == b.predictedType && a.targetProject == b.targetProject &&
           a.targetSubfolder == b.targetSubfolder && a.targetPath == b.targetPath &&
           a.predictedMood == b.predictedMood && a.predictedGenre == b.predictedGenre &&
           a.predictedSfxCategory == b.predictedSfxCategory && a.detectedSource == b.detectedSource;
}

}  // namespace

// A line is the placement's answer for the state as it is now, so it is asked again whenever
// something it depends on may have changed: the settings, a row's choices, an item placed (its
// folders made), the project lists, and whatever changes in the folders the lines were read from
// (a folder renamed by hand). One round per event-loop turn, decided on a worker (the decision
// reads the disk); a round that a later one overtook is dropped.
void AppState::requestDestinationRefresh() {
    if (m_destinationRefreshPending) return;
    m_destinationRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_destinationRefreshPending = false;
            startDestinationRefresh();
        },
        Qt::QueuedConnection);
}

void AppState::startDestinationRefresh() {
    QList<DownloadItem> rows;
    for (const DownloadItem& item : std::as_const(m_queuedItems))
        if (showsLine(item)) rows.append(item);
    const quint64 round = m_latestDestinationRound->fetch_add(1) + 1;
    // Also without rows: the folders watched for them are let go.
    m_destinationPool.start([receiver = QPointer<QObject>(this), state = this, rows, config = m_config,
                             resolver = m_pathResolver.get(), watch = m_destinationWatch.get(),
                             latest = m_latestDestinationRound, round] {
        QList<std::pair<DownloadItem, std::optional<QString>>> lines;
        QSet<QString> read;
        for (const DownloadItem& row : rows) {
            if (latest->load() != round) return;  // overtaken
            lines.append({row, resolver->destinationPreview(row, config, &read)});
        }
        watch->watchOnly(read);  // here: adding a watch may wait on the disk
        if (lines.isEmpty()) return;
        postToMainThread(receiver, [state, lines, round] { state->applyDestinationLines(lines, round); });
    });
}

void AppState::applyDestinationLines(const QList<std::pair<DownloadItem, std::optional<QString>>>& lines,
                                     quint64 round) {
    if (m_latestDestinationRound->load() != round) return;
    bool changed = false;
    for (const auto& [asked, line] : lines) {
        for (DownloadItem& item : m_queuedItems) {
            if (item.id != asked.id) continue;
            // A row changed since it was asked about: its change asked again.
            if (samePlacementInputs(item, asked) && item.previewPath != line) {
                item.previewPath = line;
                changed = true;
            }
            break;
        }
    }
    if (changed) announceQueueChange();
}

}  // namespace kestrune
