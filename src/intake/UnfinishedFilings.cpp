#include "intake/UnfinishedFilings.h"

#include "core/JsonFileStore.h"
#include "core/PathChecks.h"
#include "core/StagedWriteFolderSearch.h"
#include "core/UnfinishedMoves.h"
#include "intake/ProcessingHistoryManager.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"
#include "platform/ProgramThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace kestrune {

namespace {

// Device and inode numbers are written as decimal text: they may not fit a JSON integer.
std::string numberText(std::uint64_t value) { return std::to_string(value); }
std::optional<std::uint64_t> numberOf(const Json& json, const char* key) {
    const auto text = json.contains(key) ? jsonString(json[key]) : std::nullopt;
    bool ok = false;
    const std::uint64_t value = text ? text->toULongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

OrderedJson toJson(const UnfinishedFilings::Filing& filing) {
    OrderedJson out{{"id", toStd(uuidToString(filing.id))},
                    {"source", toStd(filing.source)},
                    {"device", numberText(filing.sourceIdentity.device)},
                    {"inode", numberText(filing.sourceIdentity.inode)}};
    if (filing.origin) out["origin"] = toStd(*filing.origin);
    if (filing.target) out["target"] = toStd(*filing.target);
    if (filing.targetBefore) {
        out["targetDevice"] = numberText(filing.targetBefore->device);
        out["targetInode"] = numberText(filing.targetBefore->inode);
    }
    if (filing.checking) out["checking"] = true;
    if (filing.checking && filing.vouched) out["vouched"] = true;
    return out;
}

// Where a filing's move puts it, in a file of its own: written once, before the move, whatever
// else the list holds, so that a placement waits for a small write only.
OrderedJson destinationJson(const UnfinishedFilings::Filing& filing) {
    OrderedJson out{{"id", toStd(uuidToString(filing.id))},
                    {"destination", toStd(filing.destination.value_or(QString()))},
                    {"destinationDevice", numberText(filing.destinationBefore.device)},
                    {"destinationInode", numberText(filing.destinationBefore.inode)},
                    {"note", OrderedJson::parse(filing.note.toStdString(), nullptr, false)}};
    if (filing.project) {
        out["project"] = toStd(*filing.project);
        out["projectDevice"] = numberText(filing.projectIdentity.device);
        out["projectInode"] = numberText(filing.projectIdentity.inode);
        out["projectDisk"] = filing.projectDisk.toStdString();
    }
    return out;
}

// An absolute path with no "." or ".." in it: one that names where it seems to.
bool namesItsPlace(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    const QStringList parts = path.split(u'/');
    return !parts.contains(QStringLiteral(".")) && !parts.contains(QStringLiteral(".."));
}

// A destination whose note or former occupant cannot be read says nothing of where it went; nor
// does one that does not lie inside the project it names (".." out of it included), nor, in an
// entry of an earlier version, one that climbs out of its own folder.
void readDestination(const Json& json, UnfinishedFilings::Filing& filing) {
    const auto text = [&](const char* key) { return json.contains(key) ? jsonString(json[key]) : std::nullopt; };
    const auto destinationDevice = numberOf(json, "destinationDevice");
    const auto destinationInode = numberOf(json, "destinationInode");
    const auto destination = text("destination");
    if (!destination || !namesItsPlace(*destination) || !destinationDevice || !destinationInode || !json.contains("note") ||
        !json["note"].is_object())
        return;
    const auto project = text("project");
    const QString cleaned = QDir::cleanPath(*destination);
    if (project && (!namesItsPlace(*project) || QDir::cleanPath(*project) == u"/" || QDir::cleanPath(*project) == cleaned ||
                    !PathChecks::liesInside(cleaned, *project)))
        return;
    filing.destination = cleaned;
    filing.destinationBefore = {*destinationDevice, *destinationInode};
    filing.note = QByteArray::fromStdString(json["note"].dump());
    if (!project) return;
    filing.project = QDir::cleanPath(*project);
    filing.projectIdentity = {numberOf(json, "projectDevice").value_or(0), numberOf(json, "projectInode").value_or(0)};
    filing.projectDisk = text("projectDisk").value_or(QString()).toLatin1();
}

std::optional<UnfinishedFilings::Filing> filingFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto text = [&](const char* key) { return json.contains(key) ? jsonString(json[key]) : std::nullopt; };
    const auto id = json.contains("id") ? jsonUuid(json["id"]) : std::nullopt;
    const auto source = text("source");
    const auto device = numberOf(json, "device");
    const auto inode = numberOf(json, "inode");
    if (!id || !source || !device || !inode) return std::nullopt;
    // Cleaned as read ("a/b/../c" is "a/c"), so that what is checked is what is used.
    UnfinishedFilings::Filing filing;
    filing.id = *id;
    filing.source = QDir::cleanPath(*source);
    filing.origin = text("origin");
    filing.sourceIdentity = {*device, *inode};
    filing.target = text("target");
    const auto targetDevice = numberOf(json, "targetDevice");
    const auto targetInode = numberOf(json, "targetInode");
    if (targetDevice && targetInode) filing.targetBefore = UnfinishedFilings::Identity{*targetDevice, *targetInode};
    const auto flag = [&](const char* key) { return json.contains(key) && json[key] == true; };
    filing.checking = flag("checking");
    filing.vouched = flag("vouched");
    readDestination(json, filing);  // as a list of an earlier build kept it
    return filing;
}

// What stands at the path now; none when nothing does.
std::optional<UnfinishedFilings::Identity> identityAt(const QString& path) {
    return StagedWriteJournal::itemIdOf(QFile::encodeName(path));
}

// What the watcher itself would list: an item directly in a watched folder (the folder itself may
// be a link: a Downloads folder kept on another disk), neither a link nor a mount point itself.
bool isListedByTheWatcher(const QString& path, const QStringList& folders) {
    if (!UnfinishedFilings::watchedFolderOf(path, folders)) return false;
    const FileKind kind = FileSystem::status(path).kind;
    if (kind == FileKind::missing) return true;  // a claim of it may yet come back there
    return kind != FileKind::link && !FileSystem::isMountPoint(path);
}

// What is left of a filed download where it lay: its source, and the claims of it.
struct Left {
    std::optional<QString> source;
    QList<QByteArray> claims;
    bool isEmpty() const { return !source && claims.isEmpty(); }
};

// None where it is not the program's to judge: only what the watcher itself lists is looked at,
// let alone removed.
std::optional<Left> leftOf(const UnfinishedFilings::Filing& filing, const QStringList& watchedFolders) {
    if (!isListedByTheWatcher(filing.source, watchedFolders)) return std::nullopt;
    Left left;
    const FileKind kind = FileSystem::status(filing.source).kind;
    if (kind == FileKind::regular || kind == FileKind::directory) left.source = filing.source;
    else if (kind != FileKind::missing) return std::nullopt;
    left.claims = StagedWriteJournal::shared().claimsOf(filing.source);
    return left;
}

// Whether the item at `at` is the filed download. What is left of it says so by its bytes; where
// nothing is, only the item approved itself (moved by one rename, its numbers kept) or, at the
// destination (`destination`, where it stands now), an item that was not there when the move began.
bool holdsIt(const QString& at, const UnfinishedFilings::Filing& filing, const QString& destination, const Left& left) {
    const auto there = StagedWriteJournal::itemIdOf(QFile::encodeName(at));
    if (!there) return false;
    if (!left.isEmpty()) {
        if (left.source && StagedWriteJournal::sameContent(QFile::encodeName(*left.source), QFile::encodeName(at)))
            return true;
        return std::any_of(left.claims.cbegin(), left.claims.cend(), [&](const QByteArray& claim) {
            return StagedWriteJournal::sameContent(claim, QFile::encodeName(at));
        });
    }
    if (filing.sourceIdentity != UnfinishedFilings::Identity{} && *there == filing.sourceIdentity) return true;
    return at == destination && *there != filing.destinationBefore;
}

// The project's own folder the filing was approved for, where it stands now: at its path, or
// renamed beside it, known by its numbers (or, its disk plugged in again, at its path on that
// disk). An entry of an earlier version names none: its destination's folder, at its path.
std::optional<QString> projectNow(const UnfinishedFilings::Filing& filing, const QString& project) {
    std::optional<UnfinishedFilings::Identity> id;
    if (filing.project && filing.projectIdentity != UnfinishedFilings::Identity{}) id = filing.projectIdentity;
    const auto found = StagedWriteFolderSearch::find(project, id, filing.projectDisk, {});
    return found ? std::optional(found->path) : std::nullopt;
}

// Where the filing stands filed, inside the project it was approved for and nowhere else: at its
// destination, at one its own record names (it may have been re-filed within the project since),
// or under its destination's name where a folder on the way went (renamed, renamed aside), looked
// for below the nearest folder above it that is still there, as a move of the journal is. Another
// filing's record of the same download, or a copy of the same bytes elsewhere, is no sign.
std::optional<QString> filedCopyOf(const UnfinishedFilings::Filing& filing, const Left& left, const QList<HistoryItem>& history) {
    const QString project = filing.project.value_or(PathChecks::parentOf(*filing.destination));
    const std::optional<QString> now = projectNow(filing, project);
    if (!now) return std::nullopt;
    // A path in the project as it was named, in the project as it stands now.
    const auto inProject = [&](const QString& path) -> std::optional<QString> {
        const QString cleaned = QDir::cleanPath(path);
        if (cleaned == project || !PathChecks::isUnder(cleaned, project)) return std::nullopt;
        return *now + cleaned.mid(project.size());
    };
    const std::optional<QString> destination = inProject(*filing.destination);
    if (!destination) return std::nullopt;
    QStringList places{*destination};
    const QUuid own = ProcessingHistoryManager::placedRecordId(filing.note);
    for (const HistoryItem& record : history) {
        if (own.isNull() || record.id != own || record.status != ItemStatus::completed || !record.destinationPath) continue;
        if (const auto place = inProject(*record.destinationPath)) places.append(*place);
    }
    places.removeDuplicates();
    for (const QString& place : std::as_const(places))
        if (place != filing.source && holdsIt(place, filing, *destination, left)) return place;

    QString above = StagedWriteFolderSearch::nearestFolderAbove(QFileInfo(*destination).path());
    if (above.isEmpty() || !PathChecks::isUnder(above, *now)) above = *now;
    int budget = StagedWriteFolderSearch::kFoldersPerPlace;
    return StagedWriteFolderSearch::findNamed(above, QFile::encodeName(QFileInfo(*destination).fileName()), [&](const QString& at) {
        return !places.contains(at) && at != filing.source && holdsIt(at, filing, *destination, left);
    }, budget);
}

}  // namespace

