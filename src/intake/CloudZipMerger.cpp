/*
 * Gathers the numbered parts of split ZIP downloads by base name and unpacks each group into one
 * folder. Parts enter through addPart, whose answer tells the caller when a group is complete; a
 * timer offers groups that have gone quiet. A merge marks its group, works on a copy of it without
 * holding the lock, then drops the parts it took, so new parts can register meanwhile. The lock
 * guards both the pending groups and the record of folders that merges made, which
 * releaseEmptyFolders later uses to clear up.
 */
#include "intake/CloudZipMerger.h"

#include "core/FileNames.h"
#include "core/PathChecks.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace kestrune {

QString CloudZipMergerError::description() const {
    switch (kind) {
    case Kind::groupNotFound: return "ZIP groep '" + detail + "' niet gevonden";
    case Kind::mergeFailed: return "Merge mislukt: " + detail;
    case Kind::alreadyMerging: return "ZIP groep '" + detail + "' wordt al samengevoegd";
    }
    return {};
}

CloudZipMerger& CloudZipMerger::shared() {
    // Lives until the process ends, like its timer.
    static CloudZipMerger* instance = new CloudZipMerger();
    return *instance;
}

CloudZipMerger::CloudZipMerger() : CloudZipMerger(Options{}) {}

// Both callbacks are filled in here when empty, so the other methods call them without a check.
CloudZipMerger::CloudZipMerger(Options options) : m_options(std::move(options)) {
    if (!m_options.downloadsFolder) m_options.downloadsFolder = [] { return Paths::downloads(); };
    if (!m_options.clock) m_options.clock = [] { return now(); };
    // The check runs on the main thread, whichever thread first asked for the merger.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
    // Queued so that the timer is created and started in the thread the object has just been moved
    // to; a QTimer can only be started from its own thread. Until that thread's event loop runs
    // this, there is no timer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_timeoutTimer = new QTimer(this);
            connect(m_timeoutTimer, &QTimer::timeout, this, &CloudZipMerger::checkIdleGroups);
            m_timeoutTimer->start(m_options.checkIntervalMs);
        },
        Qt::QueuedConnection);
}

// A name that does not parse as a part changes nothing and returns the default status: waiting,
// with an empty base name and 0 of 0. The first part seen fixes the group's expected count and
// origin.
CloudZipGroupStatus CloudZipMerger::addPart(const QString& partPath, const std::optional<QString>& originURL) {
    const auto parsed = CloudZipGroup::parse(QFileInfo(partPath).fileName());
    if (!parsed) return {};

    QMutexLocker lock(&m_lock);
    const TimeStamp receivedAt = m_options.clock();
    auto it = m_pendingGroups.find(parsed->baseName);
    if (it == m_pendingGroups.end()) {
        PendingGroup pending;
        pending.group.id = QUuid::createUuid();
        pending.group.baseName = parsed->baseName;
        pending.group.expectedPartCount = parsed->totalParts;
        pending.group.firstDetectedAt = receivedAt;
        pending.group.originURL = originURL;
        it = m_pendingGroups.insert(parsed->baseName, pending);
    }
    CloudZipGroup& group = it->group;
    const bool known = std::any_of(group.receivedParts.cbegin(), group.receivedParts.cend(),
                                   [&](const CloudZipPart& p) { return p.partNumber == parsed->partNumber; });
    // A repeat also leaves the arrival time alone, so it does not extend the idle wait, and the
    // path stored first stays.
    if (!known) {  // a part that comes twice counts once
        group.receivedParts.append({QUuid::createUuid(), partPath, parsed->partNumber});
        group.lastPartReceivedAt = receivedAt;
    }
    if (group.isComplete()) return {CloudZipGroupStatus::Kind::allPartsReceived, parsed->baseName, 0, 0};
    return {CloudZipGroupStatus::Kind::waitingForMore, parsed->baseName, group.distinctPartCount(), parsed->totalParts};
}

// Changes only the stored path: the part keeps its id, number and arrival time, so a rename does
// not restart the idle wait.
bool CloudZipMerger::movePart(const QString& oldPath, const QString& newPath) {
    QMutexLocker lock(&m_lock);
    for (PendingGroup& pending : m_pendingGroups) {
        for (CloudZipPart& part : pending.group.receivedParts) {
            if (part.path != oldPath) continue;
            part.path = newPath;
            return true;
        }
    }
    return false;
}

