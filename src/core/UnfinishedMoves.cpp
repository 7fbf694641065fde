#include "core/UnfinishedMoves.h"

#include "core/StagedWriteJournal.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QJsonDocument>

namespace kestrune {

namespace {

constexpr char kDestinationKey[] = "destination";
constexpr char kStagedKey[] = "staged";
constexpr char kCopyKey[] = "copy";
constexpr char kNoteKey[] = "note";

QString idText(const StagedWriteJournal::ItemId& id) { return QStringLiteral("%1 %2").arg(id.device).arg(id.inode); }

// Whether the copy stands under its name: the item staged is there, or, on a disk that moves
// folders by their entries (and so makes a new one), the staged folder went whole into place.
bool inPlace(const QJsonObject& move) {
    const QString destination = move.value(QLatin1String(kDestinationKey)).toString();
    const auto now = StagedWriteJournal::itemIdOf(QFile::encodeName(destination));
    if (!now) return false;
    if (idText(*now) == move.value(QLatin1String(kCopyKey)).toString()) return true;
    const QString staged = move.value(QLatin1String(kStagedKey)).toString();
    return !staged.isEmpty() && FileSystem::status(staged).kind == FileKind::missing &&
           FileSystem::movesFoldersByEntries(destination);
}

}  // namespace

QUuid UnfinishedMoves::begin(const CopiedSource& read, const QByteArray& staged, const QString& destination,
                             const QByteArray& note) {
    const auto copy = StagedWriteJournal::itemIdOf(staged);
    if (!copy) return {};
    QJsonObject move = read.toJson();
    move.insert(QLatin1String(kDestinationKey), destination);
    move.insert(QLatin1String(kStagedKey), QFile::decodeName(staged));
    move.insert(QLatin1String(kCopyKey), idText(*copy));
    if (!note.isEmpty()) move.insert(QLatin1String(kNoteKey), QJsonDocument::fromJson(note).object());
    return StagedWriteJournal::shared().addMove(move);
}

void UnfinishedMoves::end(const QUuid& move) {
    if (!move.isNull()) StagedWriteJournal::shared().removeMove(move);
}

int UnfinishedMoves::finishEarlier(const std::function<void(const QByteArray& note)>& finished) {
    StagedWriteJournal& journal = StagedWriteJournal::shared();
    int count = 0;
    for (const auto& [id, move] : journal.earlierMoves()) {
        const auto read = CopiedSource::fromJson(move);
        if (read && inPlace(move)) {
            // Claimed before the cut, or still under its name: it goes only while it is what was copied.
            const QList<QByteArray> claims = journal.claimsOf(read->source());
            for (const QByteArray& claim : claims) read->removeClaimed(claim);
            if (claims.isEmpty() && FileSystem::status(read->source()).kind != FileKind::missing) read->remove();
            const QJsonObject note = move.value(QLatin1String(kNoteKey)).toObject();
            if (finished && !note.isEmpty()) finished(QJsonDocument(note).toJson(QJsonDocument::Compact));
            ++count;
        }
        journal.removeMove(id);
    }
    return count;
}

}  // namespace kestrune