// One serial writer of the latest state. The disk is read here too (an approved item's identity),
// never on the interface's thread.
class UnfinishedFilings::Writer {
public:
    Writer(const QString& path, QString destinations) : store(path), destinations(std::move(destinations)) {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        // Placements run side by side: so do the writes each waits for.
        destinationPool.setMaxThreadCount(4);
    }
    QString destinationFile(const QUuid& id) const { return destinations + u'/' + uuidToString(id) + QStringLiteral(".json"); }
    JsonFileStore store;
    const QString destinations;  // the folder of the filings' destinations, one file each
    ProgramThreadPool pool;
    ProgramThreadPool destinationPool;
    bool running = false;  // under the owner's lock
};

UnfinishedFilings::UnfinishedFilings(const QString& folder)
    : m_path(QDir(folder).filePath(QLatin1String(kFileName))),
      m_writer(std::make_unique<Writer>(m_path, QDir(folder).filePath(QLatin1String(kDestinationsFolder)))) {
    m_earlier = readStored();
    m_filings = m_earlier;  // listed until handed over again, so that a cut at once loses none
}

QList<UnfinishedFilings::Filing> UnfinishedFilings::readStored() {
    bool damaged = false;
    QList<Filing> filings = m_writer->store.readEach(filingFromJson, damaged);
    // Each filing's destination, where its move began; one of a filing no longer listed is left over.
    QSet<QString> listed;
    for (Filing& filing : filings) {
        const QString file = m_writer->destinationFile(filing.id);
        listed.insert(file);
        if (const auto json = JsonFileStore(file).read(); json && json->is_object()) readDestination(*json, filing);
    }
    for (const QFileInfo& file : QDir(m_writer->destinations).entryInfoList(QDir::Files | QDir::Hidden))
        if (!listed.contains(file.filePath())) QFile::remove(file.filePath());
    if (damaged) {
        // What could be read is handed over as ever; the rest stays with the user, kept aside.
        const auto aside = m_writer->store.keepAside();
        qWarning("Kestrune: %s could not be read whole (%lld approved downloads read from it); kept as %s",
                 qPrintable(m_path), static_cast<long long>(filings.size()),
                 qPrintable(aside.value_or(QStringLiteral("it was"))));
    }
    return filings;
}

