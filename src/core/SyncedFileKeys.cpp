#include "core/SyncedFileKeys.h"

#include "platform/MemoryPages.h"

#include <cstring>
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

// Measures a key array from its '[': the position after its ']', its number of elements and the
// characters of all of them; none when an element is not a plain printable-ASCII string.
struct KeyArray {
    const char* after = nullptr;
    qsizetype count = 0;
    qsizetype characters = 0;
};

std::optional<KeyArray> measureKeys(const char* p, const char* end) {
    KeyArray array;
    p = skipSpace(p + 1, end);
    if (p < end && *p == ']') {
        array.after = p + 1;
        return array;
    }
    while (p < end) {
        if (*p != '"') return std::nullopt;
        const char* start = ++p;
        while (p < end && *p != '"') {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte < 0x20 || byte > 0x7E || byte == '\\') return std::nullopt;
            ++p;
        }
        if (p >= end) return std::nullopt;
        ++array.count;
        array.characters += qsizetype(p - start);
        p = skipSpace(p + 1, end);
        if (p < end && *p == ']') {
            array.after = p + 1;
            return array;
        }
        if (p >= end || *p != ',') return std::nullopt;
        p = skipSpace(p + 1, end);
    }
    return std::nullopt;
}

// Reads a measured key array. The keys are written into one block they share (each followed by
// the terminating zero a QString keeps) rather than one allocation each: 100,000 small allocations
// touched fresh pages one by one, and those faults were most of a load at start. A key changed
// later detaches from the block, which is freed with the last key that still uses it.
void readKeys(const char* p, const KeyArray& array, QSet<QString>& keys) {
    keys.reserve(array.count);
    if (array.count == 0) return;
    QString block(array.characters + array.count, Qt::Uninitialized);
    prepareToFill(block.data(), std::size_t(block.size()) * sizeof(QChar));
    QStringPrivate& shared = block.data_ptr();
    char16_t* out = shared.data();
    for (qsizetype i = 0; i < array.count; ++i) {
        p = static_cast<const char*>(std::memchr(p, '"', std::size_t(array.after - p))) + 1;
        const char* start = p;
        char16_t* const first = out;
        for (; *p != '"'; ++p) *out++ = char16_t(static_cast<unsigned char>(*p));
        *out++ = u'\0';
        ++p;
        shared.d_ptr()->ref();
        keys.insert(QString(QStringPrivate(shared.d_ptr(), first, qsizetype(p - 1 - start))));
    }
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
                const std::optional<KeyArray> array = measureKeys(p, end);
                if (!array) return std::nullopt;
                readKeys(p, *array, lifted.bySync[sync].emplace());
                const char* const after = array->after;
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
