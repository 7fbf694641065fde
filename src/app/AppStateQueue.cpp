#include "app/AppState.h"

#include "app/JobServerJobSink.h"
#include "classify/Classifier.h"
#include "core/FileSizes.h"
#include "core/PathChecks.h"
#include "core/SiteList.h"
#include "intake/CloudZipMerger.h"
#include "intake/DownloadsWatcher.h"
#include "intake/FileProcessor.h"
#include "intake/UnfinishedFilings.h"
#include "intake/Unzipper.h"
#include "platform/FileSystem.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace kestrune {

namespace {

// The files a folder holds, at any depth, as its paths inside it, ascending: what an extraction
// gives and a placement moves (hidden ones and links left out). None when it cannot be listed.
std::optional<QStringList> childFilesOf(const QString& folder) {
    const QDir dir(folder);
    if (!dir.isReadable()) return std::nullopt;
    QStringList names;
    for (const QString& file : Unzipper::visibleFiles(folder)) names.append(dir.relativeFilePath(file));
    std::sort(names.begin(), names.end());
    return names;
}

bool userHasActedOn(const DownloadItem& item) {
    return item.status == ItemStatus::processing || item.status == ItemStatus::completed ||
           item.status == ItemStatus::skipped;
}

// The row's file still waits where the row says: neither being placed nor placed.
bool waitsForItsFile(const DownloadItem& item) {
    return item.status != ItemStatus::completed && item.status != ItemStatus::processing;
}

}  // namespace

// ---- hand-off and queue ----------------------------------------------------------------------

void AppState::handleNewDownload(const QString& path, const std::optional<QString>& originURL, const QUuid& handOver) {
    const bool isCloud = isCloudStorageDownload(originURL);
    const QPointer<QObject> receiver(this);
    AppState* state = this;
    const quint64 reading = ++m_lastReading;
    m_readings.insert(reading, path);
    m_inspectPool.start([receiver, state, reading, path, originURL, isCloud, handOver] {
        DownloadItem record;
        record.id = newUuid();
        record.path = path;
        record.size = fileSize(path).value_or(0);
        record.createdAt = now();
        record.status = ItemStatus::classifying;
        record.isCloudDownload = isCloud;
        if (FileSystem::status(path).kind == FileKind::directory) record.childFiles = childFilesOf(path);
        postToMainThread(receiver, [state, reading, record, originURL, handOver]() mutable {
            // Where its file is now: it may have moved, or gone, while it was read.
            const std::optional<QString> now = state->m_readings.take(reading);
            if (!now) return state->handOverOffered(handOver);
            record.path = *now;
            const DownloadItem queued = state->appendNewDownload(record);
            const quint64 handOff = state->m_handOffs.value(queued.id);
            state->m_classifier->classify(queued.path, originURL, state, [state, queued, handOff, handOver](DownloadItem result) {
                state->writeBackClassification(queued, result, handOff);
                state->handOverOffered(handOver);
            });
        });
    });
}

// A path has at most one row: a row whose file still waits at the path (not placed, not being
// placed) takes a new hand-off of that path as a fresh download in its place, under its id.
std::optional<qsizetype> AppState::rowHoldingPath(const QString& path) const {
    const QString cleaned = QDir::cleanPath(path);
    for (qsizetype i = 0; i < m_queuedItems.size(); ++i) {
        const DownloadItem& item = m_queuedItems.at(i);
        if (!waitsForItsFile(item)) continue;
        if (m_claimedItems.contains(item.id)) continue;
        if (QDir::cleanPath(item.path) == cleaned) return i;
    }
    return std::nullopt;
}

bool AppState::dropRowsWaitingAt(const QString& path, const QUuid& except) {
    const QString cleaned = QDir::cleanPath(path);
    return m_queuedItems.removeIf([&](const DownloadItem& item) {
        if (item.id == except || !waitsForItsFile(item) || QDir::cleanPath(item.path) != cleaned) return false;
        m_handOffs.remove(item.id);  // a classification under way has nothing to write back
        return true;
    }) > 0;
}

void AppState::followDownload(const QString& oldPath, const std::optional<QString>& newPath) {
    const QString from = QDir::cleanPath(oldPath);
    for (std::optional<QString>& reading : m_readings)
        if (reading && QDir::cleanPath(*reading) == from) reading = newPath;
    if (!newPath) {
        if (dropRowsWaitingAt(oldPath)) announceQueueChange();
        return;
    }
    const QString to = QDir::cleanPath(*newPath);
    const auto row = std::find_if(m_queuedItems.cbegin(), m_queuedItems.cend(), [&](const DownloadItem& item) {
        return waitsForItsFile(item) && QDir::cleanPath(item.path) == from;
    });
    if (from == to || row == m_queuedItems.cend()) return;
    const QUuid id = row->id;
    dropRowsWaitingAt(to, id);  // the file that had that name was replaced by this one
    for (DownloadItem& item : m_queuedItems) {
        if (item.id != id) continue;
        item.path = to;
        // A destination already chosen keeps its folder and takes the new name, as its disk holds it.
        if (item.targetPath) {
            const QString folder = QFileInfo(*item.targetPath).path();
            const FileSystemKind disk = FileSystemType::of(folder);
            if (QFileInfo(*item.targetPath).fileName() == PathChecks::nameOnDisk(QFileInfo(from).fileName(), disk))
                item.targetPath = folder + u'/' + PathChecks::nameOnDisk(QFileInfo(to).fileName(), disk);
        }
        break;
    }
    announceQueueChange();
    requestDestinationRefresh();
}

