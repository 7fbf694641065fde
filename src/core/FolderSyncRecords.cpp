/*
 * Turns FolderSync records into JSON and back, and builds and compares FolderSyncStatus values.
 * toJson builds a document, while appendJson borrows it for the head of the text and writes the
 * synced keys straight into a byte array. folderSyncFromJson reads that form back and yields
 * nothing as soon as one member fails. The status factories start from a default status and set
 * the fields of their case; operator== compares those fields, so factories and comparison have to
 * change together.
 */
#include "core/FolderSyncRecords.h"

#include "core/JsonFields.h"

namespace kestrune {

using namespace jsonfields;

namespace {

// Reads an array of strings as a set: duplicates collapse, so ["a","b","a"] gives two entries, and
// an empty array gives an empty set. One element that is not a string fails the whole array, so a
// damaged list is not taken for a shorter one.
std::optional<QSet<QString>> stringSet(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    QSet<QString> out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        const auto& text = element.get_ref<const std::string&>();
        out.insert(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    return out;
}

}  // namespace

OrderedJson toJson(const FolderSync& sync) {
    OrderedJson out = OrderedJson::object();
    out["id"] = str(uuidToString(sync.id));
    out["folderPath"] = str(sync.folderPath);
    out["projectPath"] = str(sync.projectPath);
    out["premiereBinRoot"] = str(sync.premiereBinRoot);
    out["isEnabled"] = sync.isEnabled;
    if (sync.lastSyncDate) out["lastSyncDate"] = toReferenceDate(*sync.lastSyncDate);
    // Must stay the last member added: appendJson cuts the closing "]}" off this output to put the
    // keys in. The entries follow the set's iteration order, which is unspecified, so equal
    // records can give different texts.
    OrderedJson hashes = OrderedJson::array();
    hashes.get_ref<OrderedJson::array_t&>().reserve(static_cast<size_t>(sync.syncedFileHashes.size()));
    for (const auto& hash : sync.syncedFileHashes) hashes.push_back(hash.toStdString());
    out["syncedFileHashes"] = std::move(hashes);
    return out;
}

namespace {

// Writes a JSON string; plain printable ASCII directly, anything else through the JSON library.
void appendString(QByteArray& text, const QString& value) {
    const QChar* chars = value.constData();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        // The whole string is scanned before a byte is written, so falling back to the library
        // leaves no half-written text behind.
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            text += OrderedJson(value.toStdString()).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
            return;
        }
    }
    // One byte per character plus two quotes: abc takes 5 bytes. The pointer is taken after the
    // resize, which may move the buffer.
    const qsizetype start = text.size();
    text.resize(start + size + 2);
    char* out = text.data() + start;
    *out++ = '"';
    for (qsizetype i = 0; i < size; ++i) *out++ = static_cast<char>(chars[i].unicode());
    *out = '"';
}

}  // namespace

void appendJson(QByteArray& text, const FolderSync& sync) {
    // The copy loses its keys first, so the head ends in "syncedFileHashes":[]} and cutting two
    // characters leaves the array open. With keys a and b, "a","b" and the final ]} follow; an
    // empty set gives [] again.
    FolderSync withoutKeys = sync;
    withoutKeys.syncedFileHashes.clear();
    std::string head = toJson(withoutKeys).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    // The key array is the last member: open it again and fill it.
    head.resize(head.size() - 2);  // drops "]}"
    text += head;
    bool first = true;
    for (const auto& key : sync.syncedFileHashes) {
        if (!first) text += ',';
        first = false;
        appendString(text, key);
    }
    text += "]}";
}

std::optional<FolderSync> folderSyncFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    FolderSync s;
    const bool ok = requiredField(json, "id", s.id, jsonUuid) &&
                    requiredField(json, "folderPath", s.folderPath, jsonString) &&
                    requiredField(json, "projectPath", s.projectPath, jsonString) &&
                    requiredField(json, "premiereBinRoot", s.premiereBinRoot, jsonString) &&
                    requiredField(json, "isEnabled", s.isEnabled, jsonBool) &&
                    optionalField(json, "lastSyncDate", s.lastSyncDate, referenceDate) &&
                    requiredField(json, "syncedFileHashes", s.syncedFileHashes, stringSet);
    if (!ok) return std::nullopt;
    return s;
}

FolderSyncStatus FolderSyncStatus::syncing(double progress, const QString& currentFile) {
    FolderSyncStatus s;
    s.kind = Kind::syncing;
    s.progress = progress;
    s.currentFile = currentFile;
    return s;
}

// Importing is a step of the syncing kind, not a kind of its own, so code that switches on kind
// sees syncing here.
FolderSyncStatus FolderSyncStatus::importing(double progress, std::int64_t fileCount) {
    FolderSyncStatus s;
    s.kind = Kind::syncing;
    s.progress = progress;
    s.step = Step::importing;
    s.fileCount = fileCount;
    return s;
}

FolderSyncStatus FolderSyncStatus::importingInto(double progress, const QString& bin, std::int64_t fileCount) {
    FolderSyncStatus s = importing(progress, fileCount);
    s.step = Step::importingInto;
    s.bin = bin;
    return s;
}

FolderSyncStatus FolderSyncStatus::completed(std::int64_t fileCount) {
    FolderSyncStatus s;
    s.kind = Kind::completed;
    s.fileCount = fileCount;
    return s;
}

FolderSyncStatus FolderSyncStatus::error(Failure failure) {
    FolderSyncStatus s;
    s.kind = Kind::error;
    s.failure = failure;
    return s;
}

FolderSyncStatus FolderSyncStatus::idle() { return FolderSyncStatus{}; }

FolderSyncStatus FolderSyncStatus::waiting(const QString& firstFile, std::int64_t fileCount) {
    FolderSyncStatus s;
    s.kind = Kind::waiting;
    s.currentFile = firstFile;
    s.fileCount = fileCount;
    return s;
}

// Fields that the case does not use are ignored: two completed statuses with the same fileCount
// are equal whatever their progress. Progress is compared exactly, so 0.50 and 0.51 differ.
bool FolderSyncStatus::operator==(const FolderSyncStatus& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::syncing:
        if (progress != other.progress || step != other.step) return false;
        switch (step) {
        case Step::lookingAt: return currentFile == other.currentFile;
        case Step::importing: return fileCount == other.fileCount;
        case Step::importingInto: return fileCount == other.fileCount && bin == other.bin;
        }
        return false;
    case Kind::completed: return fileCount == other.fileCount;
    case Kind::error: return failure == other.failure;
    case Kind::idle: return true;
    case Kind::waiting: return currentFile == other.currentFile && fileCount == other.fileCount;
    }
    return false;
}

}  // namespace kestrune