QList<std::pair<QString, std::optional<QString>>> CloudZipMerger::readyGroups() const {
    QMutexLocker lock(&m_lock);
    // With a timeout of 30 and a clock at 1000 the cutoff is 970: a last part from 969 is ready,
    // one from exactly 970 is not yet.
    const TimeStamp cutoff = m_options.clock() - m_options.timeoutSeconds;
    QList<std::pair<QString, std::optional<QString>>> ready;
    for (auto it = m_pendingGroups.cbegin(); it != m_pendingGroups.cend(); ++it) {
        const CloudZipGroup& group = it->group;
        if (!it->merging && !group.receivedParts.isEmpty() && group.lastPartReceivedAt < cutoff)
            ready.append({it.key(), group.originURL});
    }
    return ready;
}

void CloudZipMerger::checkIdleGroups() {
    // Offered again at every tick until a merge of the group completes.
    for (const auto& [baseName, origin] : readyGroups()) {
        // The list is a copy and the lock is already released, so the callback may call back into
        // the merger; the mutex is not recursive and would deadlock if still held.
        if (onGroupReady) onGroupReady(baseName, origin);
    }
}

// Moves one extracted file to its place below the destination without overwriting: if "clip.mov"
// is taken it tries "clip_1.mov", then "clip_2.mov". An empty return goes with `failed` set.
QString CloudZipMerger::placeFile(const QString& file, const QString& relativePath, const QString& destination,
                                  QStringList& madeFolders, bool& failed) const {
    const QString target = destination + u'/' + relativePath;
    const QFileInfo info(target);
    QStringList missing;
    // Collected before makePath, since afterwards a new folder looks like an old one. For
    // "a/b/c.mov" with "a" already there, only "a/b" is noted.
    for (QString folder = info.path(); folder != destination && PathChecks::isUnder(folder, destination) &&
                                       FileSystem::status(folder).kind == FileKind::missing;
         folder = QFileInfo(folder).path())
        missing.append(folder);
    if (FileSystem::makePath(info.path()) != 0) {
        failed = true;
        return {};
    }
    madeFolders.append(missing);
    const QString stem = info.completeBaseName();
    const QString extension = info.suffix();
    QString candidate = target;
    for (int counter = 1;; ++counter) {
        // The rename itself tests whether the name is free, leaving no gap between a check and the
        // move. Only EEXIST leads to another name; other errors would repeat under each one.
        const int error = FileSystem::renameNoReplace(file, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) {
            failed = true;
            return {};
        }
        // The dot stays even without an extension, as placed names always had it.
        candidate = info.path() + u'/' + stem + u'_' + QString::number(counter) + u'.' + extension;
    }
}

