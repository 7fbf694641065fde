#include "app/AppState.h"

#include "app/ProjectTrail.h"
#include "core/NLEType.h"
#include "core/PathChecks.h"
#include "platform/FileSystem.h"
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

// Where a project stands on disk: its file or folder; a Resolve project's folder stands for it.
// Empty where it names no place.
QString placeOf(const ProjectInfo& project) {
    const bool pseudo = project.projectPath.startsWith(QLatin1String(kResolveProjectPrefix));
    const QString given = pseudo ? project.rootPath : project.projectPath;
    return given.isEmpty() || !QDir::isAbsolutePath(given) ? QString() : QDir::cleanPath(given);
}

// The folders on the way to a project, from the one holding its file up to the last below the home
// folder (or "/"): renamed or removed, any of them takes the project from its path, and the reading
// of its folders looks no higher than its projects folder. Watched for that alone, as they are
// there; where the way is broken, the last folder still there is watched for everything, so that
// the project coming back is seen too.
void addWayUp(const QString& place, const QString& home, QSet<QString>& wayUp, QSet<QString>& whole) {
    bool broken = !QFileInfo::exists(place);
    for (QString folder = PathChecks::parentOf(place); folder != u"/" && !PathChecks::isUnder(home, folder);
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

// The item with its project and its destination where they stand now, when folders above the
// project were renamed; none when nothing moved.
std::optional<DownloadItem> followed(const DownloadItem& item, const ProjectTrail& trail) {
    if (!item.targetProject) return std::nullopt;
    const QString place = placeOf(*item.targetProject);
    if (place.isEmpty() || FileSystem::status(place).kind != FileKind::missing) return std::nullopt;
    const auto moved = trail.follow(place);
    if (!moved) return std::nullopt;
    DownloadItem now = item;
    ProjectInfo& project = *now.targetProject;
    for (QString* path : {&project.projectPath, &project.rootPath})
        if (QDir::isAbsolutePath(*path)) *path = moved->rebased(QDir::cleanPath(*path));
    if (now.targetPath) now.targetPath = moved->rebased(QDir::cleanPath(*now.targetPath));
    return now;
}

}  // namespace

// A row's line as a round decided it, and the row with its project where it stands now when
// folders above the project were renamed.
struct AppState::DestinationAnswer {
    DownloadItem asked;
    std::optional<DownloadItem> moved;
    std::optional<DestinationLine> line;
};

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
                             resolver = m_pathResolver.get(), watch = m_destinationWatch.get(), trail = m_projectTrail,
                             active = m_activeProject, latest = m_latestDestinationRound, round] {
        QList<DestinationAnswer> answers;
        QSet<QString> read;
        QSet<QString> wayUp;
        QSet<QString> places;
        const QString home = QDir::cleanPath(QDir::homePath());
        for (const DownloadItem& row : rows) {
            if (latest->load() != round) return;  // overtaken
            const std::optional<DownloadItem> moved = followed(row, *trail);
            const DownloadItem& now = moved.value_or(row);
            answers.append({row, moved, resolver->destinationPreview(now, config, &read)});
            const QString place = now.targetProject ? placeOf(*now.targetProject) : QString();
            if (place.isEmpty()) continue;
            addWayUp(place, home, wayUp, read);
            trail->remember(place, home);
            places.insert(place);
            if (moved) places.insert(placeOf(*row.targetProject));  // until the row is moved too
        }
        // The open project too: the next download is made for it as it was last reported.
        if (const QString place = active ? placeOf(*active) : QString(); !place.isEmpty()) {
            trail->remember(place, home);
            places.insert(place);
        }
        trail->keepOnly(places);
        watch->watchOnly(read, wayUp);  // here: adding a watch may wait on the disk
        if (answers.isEmpty()) return;
        postToMainThread(receiver, [state, answers, round] { state->applyDestinationLines(answers, round); });
    });
}

void AppState::applyDestinationLines(const QList<DestinationAnswer>& answers, quint64 round) {
    if (m_latestDestinationRound->load() != round) return;
    bool changed = false;
    bool moved = false;
    for (const DestinationAnswer& answer : answers) {
        for (DownloadItem& item : m_queuedItems) {
            if (item.id != answer.asked.id) continue;
            // A row changed since it was asked about: its change asked again.
            if (!samePlacementInputs(item, answer.asked)) break;
            if (answer.moved) {
                item.targetProject = answer.moved->targetProject;
                item.targetPath = answer.moved->targetPath;
                changed = moved = true;
            }
            const std::optional<QString> text = answer.line ? std::optional(answer.line->text) : std::nullopt;
            const PreviewKind kind = answer.line ? answer.line->kind : PreviewKind::destination;
            if (item.previewPath != text || item.previewKind != kind) {
                item.previewPath = text;
                item.previewKind = kind;
                changed = true;
            }
            break;
        }
    }
    if (changed) announceQueueChange();
    if (moved) requestDestinationRefresh();  // the folders on the project's new way are watched
}

std::optional<DownloadItem> AppState::followRenamedProject(const DownloadItem& item) {
    std::optional<DownloadItem> now = followed(item, *m_projectTrail);
    if (!now) return std::nullopt;
    updateQueuedItem(item.id, [&](DownloadItem& row) {
        if (row.targetProject != item.targetProject) return;
        row.targetProject = now->targetProject;
        if (row.targetPath == item.targetPath) row.targetPath = now->targetPath;
    });
    return now;
}

}  // namespace kestrune