UnfinishedFilings::~UnfinishedFilings() {
    // A write still hung after the bound is abandoned to the end of the process.
    const bool destinationsWritten = m_writer->destinationPool.waitForDone(kWriteBoundMs);
    if (!m_writer->pool.waitForDone(kWriteBoundMs) || !destinationsWritten) (void)m_writer.release();
}

std::uint64_t UnfinishedFilings::saveLocked() {
    const std::uint64_t version = ++m_version;
    if (m_writer->running) return version;  // the running write takes up the newer state
    m_writer->running = true;
    m_writer->pool.start([this] {
        for (;;) {
            QList<Filing> snapshot;
            std::uint64_t writing = 0;
            {
                QMutexLocker lock(&m_mutex);
                if (m_writtenVersion == m_version) {
                    m_writer->running = false;
                    return;
                }
                snapshot = m_filings;
                writing = m_version;
            }
            for (Filing& filing : snapshot) {
                if (filing.sourceIdentity != Identity{}) continue;
                filing.sourceIdentity = identityAt(filing.source).value_or(Identity{});
                if (filing.sourceIdentity == Identity{}) continue;  // nothing there to note
                QMutexLocker lock(&m_mutex);
                for (Filing& live : m_filings)
                    if (live.id == filing.id && live.source == filing.source) live.sourceIdentity = filing.sourceIdentity;
            }
            OrderedJson array = OrderedJson::array();
            for (const Filing& filing : snapshot) array.push_back(toJson(filing));
            m_writer->store.write(array, 2);  // a failed write keeps the old file; nothing to report
            // The destinations of filings no longer listed, once the list says so.
            QList<QUuid> unlisted;
            {
                QMutexLocker lock(&m_mutex);
                unlisted = std::exchange(m_unlistedDestinations, {});
            }
            for (const QUuid& id : std::as_const(unlisted)) QFile::remove(m_writer->destinationFile(id));
            QMutexLocker lock(&m_mutex);
            m_writtenVersion = std::max(m_writtenVersion, writing);
            m_written.wakeAll();
        }
    });
    return version;
}

