#include "core/StagedWriteJournal.h"

#include "core/FileNames.h"
#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournalParts.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemType.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace kestrune {

using namespace stagedwrite;

namespace {

constexpr char kSourceKey[] = "source";

void addLook(QCryptographicHash& hash, const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return;
    const qint64 facts[] = {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
    hash.addData(path);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(facts), sizeof facts));
}

// What is left under the program's names in a folder, entry by entry with sizes and times: the
// same look twice means nobody wrote there in between.
QByteArray lookAt(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray encoded = QFile::encodeName(folder);
    for (const QByteArray& name : namesIn(encoded).value_or(QList<QByteArray>())) {
        QByteArray original;
        if (leftKindOf(name, original) == LeftKind::none) continue;
        const QByteArray path = encoded + '/' + name;
        addLook(hash, path);
        FileSystem::walk(QFile::decodeName(path), [&](const WalkEntry& entry) {
            addLook(hash, QFile::encodeName(entry.path));
            return true;
        }, {.recursive = true, .includeHidden = true});
    }
    return hash.result();
}

std::optional<StagedWriteJournal::ItemId> idFrom(const struct stat& info, const QByteArray& onItsDisk) {
    StagedWriteJournal::ItemId id{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    // The file system's own id outlasts the device number a disk gets when it is plugged in
    // (ext4 gives one made from its UUID); FUSE and FAT give none, or the device's.
    struct statfs disk {};
    if (::statfs(onItsDisk.constData(), &disk) == 0) {
        int fsid[2];
        static_assert(sizeof fsid == sizeof disk.f_fsid);
        std::memcpy(fsid, &disk.f_fsid, sizeof fsid);
        const std::uint64_t own = (std::uint64_t(std::uint32_t(fsid[0])) << 32) | std::uint32_t(fsid[1]);
        if (own != 0) id.device = own;
    }
    return id;
}

}  // namespace

StagedWriteJournal& StagedWriteJournal::shared() {
    static auto* journal = new StagedWriteJournal(Paths::applicationSupport() + u'/' + QLatin1String(kFileName));
    return *journal;  // never destroyed: a write cut off at the quit may still end its name
}

StagedWriteJournal::StagedWriteJournal(QString file) : m_file(std::move(file)) {}

QByteArray StagedWriteJournal::freshName(const QString& target, Kind kind) {
    QByteArray name = AtomicFile::hiddenName(
        target, QByteArray(kind == Kind::claim ? kClaimMarker : kTemporaryMarker) + QByteArray(kRandomLength, 'X'));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i)
        name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

QByteArray StagedWriteJournal::cardCopyName(const QString& destination) {
    const qsizetype slash = destination.lastIndexOf(u'/');
    return QFile::encodeName(destination.left(slash + 1) +
                             temporaryName(destination.mid(slash + 1), QString::fromLatin1(kCardCopySuffix)));
}

std::optional<StagedWriteJournal::ItemId> StagedWriteJournal::folderIdOf(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    return idFrom(info, path);
}

std::optional<StagedWriteJournal::ItemId> StagedWriteJournal::itemIdOf(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return std::nullopt;
    const qsizetype slash = path.lastIndexOf('/');
    return idFrom(info, slash > 0 ? path.left(slash) : QByteArray("/"));
}

StagedWriteJournal::Folder* StagedWriteJournal::folderLocked(const QString& path, const std::optional<ItemId>& id) {
    for (Folder& folder : m_folders)
        if (folder.path == path && folder.id == id) return &folder;
    return nullptr;
}

bool StagedWriteJournal::pruneLocked() {
    return m_folders.removeIf([](const Folder& f) { return f.busy == 0 && !f.unswept && !f.leftBehind; }) > 0;
}