DownloadItem AppState::appendNewDownload(DownloadItem record) {
    if (auto project = preferredProject()) record.targetProject = std::move(project);
    m_handOffs.insert(record.id, ++m_lastHandOff);
    if (const auto index = rowHoldingPath(record.path)) {
        const QUuid id = m_queuedItems.at(*index).id;
        m_handOffs.remove(record.id);
        m_handOffs.insert(id, m_lastHandOff);  // a classification still under way for the row is stale
        record.id = id;
        m_queuedItems[*index] = record;
    } else {
        m_queuedItems.append(record);
    }
    announceQueueChange();
    if (m_config.showPopupAfterDownload) setShouldOpenWindow(true);
    return record;
}

void AppState::writeBackClassification(const DownloadItem& record, const DownloadItem& result, quint64 handOff) {
    // The row was handed over again since: the newer classification writes it.
    if (m_handOffs.value(record.id) != handOff) return;
    m_handOffs.remove(record.id);
    const auto index = std::find_if(m_queuedItems.cbegin(), m_queuedItems.cend(),
                                    [&](const DownloadItem& item) { return item.id == record.id; }) -
                       m_queuedItems.cbegin();
    // Gone from the queue, or already acted on by the user: the late result changes nothing.
    if (index == m_queuedItems.size() || userHasActedOn(m_queuedItems.at(index))) {
        emit classificationFinished(record.id);
        return;
    }

    DownloadItem item;
    item.id = record.id;
    item.path = m_queuedItems.at(index).path;  // the file may have been renamed meanwhile
    item.uti = result.uti;
    item.size = result.size;
    item.originUrl = result.originUrl;
    item.createdAt = result.createdAt;
    item.metadata = result.metadata;
    item.predictedType = result.predictedType;
    // The source picks the video downloader's folder, and the first prediction records a later
    // correction; a folder keeps its list of files.
    item.detectedSource = result.detectedSource;
    item.originalPrediction = result.originalPrediction;
    item.childFiles = m_queuedItems.at(index).childFiles;
    item.status = ItemStatus::queued;
    item.targetSubfolder = result.targetSubfolder;
    item.targetPath = result.targetPath;
    item.predictedGenre = result.predictedGenre;
    item.predictedMood = result.predictedMood;
    item.predictedSfxCategory = result.predictedSfxCategory;
    item.isCloudDownload = record.isCloudDownload;
    item.needsManualClassification = record.isCloudDownload && result.predictedType == AssetType::unknown;
    item.targetProject = preferredProject();
    if (!item.targetProject) item.targetProject = record.targetProject;

    m_queuedItems[index] = std::move(item);
    announceQueueChange();
    requestDestinationRefresh();
    emit classificationFinished(record.id);
}

bool AppState::isCloudStorageDownload(const std::optional<QString>& originURL) const {
    return originURL && SiteList::firstMatch(*originURL, m_config.cloudStorageWebsites,
                                             Config::builtInCloudStorageWebsites());
}

void AppState::announceQueueChange() {
    if (m_queueChangePending) return;
    m_queueChangePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queueChangePending = false;
            emit queuedItemsChanged();
        },
        Qt::QueuedConnection);
}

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
    dependencies.filings = m_unfinishedFilings;
    // A merged cloud archive's files are downloads of their own: its folders go once they left them.
    dependencies.sourceLeft = [](const QString& source) { CloudZipMerger::shared().releaseEmptyFolders(source); };
    // A project kept in Downloads: what the filing makes there is the program's own, no download.
    dependencies.ownWork = m_downloadsWatcher->ownWork();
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
    QList<DownloadItem> approved;
    for (const QUuid& id : ids) {
        if (m_claimedItems.contains(id)) continue;
        m_claimedItems.insert(id);
        claimed.append(id);
        if (const std::optional<DownloadItem> item = queuedItem(id)) approved.append(*item);
    }
    if (m_unfinishedFilings && !approved.isEmpty()) m_unfinishedFilings->approved(approved);
    return claimed;
}

void AppState::releaseItem(const QUuid& id) {
    m_claimedItems.remove(id);
    if (m_unfinishedFilings) m_unfinishedFilings->ended(id);
}

}  // namespace kestrune
