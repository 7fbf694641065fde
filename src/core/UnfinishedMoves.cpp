#include "core/UnfinishedMoves.h"

#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace kestrune {

namespace {

constexpr char kDestinationKey[] = "destination";
constexpr char kStagedKey[] = "staged";
constexpr char kCopyKey[] = "copy";
constexpr char kNoteKey[] = "note";
constexpr char kKeyKey[] = "key";
constexpr char kSourceKey[] = "source";

QString idText(const StagedWriteJournal::ItemId& id) { return QStringLiteral("%1 %2").arg(id.device).arg(id.inode); }

// Whether the copy stands under its name: the item staged is there, known by its numbers. Where
// its disk did not keep them (it numbers its items anew when mounted again, a new device after a
// replug, or moves a folder by its entries into a new one), by what was recorded of it: the name it
// was staged under is gone from a folder that is there, and what stands under its name is of the
// kind and size that was copied.
bool inPlace(const QJsonObject& move, const CopiedSource& read) {
    const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
    const auto now = StagedWriteJournal::itemIdOf(QFile::encodeName(destination));
    if (!now) return false;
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

bool tookItsName(const QJsonObject& move, const CopiedSource& read) {
    if (inPlace(move, read)) return true;
    return FileSystem::holdsNameClaim(move.value(QLatin1String(kStagedKey)).toString(),
                                      move.value(QLatin1String(kDestinationKey)).toString());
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
    if (!key.isNull()) StagedWriteJournal::shared().removeMovesWhere(QLatin1String(kKeyKey), key.toString(QUuid::WithoutBraces));
}

int UnfinishedMoves::finishEarlier(const std::function<void(const QByteArray& note)>& finished) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    int count = 0;
    for (const auto& [id, move] : journal.earlierMoves()) {
        const auto read = CopiedSource::fromJson(move);
        if (!read || !(inPlace(move, *read) || (finishTakingName(move) && inPlace(move, *read)))) {
            journal.removeMove(id);  // it never took its name: the sweep removes what it left
            continue;
        }
        // Claimed before the cut, or still under its name: it goes only while it is what was copied.
        const QList<QByteArray> claims = journal.claimsOf(read->source());
        for (const QByteArray& claim : claims) read->removeClaimed(claim);
        if (claims.isEmpty() && FileSystem::status(read->source()).kind != FileKind::missing) read->remove();
        ++count;
        const QJsonObject note = move.value(QLatin1String(kNoteKey)).toObject();
        // Kept until its record is written: a cut before that hands the note on again, and the
        // history takes a record it already holds once.
        const bool waits = !note.isEmpty() && !QUuid::fromString(move.value(QLatin1String(kKeyKey)).toString()).isNull();
        if (finished && !note.isEmpty()) finished(QJsonDocument(note).toJson(QJsonDocument::Compact));
        if (!waits) journal.removeMove(id);
    }
    return count;
}

bool UnfinishedMoves::placedEarlier(const QString& source) {
    const QString wanted = QDir::cleanPath(source);
    for (const auto& [id, move] : StagedWriteJournal::shared().earlierMoves()) {
        if (QDir::cleanPath(move.value(QLatin1String(kSourceKey)).toString()) != wanted) continue;
        const auto read = CopiedSource::fromJson(move);
        if (read && tookItsName(move, *read)) return true;
    }
    return false;
}

}  // namespace kestrune