int StagedWriteJournal::begin(const QByteArray& path, const QString& original) {
    const QString folder = folderOf(path);
    QList<std::optional<ItemId>> unswept;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        for (const Folder& listed : std::as_const(m_folders))
            if (listed.unswept && listed.path == folder) unswept.append(listed.id);
    }
    for (const auto& listed : std::as_const(unswept)) sweep(folder, listed);
    const auto id = folderIdOf(folder);
    if (!id) return errno ? errno : ENOTDIR;
    bool listedAlready = false;
    {
        QMutexLocker lock(&m_mutex);
        listedAlready = folderLocked(folder, *id) != nullptr;
    }
    // A folder newly listed is known by its disk too, so that another disk in its place is not it.
    const QByteArray disk = listedAlready ? QByteArray() : FileSystemType::identityOf(folder);

    const QByteArray name = nameOf(path);
    QMutexLocker lock(&m_mutex);
    Held& held = m_held[path];
    if (held.count == 0) held = {*id, name, folder, 0, true};
    ++held.count;
    Folder* listed = folderLocked(folder, *id);
    if (!listed) {
        Folder written;
        written.path = folder;
        written.id = *id;
        written.disk = disk;
        m_folders.append(written);
        listed = &m_folders.last();
    }
    ++listed->busy;
    listed->names.insert(name, original.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(original).fileName()));
    // Written before the name is made, so that the journal holds every name that may stand.
    // Folders whose writes all ended cleanly leave it with the same write.
    pruneLocked();
    saveLocked();
    return 0;
}

void StagedWriteJournal::placing(const QByteArray& path, const QString& target) {
    QMutexLocker lock(&m_mutex);
    const auto held = m_held.constFind(path);
    if (held == m_held.cend()) return;
    Folder* folder = folderLocked(held->folderPath, held->folder);
    if (!folder) return;
    folder->names.insert(held->name, QFile::encodeName(QFileInfo(target).fileName()));
    saveLocked();
}

void StagedWriteJournal::release(const QByteArray& path, bool leftBehind) {
    auto it = m_held.find(path);
    if (it == m_held.end()) return;
    Folder* folder = folderLocked(it->folderPath, it->folder);
    if (folder) {
        if (leftBehind) folder->unswept = folder->leftBehind = true;
        if (it->writing && folder->busy > 0) --folder->busy;
    }
    if (--it->count > 0) return;
    if (folder && !leftBehind) folder->names.remove(it->name);
    m_held.erase(it);
}

void StagedWriteJournal::end(const QByteArray& path, bool leftBehind) {
    QMutexLocker lock(&m_mutex);
    release(path, leftBehind);
}

bool StagedWriteJournal::discard(const QByteArray& path) {
    std::optional<Held> held;
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_held.constFind(path); it != m_held.cend()) held = *it;
    }
    bool removed = removeEntry(path);
    // Nothing there may also be a disk pulled out: the folder is then no longer the one written into.
    if (removed && held && folderIdOf(held->folderPath) != std::optional<ItemId>(held->folder)) removed = false;
    end(path, !removed);
    return removed;
}

bool StagedWriteJournal::holdForSweep(const QByteArray& path, const ItemId& folder, const QByteArray& name) {
    QMutexLocker lock(&m_mutex);
    for (const Held& held : std::as_const(m_held))
        if (held.folder == folder && held.name == name) return false;
    m_held.insert(path, {folder, name, folderOf(path), 1, false});
    return true;
}

QSet<QString> StagedWriteJournal::earlierMoveSourcesLocked() const {
    QSet<QString> sources;
    for (const QUuid& id : m_earlierMoves)
        sources.insert(QDir::cleanPath(m_moves.value(id).value(QLatin1String(kSourceKey)).toString()));
    return sources;
}

