#include "core/UnfinishedMoves.h"

#include "core/StagedWriteFolderSearch.h"
#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <optional>

namespace kestrune {

namespace {

constexpr char kDestinationKey[] = "destination";
constexpr char kStagedKey[] = "staged";
constexpr char kCopyKey[] = "copy";
constexpr char kNoteKey[] = "note";
constexpr char kKeyKey[] = "key";
constexpr char kSourceKey[] = "source";
// A finished move some claim of whose source may stand on a disk not plugged in: kept past its
// record, so that the claim is judged by what was read (and removed) once the disk is back,
// never put back beside the copy.
constexpr char kUnreachedKey[] = "unreached";
constexpr char kRecordedKey[] = "recorded";

QString idText(const StagedWriteJournal::ItemId& id) { return QStringLiteral("%1 %2").arg(id.device).arg(id.inode); }

// Whether the copy stands at `destination`. A copy across disks is known by what it holds (each
// file's content is what the copy read), whatever numbers stand there: a disk gives a freed number
// to a new file, another take of the same size may stand under the name, and a disk plugged in
// again numbers anew. A move by one rename carried the item itself: known by its numbers, or, where
// its disk did not keep them (it numbers its items anew when mounted again, or moves a folder by
// its entries into a new one), by what was recorded of it: the name it was staged under is gone
// from a folder that is there, and what stands under its name is of the kind and size moved.
bool placedAt(const QJsonObject& move, const CopiedSource& read, const QString& destination) {
    const auto now = StagedWriteJournal::itemIdOf(QFile::encodeName(destination));
    if (!now) return false;
    if (read.readContent()) return read.matchesCopy(destination);
    if (idText(*now) == move.value(QLatin1String(kCopyKey)).toString()) return true;
    const QString staged = move.value(QLatin1String(kStagedKey)).toString();
    if (staged.isEmpty() || !QFileInfo(QFileInfo(staged).path()).isDir()) return false;
    return FileSystem::status(staged).kind == FileKind::missing && read.matchesCopy(destination);
}

// Cut off between claiming the copy's name and renaming it there: the rename is finished, as the
// move had decided to put it there.
bool finishTakingName(const QJsonObject& move) {
    const QString staged = move.value(QLatin1String(kStagedKey)).toString();
    const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
    return !staged.isEmpty() && FileSystem::finishRenameNoReplace(staged, destination) == 0;
}

// The copy under its name in the folder its destination's folder is now (renamed, or a folder
// above it), looked for below the nearest folder above it that is still there, not elsewhere (a
// copy of the same bytes in another place is no sign of this move): known there by what it holds
// or, for an item renamed, by its numbers.
std::optional<QString> copyMovedWithItsFolder(const QJsonObject& move, const CopiedSource& read) {
    const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
    const QString above = StagedWriteFolderSearch::nearestFolderAbove(QFileInfo(destination).path());
    if (above.isEmpty()) return std::nullopt;
    int budget = StagedWriteFolderSearch::kFoldersPerPlace;
    return StagedWriteFolderSearch::findNamed(above, QFile::encodeName(QFileInfo(destination).fileName()), [&](const QString& at) {
        if (at == destination) return false;
        if (read.readContent()) return read.matchesCopy(at);
        const auto now = StagedWriteJournal::itemIdOf(QFile::encodeName(at));
        return now && idText(*now) == move.value(QLatin1String(kCopyKey)).toString();
    }, budget);
}

// Where the copy stands under its name: at its destination (its rename finished there where a cut
// left it claiming the name), or where its folder went.
std::optional<QString> whereCopyStands(const QJsonObject& move, const CopiedSource& read, bool finishing) {
    const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
    if (destination.isEmpty()) return std::nullopt;
    if (placedAt(move, read, destination)) return destination;
    if (finishing ? finishTakingName(move) && placedAt(move, read, destination)
                  : FileSystem::holdsNameClaim(move.value(QLatin1String(kStagedKey)).toString(), destination))
        return destination;
    return copyMovedWithItsFolder(move, read);
}

// The note with where the copy was to stand replaced by where it stands.
QJsonObject noteFor(QJsonObject note, const QString& destination, const QString& standing) {
    for (auto part = note.begin(); part != note.end() && destination != standing; ++part) {
        if (!part.value().isObject()) continue;
        QJsonObject fields = part.value().toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field)
            if (field.value().toString() == destination) field.value() = standing;
        part.value() = fields;
    }
    return note;
}

}  // namespace