bool UnfinishedFilings::waitWritten(std::uint64_t version, QDeadlineTimer deadline) {
    QMutexLocker lock(&m_mutex);
    while (m_writtenVersion < version)
        if (!m_written.wait(&m_mutex, deadline)) return m_writtenVersion >= version;
    return true;
}

void UnfinishedFilings::approved(const QList<DownloadItem>& items) {
    QMutexLocker lock(&m_mutex);
    for (const DownloadItem& item : items) {
        const auto same = [&](const Filing& filing) { return filing.id == item.id; };
        if (std::any_of(m_filings.cbegin(), m_filings.cend(), same)) continue;
        Filing filing;
        filing.id = item.id;
        filing.source = item.path;
        filing.origin = item.originUrl;
        m_filings.append(filing);
        m_listedIn.insert(item.id, m_version + 1);
    }
    saveLocked();
}

void UnfinishedFilings::seen(const QUuid& id, const QString& path, bool vouched) {
    QMutexLocker lock(&m_mutex);
    Filing filing;
    filing.id = id;
    filing.source = path;
    filing.checking = true;
    filing.vouched = vouched;
    m_filings.append(filing);
    saveLocked();
}

void UnfinishedFilings::vouched(const QUuid& id) {
    QMutexLocker lock(&m_mutex);
    const auto it = std::find_if(m_filings.begin(), m_filings.end(), [&](const Filing& f) { return f.id == id; });
    if (it == m_filings.end() || it->vouched) return;
    it->vouched = true;
    saveLocked();
}

