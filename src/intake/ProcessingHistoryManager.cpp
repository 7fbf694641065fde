#include "intake/ProcessingHistoryManager.h"

#include "core/UnfinishedMoves.h"
#include "intake/Unzipper.h"
#include "platform/Paths.h"
#include "platform/ProgramThreads.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

constexpr char kPlacedKey[] = "placed";
constexpr char kRefiledKey[] = "refiled";

QDate localDate(TimeStamp time) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(time * 1000.0))).toLocalTime().date();
}

}  // namespace

// One serial writer: a save hands over the latest records; a write in progress is followed by one
// write of the newest snapshot, never by an older one. The store is read on the main thread at
// start, before the first write; after that only the writer's one task at a time touches it.
class ProcessingHistoryManager::Writer {
public:
    Writer(const QString& path, BeforeWrite beforeWrite, Recorded recorded)
        : store(path), m_beforeWrite(std::move(beforeWrite)), m_recorded(std::move(recorded)) {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
    }

    void save(QList<HistoryItem> records, const QUuid& key) {
        QMutexLocker lock(&m_mutex);
        m_pending = std::move(records);
        if (!key.isNull()) m_keys.append(key);
        if (m_running) return;  // the running task picks up the newer snapshot
        m_running = true;
        m_pool.start([this] { drain(); });
    }

    bool waitForDone(int timeoutMs) { return m_pool.waitForDone(timeoutMs); }

    JsonFileStore store;

private:
    void drain() {
        for (;;) {
            std::optional<QList<HistoryItem>> snapshot;
            QList<QUuid> keys;
            {
                QMutexLocker lock(&m_mutex);
                if (!m_pending) {
                    m_running = false;
                    return;
                }
                snapshot = std::move(m_pending);
                m_pending.reset();
                keys = std::exchange(m_keys, {});
            }
            if (m_beforeWrite) m_beforeWrite();
            // Not written: what carries those records over a cut keeps them for the next start.
            if (!store.write(toJsonArrayOf(*snapshot), 2)) continue;
            for (const QUuid& key : std::as_const(keys)) {
                if (m_recorded) m_recorded(key);
                else UnfinishedMoves::recorded(key);
            }
        }
    }

    BeforeWrite m_beforeWrite;
    Recorded m_recorded;
    QMutex m_mutex;
    std::optional<QList<HistoryItem>> m_pending;
    QList<QUuid> m_keys;
    bool m_running = false;
    ProgramThreadPool m_pool;
};

ProcessingHistoryManager::ProcessingHistoryManager(const QString& folder, Clock clock, BeforeWrite beforeWrite,
                                                   Recorded recorded)
    : m_path(QDir(folder).filePath(QLatin1String(kFileName))),
      m_writer(std::make_unique<Writer>(m_path, std::move(beforeWrite), std::move(recorded))),
      m_clock(std::move(clock)) {
    if (!m_clock) m_clock = now;
    QDir().mkpath(folder);
    load();
    cleanupOldRecords();
}

ProcessingHistoryManager::~ProcessingHistoryManager() {
    // A write still hung after the bound is abandoned: the writer and its thread are left to the
    // end of the process instead of holding the quit.
    if (!flush()) (void)m_writer.release();
}

bool ProcessingHistoryManager::flush(int timeoutMs) { return m_writer->waitForDone(timeoutMs); }

ProcessingHistoryManager& ProcessingHistoryManager::shared() {
    static ProcessingHistoryManager manager(Paths::applicationSupport());
    return manager;
}

void ProcessingHistoryManager::load() {
    if (auto records = m_writer->store.readArray(historyItemFromJson)) m_records = std::move(*records);
}

void ProcessingHistoryManager::reload() {
    load();
    cleanupOldRecords();
}

bool ProcessingHistoryManager::isToday(TimeStamp time) const { return localDate(time) == localDate(m_clock()); }

HistoryItem ProcessingHistoryManager::entryOf(const DownloadItem& item, TimeStamp time) {
    const QFileInfo info(item.path);
    HistoryItem entry;
    entry.id = newUuid();
    entry.filename = info.fileName();
    entry.assetType = item.predictedType;
    entry.sourcePath = item.path;
    entry.destinationPath = item.targetPath;
    if (item.targetProject) entry.targetProject = item.targetProject->name;
    entry.timestamp = time;
    entry.status = item.status;
    entry.sourceStayed = item.sourceStayed;
    // A placed item has left its path: what it is shows at its destination.
    QString measured = item.path;
    if (!info.exists() && item.targetPath && QFileInfo::exists(*item.targetPath)) measured = *item.targetPath;
    entry.isFolder = QFileInfo(measured).isDir();
    entry.fileCount = 1;
    // The files it holds at any depth, as its queue row counted them (an unpacked archive's files
    // usually lie in a folder or two of their own).
    if (entry.isFolder)
        entry.fileCount = int(item.childFiles ? item.childFiles->size() : Unzipper::visibleFiles(measured).size());
    return entry;
}

