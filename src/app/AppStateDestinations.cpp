#include "app/AppState.h"

#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "platform/FolderChangeWatch.h"
#include "platform/MainThread.h"
#include "projects/PathResolver.h"

#include <QDir>
#include <QFileInfo>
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

// The folders on the way to a project, from the one holding its file up to the last below the home
// folder (or "/"): renamed or removed, any of them takes the project from its path, and the reading
// of its folders looks no higher than its projects folder. Watched for that alone, as they are
// there; where the way is broken, the last folder still there is watched for everything, so that
// the project coming back is seen too.
void addWayUp(const ProjectInfo& project, const QString& home, QSet<QString>& wayUp, QSet<QString>& whole) {
    const bool pseudo = project.projectPath.startsWith(QLatin1String(kResolveProjectPrefix));
    const QString given = pseudo ? project.rootPath : project.projectPath;
    if (given.isEmpty() || !QDir::isAbsolutePath(given)) return;
    const QString cleaned = QDir::cleanPath(given);
    bool broken = !QFileInfo::exists(cleaned);
    for (QString folder = PathChecks::parentOf(cleaned); folder != u"/" && !PathChecks::isUnder(home, folder);
         folder = PathChecks::parentOf(folder)) {
        if (!QFileInfo(folder).isDir()) {
            broken = true;
            continue;
        }
        if (broken) {
            whole.insert(folder);
            broken = false;
        } else {
            wayUp.insert(folder);
        }
    }
}

}  // namespace

// A line is the placement's answer for the state as it is now, so it is asked again whenever
// something it depends on may have changed: the settings, a row's choices, an item placed (its
// folders made), the project lists, and whatever changes in the folders the lines were read from
// (a folder renamed by hand) or on the way to a project. One round per event-loop turn, decided on
// a worker (the decision reads the disk); a round that a later one overtook is dropped.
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
        QList<std::pair<DownloadItem, std::optional<DestinationLine>>> lines;
        QSet<QString> read;
        QSet<QString> wayUp;
        const QString home = QDir::cleanPath(QDir::homePath());
        for (const DownloadItem& row : rows) {
            if (latest->load() != round) return;  // overtaken
            lines.append({row, resolver->destinationPreview(row, config, &read)});
            if (row.targetProject) addWayUp(*row.targetProject, home, wayUp, read);
        }
        watch->watchOnly(read, wayUp);  // here: adding a watch may wait on the disk
        if (lines.isEmpty()) return;
        postToMainThread(receiver, [state, lines, round] { state->applyDestinationLines(lines, round); });
    });
}

void AppState::applyDestinationLines(const QList<std::pair<DownloadItem, std::optional<DestinationLine>>>& lines,
                                     quint64 round) {
    if (m_latestDestinationRound->load() != round) return;
    bool changed = false;
    for (const auto& [asked, line] : lines) {
        for (DownloadItem& item : m_queuedItems) {
            if (item.id != asked.id) continue;
            const std::optional<QString> text = line ? std::optional(line->text) : std::nullopt;
            const PreviewKind kind = line ? line->kind : PreviewKind::destination;
            // A row changed since it was asked about: its change asked again.
            if (samePlacementInputs(item, asked) && (item.previewPath != text || item.previewKind != kind)) {
                item.previewPath = text;
                item.previewKind = kind;
                changed = true;
            }
            break;
        }
    }
    if (changed) announceQueueChange();
}

}  // namespace kestrune