void UnfinishedFilings::accepted(const QUuid& id, const std::optional<QString>& origin) {
    QMutexLocker lock(&m_mutex);
    const auto it = std::find_if(m_filings.begin(), m_filings.end(), [&](const Filing& f) { return f.id == id; });
    if (it == m_filings.end()) return;
    it->checking = false;
    it->origin = origin;
    saveLocked();
}

std::uint64_t UnfinishedFilings::change(const QUuid& id, const std::function<void(Filing&)>& change) {
    QMutexLocker lock(&m_mutex);
    const auto it = std::find_if(m_filings.begin(), m_filings.end(), [&](const Filing& f) { return f.id == id; });
    if (it == m_filings.end()) return 0;
    change(*it);
    return saveLocked();
}

void UnfinishedFilings::placing(const QUuid& id, const QString& target) {
    const Identity before = identityAt(target).value_or(Identity{});
    const std::uint64_t version = change(id, [&](Filing& filing) {
        filing.target = target;
        filing.targetBefore = before;
    });
    if (version) waitWritten(version, QDeadlineTimer(kWriteBoundMs));
}

void UnfinishedFilings::filingTo(const QUuid& id, const QString& destination, const QString& project,
                                 const QByteArray& note) {
    const Identity before = identityAt(destination).value_or(Identity{});
    const Identity projectIdentity = StagedWriteJournal::folderIdOf(project).value_or(Identity{});
    const QByteArray projectDisk = FileSystemType::identityOf(project);
    Filing filing;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = std::find_if(m_filings.begin(), m_filings.end(), [&](const Filing& f) { return f.id == id; });
        if (it == m_filings.end()) return;
        it->destination = destination;
        it->destinationBefore = before;
        it->note = note;
        it->project = QDir::cleanPath(project);
        it->projectIdentity = projectIdentity;
        it->projectDisk = projectDisk;
        filing = *it;
        m_destinationsWriting.insert(id);
    }
    // A file of its own, written beside the journal's own write: the list, which may be long, is
    // not written again for it.
    m_writer->destinationPool.start([this, filing] {
        JsonFileStore(m_writer->destinationFile(filing.id)).write(destinationJson(filing), 2);
        QMutexLocker lock(&m_mutex);
        m_destinationsWriting.remove(filing.id);
        m_written.wakeAll();
    });
}

void UnfinishedFilings::waitForEntry(const QUuid& id) {
    const QDeadlineTimer deadline(kWriteBoundMs);
    std::uint64_t version = 0;
    {
        QMutexLocker lock(&m_mutex);
        version = m_listedIn.value(id);
    }
    if (version) waitWritten(version, deadline);
    QMutexLocker lock(&m_mutex);
    while (m_destinationsWriting.contains(id))
        if (!m_written.wait(&m_mutex, deadline)) return;
}

void UnfinishedFilings::ended(const QUuid& id) { ended(QSet<QUuid>{id}); }