int StagedWriteJournal::sweep(const QString& path, const std::optional<ItemId>& listed, bool everywhere) {
    QSet<QByteArray> begun;
    QByteArray disk;
    bool byName = false;
    QStringList known;
    {
        QMutexLocker lock(&m_mutex);
        const Folder* entry = folderLocked(path, listed);
        if (!entry) return 0;
        begun = begunIn(entry->names);
        // Known by its path alone from a damaged journal: a folder holding a name it still named is it.
        if (!listed && begun.isEmpty() && !entry->byName) begun = m_salvagedBegun;
        disk = entry->disk;
        byName = entry->byName;
        known = m_known;
    }
    // The folder written into, where it stands now; any other folder at its path is passed over
    // and the entry kept. Not found (a disk not plugged in): swept when it is back.
    using Reach = StagedWriteFolderSearch::Reach;
    const auto found =
        StagedWriteFolderSearch::find(path, listed, disk, begun, everywhere ? Reach::everywhere : Reach::near);
    if (!found) return 0;
    const QString& folder = found->path;
    const ItemId& id = found->id;
    const QByteArray encoded = QFile::encodeName(folder);
    const QByteArray diskNow = FileSystemType::identityOf(folder);

    QHash<QByteArray, QByteArray> recorded;
    QSet<QString> movedSources;
    QHash<QByteArray, QString> filed;
    {
        QMutexLocker lock(&m_mutex);
        Folder* entry = folderLocked(path, listed);
        if (!entry) return 0;
        if (entry->path != folder || entry->id != id) {
            if (Folder* current = folderLocked(folder, id)) {
                // The entry this run made for it takes the names the earlier one knew.
                for (auto it = entry->names.cbegin(); it != entry->names.cend(); ++it)
                    if (!current->names.contains(it.key())) current->names.insert(it.key(), it.value());
                current->unswept = true;
                m_folders.removeAt(entry - m_folders.data());
            } else {
                entry->path = folder;
                entry->id = id;
            }
        }
        if (Folder* entry = folderLocked(folder, id); entry && !diskNow.isEmpty()) entry->disk = diskNow;
        // A claim comes back under the whole name it was made for, whichever entry knew it.
        recorded = wholeNamesLocked();
        movedSources = earlierMoveSourcesLocked();
        filed = m_filedCopies;
    }

    int handled = 0;
    bool failed = false, deferred = false;
    for (const QByteArray& name : found->listing) {
        QByteArray original;
        const LeftKind kind = leftKindOf(name, original);
        if (kind == LeftKind::none) continue;
        // Where nothing was written by the journal's account, only the hidden names are the program's.
        if (byName && !name.startsWith('.')) continue;
        if (kind == LeftKind::claim) {
            QByteArray whole = recorded.value(name);
            if (whole.isEmpty()) whole = wholeNameAmong(known, name);
            if (!whole.isEmpty()) original = whole;
        }
        const QString back = folder + u'/' + QFile::decodeName(original);
        // A move an earlier run cut off decides itself whether its source goes or comes back.
        const bool moved = movedSources.contains(back) || movedSources.contains(path + u'/' + QFile::decodeName(original));
        if (kind == LeftKind::claim && moved) {
            deferred = true;
            continue;
        }
        const QByteArray held = encoded + '/' + name;
        if (!holdForSweep(held, id, name)) continue;  // this process is writing it
        // A temporary cut off while it took its name goes into the claim of that name.
        const QByteArray placedAt = kind == LeftKind::temporary ? recorded.value(name) : QByteArray();
        const bool placed = !placedAt.isEmpty() &&
                            FileSystem::finishRenameNoReplace(QFile::decodeName(held), folder + u'/' + QFile::decodeName(placedAt)) == 0;
        const bool done = placed || (kind == LeftKind::temporary ? removeEntry(held)
                                                                 : putBackUnlessFiled(held, back, filed.value(held)));
        handled += done;
        failed |= !done;
        QMutexLocker lock(&m_mutex);
        release(held, !done);
    }
    const QByteArray look = failed ? lookAt(folder) : QByteArray();
    QMutexLocker lock(&m_mutex);
    if (Folder* entry = folderLocked(folder, id)) {
        entry->unswept = failed || deferred;
        entry->leftBehind = failed;
        entry->lastLook = look;
    }
    return handled;
}

int StagedWriteJournal::sweepAll(const QStringList& known) {
    {
        QMutexLocker lock(&m_mutex);
        m_known = known;
    }
    return sweepFolders(QStringLiteral("/"), true);
}

int StagedWriteJournal::sweepBelow(const QString& root) { return sweepFolders(root, false); }

int StagedWriteJournal::sweepWaiting(const QStringList& known) {
    {
        QMutexLocker lock(&m_mutex);
        m_known = known;
    }
    return sweepFolders(QStringLiteral("/"), true, true);
}