QUuid UnfinishedMoves::begin(const CopiedSource& read, const QByteArray& staged, const QString& destination,
                             const QByteArray& note, const QUuid& key) {
    const auto copy = StagedWriteJournal::itemIdOf(staged);
    if (!copy) return {};
    QJsonObject move = read.toJson();
    move.insert(QLatin1String(kDestinationKey), destination);
    move.insert(QLatin1String(kStagedKey), QFile::decodeName(staged));
    move.insert(QLatin1String(kCopyKey), idText(*copy));
    if (!note.isEmpty()) move.insert(QLatin1String(kNoteKey), QJsonDocument::fromJson(note).object());
    if (!key.isNull()) move.insert(QLatin1String(kKeyKey), key.toString(QUuid::WithoutBraces));
    return StagedWriteJournal::shared().addMove(move);
}

void UnfinishedMoves::end(const QUuid& move) {
    if (!move.isNull()) StagedWriteJournal::shared().removeMove(move);
}

void UnfinishedMoves::recorded(const QUuid& key) {
    if (key.isNull()) return;
    StagedWriteJournal::shared().removeMovesWhere(QLatin1String(kKeyKey), key.toString(QUuid::WithoutBraces), [](QJsonObject& move) {
        if (!move.value(QLatin1String(kUnreachedKey)).toBool()) return false;
        move.insert(QLatin1String(kRecordedKey), true);
        return true;
    });
}

int UnfinishedMoves::finishEarlier(const std::function<void(const QByteArray& note)>& finished) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    int count = 0;
    for (const auto& [id, move] : journal.earlierMoves()) {
        const auto read = CopiedSource::fromJson(move);
        const std::optional<QString> standing = read ? whereCopyStands(move, *read, true) : std::nullopt;
        if (!standing) {
            journal.removeMove(id);  // it never took its name: the sweep removes what it left
            continue;
        }
        // Claimed before the cut, or still under its name: it goes only while it is what was copied.
        bool unreached = false;
        const QList<QByteArray> claims = journal.claimsOf(read->source(), &unreached);
        for (const QByteArray& claim : claims) read->removeClaimed(claim);
        // Where the source's folder is away, what stands at its path (another disk in its place) is not it.
        if (claims.isEmpty() && !unreached && FileSystem::status(read->source()).kind != FileKind::missing) read->remove(true);
        ++count;
        const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
        const QJsonObject note = noteFor(move.value(QLatin1String(kNoteKey)).toObject(), destination, *standing);
        const bool recorded = move.value(QLatin1String(kRecordedKey)).toBool();
        // Kept until its record is written: a cut before that hands the note on again, and the
        // history takes a record it already holds once.
        const bool waits = !recorded && !note.isEmpty() && !QUuid::fromString(move.value(QLatin1String(kKeyKey)).toString()).isNull();
        if (finished && !note.isEmpty() && !recorded) finished(QJsonDocument(note).toJson(QJsonDocument::Compact));
        if (unreached != move.value(QLatin1String(kUnreachedKey)).toBool()) {
            QJsonObject marked = move;
            marked.insert(QLatin1String(kUnreachedKey), unreached);
            journal.updateMove(id, marked);
        }
        if (!waits && !unreached) journal.removeMove(id);
    }
    return count;
}

bool UnfinishedMoves::placedEarlier(const QString& source, const QUuid& key) {
    const QString wanted = QDir::cleanPath(source);
    for (const auto& [id, move] : StagedWriteJournal::shared().earlierMoves()) {
        const QUuid moveKey = QUuid::fromString(move.value(QLatin1String(kKeyKey)).toString());
        if (!moveKey.isNull() && moveKey != key) continue;
        if (QDir::cleanPath(move.value(QLatin1String(kSourceKey)).toString()) != wanted) continue;
        const auto read = CopiedSource::fromJson(move);
        if (read && whereCopyStands(move, *read, false)) return true;
    }
    return false;
}

QByteArray UnfinishedMoves::noteStandingAt(const QByteArray& note, const QString& destination, const QString& standing) {
    return QJsonDocument(noteFor(QJsonDocument::fromJson(note).object(), destination, standing)).toJson(QJsonDocument::Compact);
}

}  // namespace kestrune
