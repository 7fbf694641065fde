#include "intake/ProcessingHistoryManager.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
    : m_filePath(QDir(folder).filePath(QLatin1String(kFileName))), m_clock(std::move(clock)) {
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
    QFile file(m_filePath);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_fileUnreadable = true;
        return;
    }
    const Json json = parseJson(file.readAll());
    QList<HistoryItem> records;
    bool decoded = json.is_array();
    if (decoded) {
        for (const Json& element : json) {
            auto item = historyItemFromJson(element);
            if (!item) {
                decoded = false;
                break;
            }
            records.append(std::move(*item));
        }
    }
    if (decoded)
        m_records = std::move(records);
    else
        m_fileUnreadable = true;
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
    entry.isFolder = info.isDir();
    entry.fileCount = 1;
    if (entry.isFolder) {
        QDir folder(item.path);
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

void ProcessingHistoryManager::saveToDisk() {
    if (m_fileUnreadable) {
        // An unreadable history is the user's data: move it aside, and if that fails, leave it be.
        AtomicFile::keepAside(m_filePath);
        if (QFile::exists(m_filePath)) return;
        m_fileUnreadable = false;
    }
    OrderedJson json = OrderedJson::array();
    for (const HistoryItem& item : m_records) json.push_back(toJson(item));
    AtomicFile::write(m_filePath, QByteArray::fromStdString(json.dump(2)));
}

}  // namespace kestrune