Result<QStringList, CloudZipMergerError> CloudZipMerger::mergeGroup(const QString& baseName,
                                                                    const Unzipper::FolderClaim& claim) {
    using R = Result<QStringList, CloudZipMergerError>;
    CloudZipGroup group;
    QString destination;
    {
        QMutexLocker lock(&m_lock);
        auto it = m_pendingGroups.find(baseName);
        if (it == m_pendingGroups.end()) return R::failure({CloudZipMergerError::Kind::groupNotFound, baseName});
        if (it->merging) return R::failure({CloudZipMergerError::Kind::alreadyMerging, baseName});
        // From here on every way out must go through endMerge, or the group would stay marked:
        // readyGroups would pass it over and later merges would be refused.
        it->merging = true;
        group = it->group;
        destination = it->destination;
    }
    const auto endMerge = [&](bool mergedParts) {
        QMutexLocker lock(&m_lock);
        auto it = m_pendingGroups.find(baseName);
        if (it == m_pendingGroups.end()) return;
        it->merging = false;
        if (!mergedParts) return;
        QSet<QUuid> done;
        for (const CloudZipPart& part : group.receivedParts) done.insert(part.id);
        // Matched by id against the copy taken at the start, so parts added during the merge
        // remain pending.
        it->group.receivedParts.removeIf([&](const CloudZipPart& p) { return done.contains(p.id); });
        if (it->group.receivedParts.isEmpty()) m_pendingGroups.erase(it);
        else it->destination = destination;  // parts that came during the merge follow into the same folder
    };

    const QString downloads = m_options.downloadsFolder();
    // The folders this merge makes: the merge's own folder and those below it.
    QStringList madeFolders;
    // The folder of an earlier merge is used again only while it still exists; otherwise a new one
    // is claimed.
    if (destination.isEmpty() || !QFileInfo(destination).isDir()) {
        const auto claimed = Unzipper::claimFolder(downloads, group.mergeFolderName(), claim);
        if (!claimed) {
            endMerge(false);
            return R::failure({CloudZipMergerError::Kind::mergeFailed, claimed.error().message()});
        }
        destination = *claimed;
        madeFolders.append(destination);
    }

    QList<CloudZipPart> parts(group.receivedParts.cbegin(), group.receivedParts.cend());
    // The order decides name clashes: when two parts hold the same file name, the lower part keeps
    // it and the later one gets the number.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const CloudZipPart& a, const CloudZipPart& b) { return a.partNumber < b.partNumber; });

    QStringList placed;
    // Temporary folders are made beside the destination, not inside it, so files can be moved by
    // rename and leftovers never mix with placed files.
    const QString destinationParent = QFileInfo(destination).path();
    const QString destinationName = QFileInfo(destination).fileName();
    for (const CloudZipPart& part : parts) {
        // Shortened where a long folder name leaves no room for the mark (the disk would refuse it).
        const QString tempName = temporaryName(destinationName, QLatin1String(kTempPartMarker) +
                                                                    QString::number(part.partNumber) + u'_' +
                                                                    QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
        const auto temp = Unzipper::claimFolder(destinationParent, tempName, claim);
        if (!temp) continue;
        bool failed = false;
        const auto extracted = Unzipper::unzip(part.path, *temp, claim);
        if (extracted) {
            for (const QString& file : extracted->files) {
                // With the folder "/d/t" and the file "/d/t/a/x.mov", mid(5) skips the slash and
                // gives "a/x.mov".
                const QString relativePath = file.mid(extracted->folder.size() + 1);
                const QString target = placeFile(file, relativePath, destination, madeFolders, failed);
                if (failed) break;
                placed.append(target);
            }
        } else {
            failed = true;
        }
        // After a failure, files not yet moved go with this folder, but the archive is kept and
        // still holds them. Files already placed stay and are returned.
        QDir(*temp).removeRecursively();
        if (!failed) QFile::remove(part.path);  // a part that failed stays in the Downloads folder
    }
    {
        // Known until their files have left; those a failed part left empty go now, innermost first.
        QMutexLocker lock(&m_lock);
        // Recorded first because removeMadeFolderLocked touches only folders in this record.
        // Device and inode let it tell later whether the same folder is still at the path.
        for (const QString& folder : std::as_const(madeFolders)) {
            const FileStatus made = FileSystem::status(folder);
            if (made.kind == FileKind::directory) m_madeFolders.insert(folder, {made.device, made.inode});
        }
        // A sub-folder's path is longer than its parent's, so "/d/g/a" goes before "/d/g", which
        // may only then be empty.
        std::sort(madeFolders.begin(), madeFolders.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& folder : std::as_const(madeFolders)) removeMadeFolderLocked(folder);
    }
    // Failed parts leave the group too, so the timer does not offer them again; the merge still
    // returns whatever was placed.
    endMerge(true);
    return placed;
}

// The caller must hold m_lock.
bool CloudZipMerger::removeMadeFolderLocked(const QString& folder) {
    const auto made = m_madeFolders.constFind(folder);
    if (made == m_madeFolders.cend()) return false;
    const FileStatus now = FileSystem::status(folder);
    if (now.kind != FileKind::directory || std::pair(now.device, now.inode) != *made) {
        m_madeFolders.erase(made);  // gone or replaced: not ours any more
        // A folder already missing counts as removed, so releaseEmptyFolders goes on to its
        // parent; a replaced one stops the climb.
        return now.kind == FileKind::missing;
    }
    // rmdir refuses a folder with contents, so the test for emptiness and the removal are one
    // step.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0) return false;  // it holds something
    m_madeFolders.erase(made);
    return true;
}

void CloudZipMerger::releaseEmptyFolders(const QString& leftPath) {
    QMutexLocker lock(&m_lock);
    // Starts at the parent of the path that left and climbs until a folder stays; one that no
    // merge recorded ends the loop.
    for (QString folder = QFileInfo(leftPath).path(); removeMadeFolderLocked(folder); folder = QFileInfo(folder).path()) {
    }
}

}  // namespace kestrune
