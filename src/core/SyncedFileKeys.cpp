#include "core/SyncedFileKeys.h"

#include <string_view>

namespace kestrune {

namespace {

constexpr std::string_view kFolderSyncs = "folderSyncs";
constexpr std::string_view kSyncedFileHashes = "syncedFileHashes";

struct Frame {
    bool isArray = false;
    std::string_view key;    // object: its last key; array: the key it is the value of
    bool expectKey = false;  // object: the next string is a key
    int index = 0;           // array: the element being read
};

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    return p;
}

// Reads a key array from its '[' and gives the position after its ']', or none when an element is
// not a plain printable-ASCII string.
const char* readKeys(const char* p, const char* end, QSet<QString>& keys) {
    keys.reserve(qsizetype((end - p) / 67 + 1));
    p = skipSpace(p + 1, end);
    if (p < end && *p == ']') return p + 1;
    while (p < end) {
        if (*p != '"') return nullptr;
        const char* start = ++p;
        while (p < end && *p != '"') {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte < 0x20 || byte > 0x7E || byte == '\\') return nullptr;
            ++p;
        }
        if (p >= end) return nullptr;
        keys.insert(QString::fromLatin1(start, qsizetype(p - start)));
        p = skipSpace(p + 1, end);
        if (p < end && *p == ']') return p + 1;
        if (p >= end || *p != ',') return nullptr;
        p = skipSpace(p + 1, end);
    }
    return nullptr;
}

}  // namespace

std::optional<SyncedFileKeys> SyncedFileKeys::lift(const QByteArray& text) {
    SyncedFileKeys lifted;
    const char* p = text.constData();
    const char* const end = p + text.size();
    const char* copiedUpTo = p;
    std::vector<Frame> frames;
    frames.reserve(16);
    lifted.rest.reserve(16 * 1024);
    while (p < end) {
        switch (*p) {
        case '"': {
            const char* start = ++p;
            bool escaped = false;
            while (p < end && *p != '"') {
                if (*p == '\\') {
                    escaped = true;
                    ++p;
                }
                ++p;
            }
            if (p >= end) return std::nullopt;
            Frame* object = frames.empty() || frames.back().isArray ? nullptr : &frames.back();
            if (object && object->expectKey) {
                // A key that names a place of the key arrays only through an escape is left to the parser.
                if (escaped && frames.size() <= 3) return std::nullopt;
                object->key = std::string_view(start, std::size_t(p - start));
                object->expectKey = false;
            }
            ++p;
            break;
        }
        case '{':
            frames.push_back(Frame{false, {}, true, 0});
            ++p;
            break;
        case '[': {
            const std::string_view key = frames.empty() || frames.back().isArray ? std::string_view() : frames.back().key;
            // A key array: the top object's "folderSyncs" array, one of its objects, "syncedFileHashes".
            if (frames.size() == 3 && !frames[2].isArray && key == kSyncedFileHashes &&
                frames[1].isArray && frames[1].key == kFolderSyncs && !frames[0].isArray) {
                const std::size_t sync = std::size_t(frames[1].index);
                if (lifted.bySync.size() <= sync) lifted.bySync.resize(sync + 1);
                QSet<QString>& keys = lifted.bySync[sync].emplace();
                const char* after = readKeys(p, end, keys);
                if (!after) return std::nullopt;
                lifted.rest.append(copiedUpTo, qsizetype(p - copiedUpTo));
                lifted.rest.append("[]");
                copiedUpTo = p = after;
                break;
            }
            // A later "folderSyncs" replaces an earlier one, as it does in the document.
            if (frames.size() == 1 && !frames[0].isArray && key == kFolderSyncs) lifted.bySync.clear();
            frames.push_back(Frame{true, key, false, 0});
            ++p;
            break;
        }
        case '}':
        case ']':
            if (frames.empty()) return std::nullopt;
            frames.pop_back();
            ++p;
            break;
        case ',':
            if (!frames.empty()) {
                if (frames.back().isArray) ++frames.back().index;
                else frames.back().expectKey = true;
            }
            ++p;
            break;
        default:
            ++p;
            break;
        }
    }
    lifted.rest.append(copiedUpTo, qsizetype(end - copiedUpTo));
    return lifted;
}

}  // namespace kestrune
