/*
 * Reads the journal's JSON file into memory and writes it back whole. loadLocked runs once and
 * fills m_folders, m_moves and m_earlierMoves from the decoded document; when decoding fails it
 * hands the raw bytes to salvageLocked, which recovers whole entries and then single strings. Both
 * ways of reading share folderFrom and addEarlierMoveLocked, so an entry means the same in either.
 * saveLocked rebuilds the file from m_folders and m_moves. No method here takes a lock itself, so
 * the caller has to guard these members.
 */
#include "core/StagedWriteJournal.h"

#include "core/StagedWriteNames.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

// The journal's file: read at first use, kept aside with what can still be read of it when it
// cannot be decoded, written whole after each change.
namespace kestrune {

using namespace stagedwrite;

namespace {

constexpr char kFoldersKey[] = "folders";
constexpr char kMovesKey[] = "moves";
constexpr char kPathKey[] = "path";
constexpr char kDeviceKey[] = "device";
constexpr char kInodeKey[] = "inode";
constexpr char kNamesKey[] = "names";
constexpr char kIdKey[] = "id";
constexpr char kDiskKey[] = "disk";

// Numbers are kept as decimal strings, as saveLocked writes them, because a JSON number held as a
// double is exact only up to 2^53. Anything but a string reads as empty text here and so gives
// nullopt.
std::optional<std::uint64_t> numberFrom(const QJsonValue& value) {
    bool ok = false;
    const std::uint64_t number = value.toString().toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// Where the JSON list or object that begins at `from` ends, or -1 when the text ends first.
qsizetype endOfJsonValue(const QByteArray& text, qsizetype from) {
    // Brackets inside strings do not count: for {"a":"}"} the depth goes to 1, the quoted brace is
    // passed over, and the last brace brings it back to 0, giving 9.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The whole objects of the list under `key` in a text that may be cut short or damaged after them.
QList<QJsonObject> wholeObjectsOf(const QByteArray& text, const char* key) {
    QList<QJsonObject> objects;
    const QByteArray quoted = '"' + QByteArray(key) + '"';
    qsizetype at = text.indexOf(quoted);
    if (at < 0) return objects;
    at += quoted.size();
    const auto skip = [&](QByteArrayView blanks) {
        while (at < text.size() && blanks.contains(text[at])) ++at;
    };
    // Consumes a character even when it is not the one expected; the caller gives up then, so the
    // position no longer matters.
    const auto expect = [&](char c) {
        skip(" \t\r\n");
        return at < text.size() && text[at++] == c;
    };
    if (!expect(':') || !expect('[')) return objects;
    for (skip(" \t\r\n,"); at < text.size() && text[at] == '{'; skip(" \t\r\n,")) {
        const qsizetype end = endOfJsonValue(text, at);
        // An object cut short ends the list, and those before it are kept: [{"id":"a"}, {"id":
        // gives one object.
        if (end < 0) break;
        // endOfJsonValue counts brackets without matching their kinds, so the parser decides here
        // whether the piece is really an object.
        const QJsonDocument object = QJsonDocument::fromJson(text.mid(at, end - at));
        if (!object.isObject()) break;
        objects.append(object.object());
        at = end;
    }
    return objects;
}

}  // namespace

std::optional<StagedWriteJournal::Folder> StagedWriteJournal::folderFrom(const QJsonValue& value) {
    Folder folder;
    // Whatever was read from a file counts as not yet swept in this run; saveLocked does not store
    // the flag.
    folder.unswept = true;
    if (value.isString()) {
        folder.path = value.toString();  // an older journal's: the path alone
    } else {
        const QJsonObject object = value.toObject();
        folder.path = object.value(QLatin1String(kPathKey)).toString();
        const auto device = numberFrom(object.value(QLatin1String(kDeviceKey)));
        const auto inode = numberFrom(object.value(QLatin1String(kInodeKey)));
        // Half an identity is none: without both numbers the folder is known by its path only.
        if (device && inode) folder.id = ItemId{*device, *inode};
        folder.disk = object.value(QLatin1String(kDiskKey)).toString().toLatin1();
        const QJsonObject names = object.value(QLatin1String(kNamesKey)).toObject();
        for (auto it = names.begin(); it != names.end(); ++it)
            folder.names.insert(QFile::encodeName(it.key()), QFile::encodeName(it.value().toString()));
    }
    // Also drops entries that are neither a string nor an object, as those yield an empty path.
    if (folder.path.isEmpty()) return std::nullopt;
    return folder;
}

// The id is taken out of the object because it becomes the key in m_moves; saveLocked puts it
// back. A move without a readable id is dropped, as nothing could refer to it.
void StagedWriteJournal::addEarlierMoveLocked(QJsonObject move) {
    const QUuid id = QUuid::fromString(move.take(QLatin1String(kIdKey)).toString());
    if (id.isNull()) return;
    m_moves.insert(id, move);
    m_earlierMoves.insert(id);
}

void StagedWriteJournal::loadLocked() {
    if (m_loaded) return;
    // Set before anything is read, so that a failed load is not tried again and a file that does
    // not exist counts as an empty journal.
    m_loaded = true;
    QFile file(m_file);
    if (!file.exists()) return;
    // A file that exists but cannot be opened gives no bytes, which do not decode, so it takes the
    // same path as a damaged one.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A missing list is valid, since saveLocked leaves out the moves when there are none; a member
    // of another type makes the whole document count as damaged.
    const auto listOrNone = [&](const char* key) {
        const QJsonValue value = document.object().value(QLatin1String(key));
        return value.isUndefined() || value.isArray();
    };
    if (!document.isObject() || !listOrNone(kFoldersKey) || !listOrNone(kMovesKey)) {
        file.close();
        // What it names is still swept: its claimed sources come back, its temporaries go.
        const auto aside = AtomicFile::keepAside(m_file);
        qWarning("Kestrune: %s could not be read; kept as %s, the folders it names are swept", qPrintable(m_file),
                 qPrintable(aside.value_or(QStringLiteral("it was"))));
        m_damaged = true;
        salvageLocked(bytes);
        return;
    }
    for (const QJsonValue& value : document.object().value(QLatin1String(kFoldersKey)).toArray())
        if (auto folder = folderFrom(value)) m_folders.append(*folder);
    for (const QJsonValue& value : document.object().value(QLatin1String(kMovesKey)).toArray())
        addEarlierMoveLocked(value.toObject());
}

void StagedWriteJournal::salvageLocked(const QByteArray& damaged) {
    // Whole entries first: the moves, written first so that a file cut short keeps them, then the
    // folders with their names.
    for (const QJsonObject& move : wholeObjectsOf(damaged, kMovesKey)) addEarlierMoveLocked(move);
    for (const QJsonObject& object : wholeObjectsOf(damaged, kFoldersKey))
        if (auto folder = folderFrom(object)) m_folders.append(*folder);
    // Keeps the search by path below from adding a second, poorer entry for a folder already
    // recovered with its identity and names.
    const auto listed = [this](const QString& path) {
        return std::any_of(m_folders.cbegin(), m_folders.cend(), [&](const Folder& f) { return f.path == path; });
    };
    // Then what can be told of the rest: the folders by their paths, the claims' whole names.
    // A JSON string as written: quotes, and escapes within.
    static const QString kString = QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re");
    static const QRegularExpression kPath(QStringLiteral(R"("path"\s*:\s*)") + kString);
    static const QRegularExpression kName(kString + QStringLiteral(R"(\s*:\s*)") + kString);
    // Undoes JSON escapes by parsing the string as the only element of a list. A string with an
    // invalid escape comes back empty.
    const auto text = [](const QString& quoted) {
        return QJsonDocument::fromJson("[" + quoted.toUtf8() + "]").array().at(0).toString();
    };
    const QString content = QString::fromUtf8(damaged);
    for (auto it = kPath.globalMatch(content); it.hasNext();) {
        Folder folder;
        folder.path = text(u'"' + it.next().captured(1) + u'"');
        folder.unswept = true;  // known by its path alone, as an older journal's
        // Drops relative paths and those that came back empty, and a path that occurs twice is
        // added once.
        if (folder.path.startsWith(u'/') && !listed(folder.path)) m_folders.append(folder);
    }
    // The pattern matches every pair of strings, "path" members included; leftKindOf picks out the
    // program's own names. ".report.txt.kestrune-claim-Ab12Cd": "report.txt" is a claim, so it
    // goes into both m_salvagedBegun and m_salvagedNames, while the temporary
    // .report.txt.kestrune-Ab12Cd goes into the first only.
    for (auto it = kName.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray name = QFile::encodeName(text(u'"' + match.captured(1) + u'"'));
        QByteArray cut;
        const LeftKind kind = leftKindOf(name, cut);
        if (kind != LeftKind::none) m_salvagedBegun.insert(name);
        if (kind == LeftKind::claim)
            m_salvagedNames.insert(name, QFile::encodeName(text(u'"' + match.captured(2) + u'"')));
    }
}

// Salvaged names are the base, and a folder's own entry replaces one with the same key. Empty
// values are passed over, so they never hide a salvaged name.
QHash<QByteArray, QByteArray> StagedWriteJournal::wholeNamesLocked() const {
    QHash<QByteArray, QByteArray> whole = m_salvagedNames;
    for (const Folder& folder : m_folders)
        for (auto it = folder.names.cbegin(); it != folder.names.cend(); ++it)
            if (!it.value().isEmpty()) whole.insert(it.key(), it.value());
    return whole;
}

void StagedWriteJournal::saveLocked() {
    // Pointers are sorted instead of the folders, which leaves m_folders in its order; they stay
    // valid because nothing here changes that list.
    QList<const Folder*> sorted;
    for (const Folder& folder : std::as_const(m_folders)) sorted.append(&folder);
    std::sort(sorted.begin(), sorted.end(), [](const Folder* a, const Folder* b) { return a->path < b->path; });
    QJsonArray folders;
    for (const Folder* folder : std::as_const(sorted)) {
        QJsonObject object{{QLatin1String(kPathKey), folder->path}};
        if (folder->id) {
            object.insert(QLatin1String(kDeviceKey), QString::number(folder->id->device));
            object.insert(QLatin1String(kInodeKey), QString::number(folder->id->inode));
        }
        if (!folder->disk.isEmpty()) object.insert(QLatin1String(kDiskKey), QString::fromLatin1(folder->disk));
        QJsonObject names;
        for (auto it = folder->names.cbegin(); it != folder->names.cend(); ++it)
            names.insert(QFile::decodeName(it.key()), QFile::decodeName(it.value()));
        // Members left out here read back as empty or absent in folderFrom, so an entry survives
        // the round trip.
        if (!names.isEmpty()) object.insert(QLatin1String(kNamesKey), names);
        folders.append(object);
    }
    QJsonArray moves;
    for (auto it = m_moves.cbegin(); it != m_moves.cend(); ++it) {
        QJsonObject move = it.value();
        move.insert(QLatin1String(kIdKey), it.key().toString(QUuid::WithoutBraces));
        moves.append(move);
    }
    // `"key": [...]`, a member of the journal's object as the JSON writer indents it.
    const auto member = [](const char* key, const QJsonArray& list) {
        // QJsonObject writes its keys sorted, which would put the folders before the moves, so
        // each member is made as an object of its own and stripped of its outer braces.
        const QByteArray object = QJsonDocument(QJsonObject{{QLatin1String(key), list}}).toJson();
        const qsizetype open = object.indexOf('{');
        return object.mid(open + 1, object.lastIndexOf('}') - open - 1).trimmed();
    };
    // The moves first: a file cut short (a disk's fault) then still holds the work to finish.
    QByteArray text = "{\n    ";
    // The comma belongs to the moves, because the folders always follow, even as an empty list.
    if (!moves.isEmpty()) text += member(kMovesKey, moves) + ",\n    ";
    text += member(kFoldersKey, folders) + "\n}\n";
    QDir().mkpath(QFileInfo(m_file).path());
    // A failed write is only logged; the members keep their content, and the next save writes all
    // of it again.
    if (const auto error = AtomicFile::write(m_file, text))
        qWarning("Kestrune: cannot write %s", qPrintable(m_file));
}

}  // namespace kestrune