int StagedWriteJournal::sweepFolders(const QString& root, bool everywhere, bool waitingOnly) {
    const QString top = QDir::cleanPath(root);
    QList<std::pair<QString, std::optional<ItemId>>> folders;
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        for (Folder& folder : m_folders) {
            if (top != u'/' && folder.path != top && !folder.path.startsWith(top + u'/')) continue;
            if (waitingOnly && (folder.busy > 0 || folder.leftBehind)) continue;
            // A folder being written into is swept too: its own names in use are passed over.
            folder.unswept = true;
            folders.append({folder.path, folder.id});
        }
    }
    int handled = 0;
    for (const auto& [path, id] : std::as_const(folders)) handled += sweep(path, id, everywhere);
    QMutexLocker lock(&m_mutex);
    if (pruneLocked()) saveLocked();
    return handled;
}

bool StagedWriteJournal::sweepLeftBehind() {
    QList<std::tuple<QString, std::optional<ItemId>, QByteArray>> waiting;
    {
        QMutexLocker lock(&m_mutex);
        for (const Folder& folder : std::as_const(m_folders))
            if (folder.leftBehind) waiting.append({folder.path, folder.id, folder.lastLook});
    }
    bool still = false;
    for (const auto& [path, id, last] : std::as_const(waiting)) {
        const QByteArray look = lookAt(path);
        {
            QMutexLocker lock(&m_mutex);
            Folder* folder = folderLocked(path, id);
            if (!folder) continue;
            if (look != last) {
                // Still written to: looked at again next time.
                folder->lastLook = look;
                still = true;
                continue;
            }
        }
        sweep(path, id);
        // One more try: what still stands waits for the next write there, or the next start.
        QMutexLocker lock(&m_mutex);
        for (Folder& folder : m_folders)
            if (folder.path == path) folder.leftBehind = false;
    }
    QMutexLocker lock(&m_mutex);
    if (pruneLocked()) saveLocked();
    return still;
}

bool StagedWriteJournal::hasLeftBehind() {
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_folders.cbegin(), m_folders.cend(), [](const Folder& f) { return f.leftBehind; });
}

QUuid StagedWriteJournal::addMove(const QJsonObject& move) {
    const QUuid id = QUuid::createUuid();
    QMutexLocker lock(&m_mutex);
    loadLocked();
    m_moves.insert(id, move);
    saveLocked();
    return id;
}

void StagedWriteJournal::removeMove(const QUuid& id) {
    QMutexLocker lock(&m_mutex);
    if (!m_moves.remove(id)) return;
    m_earlierMoves.remove(id);
    // Written anyway: folders whose writes all ended leave the journal with it.
    pruneLocked();
    saveLocked();
}

void StagedWriteJournal::updateMove(const QUuid& id, const QJsonObject& move) {
    QMutexLocker lock(&m_mutex);
    if (!m_moves.contains(id)) return;
    m_moves.insert(id, move);
    saveLocked();
}

int StagedWriteJournal::removeMovesWhere(const QString& key, const QString& value,
                                         const std::function<bool(QJsonObject& move)>& keep) {
    QMutexLocker lock(&m_mutex);
    loadLocked();
    int removed = 0;
    bool earlier = false;
    for (auto it = m_moves.begin(); it != m_moves.end();) {
        if (it->value(key).toString() != value) {
            ++it;
            continue;
        }
        if (keep && keep(*it)) {
            earlier |= m_earlierMoves.contains(it.key());
            ++it;
            continue;
        }
        earlier |= m_earlierMoves.remove(it.key());
        it = m_moves.erase(it);
        ++removed;
    }
    // This run's go with the next write: a cut before it only hands on once more what is done.
    if (earlier) {
        pruneLocked();
        saveLocked();
    }
    return removed;
}

QList<std::pair<QUuid, QJsonObject>> StagedWriteJournal::earlierMoves() {
    QMutexLocker lock(&m_mutex);
    loadLocked();
    QList<std::pair<QUuid, QJsonObject>> moves;
    for (const QUuid& id : std::as_const(m_earlierMoves)) moves.append({id, m_moves.value(id)});
    return moves;
}

}  // namespace kestrune
