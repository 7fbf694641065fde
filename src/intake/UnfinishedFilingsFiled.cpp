#include "intake/UnfinishedFilings.h"

#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournal.h"
#include "core/UnfinishedMoves.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// The start's one answer to whether a filing the last run began was done: where the download's
// bytes stand filed, whatever the journal kept of its move.
namespace kestrune {

namespace {

using Filing = UnfinishedFilings::Filing;
using Identity = UnfinishedFilings::Identity;

// What is left of a download where it lay: its source, when it stands directly in a watched
// folder (nothing else is looked at, let alone removed), and the claims of it.
struct Left {
    std::optional<QString> source;
    QList<QByteArray> claims;
    bool isEmpty() const { return !source && claims.isEmpty(); }
};

Left leftOf(const Filing& filing, const QStringList& watchedFolders) {
    Left left;
    const FileKind kind = FileSystem::status(filing.source).kind;
    if (UnfinishedFilings::watchedFolderOf(filing.source, watchedFolders) &&
        (kind == FileKind::regular || kind == FileKind::directory) && !FileSystem::isMountPoint(filing.source))
        left.source = filing.source;
    left.claims = StagedWriteJournal::shared().claimsOf(filing.source);
    return left;
}

// Whether the item at `at` is the filed download. What is left of it says so by its bytes; where
// nothing is, only the item approved itself (moved by one rename, its numbers kept) or, at the
// destination, an item that was not there when the move began.
bool holdsIt(const QString& at, const Filing& filing, const Left& left) {
    const auto there = StagedWriteJournal::itemIdOf(QFile::encodeName(at));
    if (!there) return false;
    if (!left.isEmpty()) {
        if (left.source && StagedWriteJournal::sameContent(QFile::encodeName(*left.source), QFile::encodeName(at)))
            return true;
        return std::any_of(left.claims.cbegin(), left.claims.cend(), [&](const QByteArray& claim) {
            return StagedWriteJournal::sameContent(claim, QFile::encodeName(at));
        });
    }
    if (filing.sourceIdentity != Identity{} && *there == filing.sourceIdentity) return true;
    return at == filing.destination && *there != filing.destinationBefore;
}

// Where the filing stands filed: at its destination, at one a record names for its source (it may
// have been re-filed since), or under its destination's name where a folder on the way went (the
// project renamed, the folder renamed aside), looked for below the nearest folder above it that
// is still there, as a move of the journal is: a copy of the same bytes elsewhere is no sign.
std::optional<QString> filedCopyOf(const Filing& filing, const Left& left, const QList<HistoryItem>& history) {
    const QString destination = *filing.destination;
    QStringList places{destination};
    for (const HistoryItem& record : history)
        if (record.status == ItemStatus::completed && record.destinationPath && QDir::cleanPath(record.sourcePath) == filing.source)
            places.append(QDir::cleanPath(*record.destinationPath));
    places.removeDuplicates();
    for (const QString& place : std::as_const(places))
        if (place != filing.source && holdsIt(place, filing, left)) return place;

    const QString above = StagedWriteFolderSearch::nearestFolderAbove(QFileInfo(destination).path());
    if (above.isEmpty()) return std::nullopt;
    int budget = StagedWriteFolderSearch::kFoldersPerPlace;
    return StagedWriteFolderSearch::findNamed(above, QFile::encodeName(QFileInfo(destination).fileName()), [&](const QString& at) {
        return !places.contains(at) && at != filing.source && holdsIt(at, filing, left);
    }, budget);
}

}  // namespace

QList<QByteArray> UnfinishedFilings::finishFiled(const QList<Filing>& filings, const QStringList& watchedFolders,
                                                 const QList<HistoryItem>& history) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    QList<QByteArray> notes;
    for (const Filing& filing : filings) {
        if (!filing.destination) continue;  // its move never began
        const Left left = leftOf(filing, watchedFolders);
        const std::optional<QString> filed = filedCopyOf(filing, left, history);
        if (!filed) continue;  // not known to be filed: offered again
        // Its claims and its source go only where they hold what stands filed; the rest comes back.
        if (!left.claims.isEmpty()) journal.restoreClaimsOf(filing.source, *filed);
        if (left.source) journal.removeIfFiled(*left.source, *filed);
        notes.append(UnfinishedMoves::noteStandingAt(filing.note, *filing.destination, *filed));
    }
    return notes;
}

}  // namespace kestrune