void UnfinishedFilings::ended(const QSet<QUuid>& ids) {
    QMutexLocker lock(&m_mutex);
    for (const QUuid& id : ids) m_listedIn.remove(id);
    const qsizetype removed = m_filings.removeIf([&](const Filing& filing) {
        if (!ids.contains(filing.id)) return false;
        if (filing.destination) m_unlistedDestinations.append(filing.id);
        return true;
    });
    if (removed > 0) saveLocked();
}

QList<UnfinishedFilings::Filing> UnfinishedFilings::takeEarlier() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_earlier, {});
}

void UnfinishedFilings::reload() {
    QList<Filing> filings = readStored();
    QMutexLocker lock(&m_mutex);
    m_earlier = std::move(filings);
    m_filings = m_earlier;
}

bool UnfinishedFilings::isEmpty() const {
    QMutexLocker lock(&m_mutex);
    return m_filings.isEmpty();
}

std::optional<QString> UnfinishedFilings::watchedFolderOf(const QString& path, const QStringList& watchedFolders) {
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path == u"/") return std::nullopt;
    const QString parent = PathChecks::parentOf(path);
    for (const QString& folder : watchedFolders)
        if (!folder.isEmpty() && QDir::cleanPath(folder) == parent) return parent;
    return std::nullopt;
}

bool UnfinishedFilings::isLeftBehind(const Filing& filing, const QStringList& watchedFolders) {
    if (!isListedByTheWatcher(filing.source, watchedFolders)) return false;
    // A move of it whose copy took its name is finished at this start: its source goes, and its
    // record is written.
    if (UnfinishedMoves::placedEarlier(filing.source, ProcessingHistoryManager::placedRecordId(filing.note))) return false;
    std::optional<Identity> source = identityAt(filing.source);
    if (!source && StagedWriteJournal::shared().restoreClaimsOf(filing.source) > 0) source = identityAt(filing.source);
    // Not read before the cut, or on a disk plugged in again that numbers its items anew: whatever
    // lies under the download's name is taken for it.
    if (!source) return false;
    if (filing.sourceIdentity != Identity{} && *source != filing.sourceIdentity && StagedWriteFolderSearch::numbersLast(filing.source))
        return false;
    const FileKind kind = FileSystem::status(filing.source).kind;
    if (kind != FileKind::regular && kind != FileKind::directory) return false;
    // A hand-over not done yet: its target holds what stood there before (or nothing still). The
    // last version's target was a filing's, which its source, whole and not journaled, says was
    // not done.
    if (!filing.target || !filing.targetBefore) return true;
    return identityAt(*filing.target).value_or(Identity{}) == *filing.targetBefore;
}

bool UnfinishedFilings::flush(QDeadlineTimer deadline) {
    std::uint64_t version = 0;
    {
        QMutexLocker lock(&m_mutex);
        version = m_version;
    }
    if (!waitWritten(version, deadline)) return false;
    QMutexLocker lock(&m_mutex);
    while (!m_destinationsWriting.isEmpty())
        if (!m_written.wait(&m_mutex, deadline)) return false;
    return true;
}

QList<QByteArray> UnfinishedFilings::finishFiled(const QList<Filing>& filings, const QStringList& watchedFolders,
                                                 const QList<HistoryItem>& history) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    QList<QByteArray> notes;
    for (const Filing& filing : filings) {
        if (!filing.destination) continue;  // its move never began
        const std::optional<Left> left = leftOf(filing, watchedFolders);
        const std::optional<QString> filed = left ? filedCopyOf(filing, *left, history) : std::nullopt;
        if (!filed) continue;  // not known to be filed: offered again
        // Its claims and its source go only where they hold what stands filed; the rest comes back.
        if (!left->claims.isEmpty()) journal.restoreClaimsOf(filing.source, *filed);
        if (left->source) journal.removeIfFiled(*left->source, *filed);
        notes.append(UnfinishedMoves::noteStandingAt(filing.note, *filing.destination, *filed));
    }
    return notes;
}

}  // namespace kestrune
