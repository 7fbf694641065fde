#include "intake/ProcessingHistoryManager.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

QDate localDate(TimeStamp time) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(time * 1000.0))).toLocalTime().date();
}

}  // namespace

ProcessingHistoryManager::ProcessingHistoryManager(const QString& folder, Clock clock)
    : m_store(QDir(folder).filePath(QLatin1String(kFileName))), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = now;
    QDir().mkpath(folder);
    load();
    cleanupOldRecords();
}

ProcessingHistoryManager& ProcessingHistoryManager::shared() {
    static ProcessingHistoryManager manager(Paths::applicationSupport());
    return manager;
}

void ProcessingHistoryManager::load() {
    if (auto records = m_store.readArray(historyItemFromJson)) m_records = std::move(*records);
}

bool ProcessingHistoryManager::isToday(TimeStamp time) const { return localDate(time) == localDate(m_clock()); }

void ProcessingHistoryManager::record(const DownloadItem& item) {
    const QFileInfo info(item.path);
    HistoryItem entry;
    entry.id = newUuid();
    entry.filename = info.fileName();
    entry.assetType = item.predictedType;
    entry.sourcePath = item.path;
    entry.destinationPath = item.targetPath;
    if (item.targetProject) entry.targetProject = item.targetProject->name;
    entry.timestamp = m_clock();
    entry.status = item.status;
    // A placed item has left its path: what it is shows at its destination.
    QString measured = item.path;
    if (!info.exists() && item.targetPath && QFileInfo::exists(*item.targetPath)) measured = *item.targetPath;
    entry.isFolder = QFileInfo(measured).isDir();
    entry.fileCount = 1;
    if (entry.isFolder) {
        QDir folder(measured);
        if (folder.isReadable()) {
            const auto count = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                                   .size();
            entry.fileCount = static_cast<int>(count);
        }
    }

    m_records.append(std::move(entry));
    if (m_records.size() > kMaxRecords) m_records.remove(0, m_records.size() - kMaxRecords);
    saveToDisk();
}

QList<HistoryItem> ProcessingHistoryManager::todayRecords() const {
    QList<HistoryItem> today;
    for (const HistoryItem& item : m_records)
        if (isToday(item.timestamp)) today.append(item);
    std::stable_sort(today.begin(), today.end(),
                     [](const HistoryItem& a, const HistoryItem& b) { return a.timestamp > b.timestamp; });
    return today;
}

void ProcessingHistoryManager::cleanupOldRecords() {
    const auto before = m_records.size();
    m_records.removeIf([this](const HistoryItem& item) { return !isToday(item.timestamp); });
    if (m_records.size() != before) saveToDisk();
}

void ProcessingHistoryManager::updateRecord(const QUuid& id, const QString& newDestinationPath,
                                            const QString& newTargetProject, AssetType newAssetType) {
    for (HistoryItem& item : m_records) {
        if (item.id != id) continue;
        item.destinationPath = newDestinationPath;
        item.targetProject = newTargetProject;
        item.assetType = newAssetType;
        saveToDisk();
        return;
    }
}

void ProcessingHistoryManager::saveToDisk() { m_store.write(toJsonArrayOf(m_records), 2); }

}  // namespace kestrune