void ProcessingHistoryManager::record(const DownloadItem& item) { append(entryOf(item, m_clock()), {}); }

void ProcessingHistoryManager::record(const DownloadItem& item, const QUuid& id) {
    HistoryItem entry = entryOf(item, m_clock());
    if (!id.isNull()) entry.id = id;
    append(std::move(entry), id);
}

void ProcessingHistoryManager::append(HistoryItem entry, const QUuid& key) {
    const QUuid id = entry.id;
    const bool known = std::any_of(m_records.cbegin(), m_records.cend(), [&](const HistoryItem& r) { return r.id == id; });
    if (!known) {
        m_records.append(std::move(entry));
        if (m_records.size() > kMaxRecords) m_records.remove(0, m_records.size() - kMaxRecords);
    }
    saveToDisk(key);
}

QByteArray ProcessingHistoryManager::placementNote(const DownloadItem& item, TimeStamp time, const QUuid& id) {
    DownloadItem placed = item;
    placed.status = ItemStatus::completed;
    HistoryItem entry = entryOf(placed, time);
    if (!id.isNull()) entry.id = id;
    return QByteArray::fromStdString(Json{{kPlacedKey, toJson(entry)}}.dump());
}

QUuid ProcessingHistoryManager::placedRecordId(const QByteArray& note) {
    const Json json = Json::parse(note.toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains(kPlacedKey) || !json[kPlacedKey].is_object()) return {};
    const auto id = jsonUuid(json[kPlacedKey].value("id", Json()));
    return id.value_or(QUuid());
}

QByteArray ProcessingHistoryManager::refilingNote(const QUuid& id, const QString& newDestinationPath,
                                                  const QString& newTargetProject, AssetType newAssetType,
                                                  const QUuid& key) {
    const Json refiled{{"id", toStd(uuidToString(id))},
                       {"destinationPath", toStd(newDestinationPath)},
                       {"targetProject", toStd(newTargetProject)},
                       {"assetType", toStd(rawValue(newAssetType))},
                       {"key", toStd(uuidToString(key))}};
    return QByteArray::fromStdString(Json{{kRefiledKey, refiled}}.dump());
}

void ProcessingHistoryManager::recordMoveNote(const QByteArray& note) {
    const Json json = Json::parse(note.toStdString(), nullptr, false);
    if (!json.is_object()) return;
    if (const auto placed = json.find(kPlacedKey); placed != json.end()) {
        if (auto entry = historyItemFromJson(*placed)) append(*entry, entry->id);
        return;
    }
    const auto refiled = json.find(kRefiledKey);
    if (refiled == json.end() || !refiled->is_object()) return;
    const auto text = [&](const char* key) { return jsonString(refiled->value(key, Json())); };
    const auto uuid = [&](const char* key) { return text(key) ? uuidFromString(*text(key)) : std::nullopt; };
    const auto id = uuid("id");
    const auto type = text("assetType") ? assetTypeFromRaw(*text("assetType")) : std::nullopt;
    if (id && type && text("destinationPath") && text("targetProject"))
        updateRecord(*id, *text("destinationPath"), *text("targetProject"), *type, uuid("key").value_or(QUuid()));
}

QList<HistoryItem> ProcessingHistoryManager::todayRecords() const {
    // Newest first; records of the same instant (older files kept whole seconds) by their order
    // of recording, the later first.
    QList<HistoryItem> today;
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it)
        if (isToday(it->timestamp)) today.append(*it);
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
                                            const QString& newTargetProject, AssetType newAssetType, const QUuid& key) {
    for (HistoryItem& item : m_records) {
        if (item.id != id) continue;
        item.destinationPath = newDestinationPath;
        item.targetProject = newTargetProject;
        item.assetType = newAssetType;
        break;
    }
    // A record cleaned away stays so; the move that carried its change is done with all the same.
    if (std::any_of(m_records.cbegin(), m_records.cend(), [&](const HistoryItem& r) { return r.id == id; }) || !key.isNull())
        saveToDisk(key);
}

void ProcessingHistoryManager::saveToDisk(const QUuid& key) { m_writer->save(m_records, key); }

}  // namespace kestrune
