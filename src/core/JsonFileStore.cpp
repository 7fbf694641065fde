#include "core/JsonFileStore.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune {

std::optional<QByteArray> JsonFileStore::readBytes() {
    QFile file(m_path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        markUnreadable();
        return std::nullopt;
    }
    return file.readAll();
}

Json JsonFileStore::wholeElementsOf(const QByteArray& bytes) {
    Json elements = Json::array();
    const qsizetype open = bytes.indexOf('[');
    if (open < 0) return elements;
    // Each object or array one level inside the outer array, up to where the bytes stop making sense.
    int depth = 0;
    bool inString = false, escaped = false;
    qsizetype start = -1;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (depth++ == 0) start = i;
        } else if (c == '}' || c == ']') {
            if (depth == 0) break;  // the outer array's end
            if (--depth == 0) {
                const Json element = parseJson(bytes.mid(start, i + 1 - start));
                if (!element.is_discarded()) elements.push_back(element);
            }
        }
    }
    return elements;
}

std::optional<QString> JsonFileStore::keepAside() {
    const auto aside = AtomicFile::keepAside(m_path);
    m_keepAside = !aside && QFile::exists(m_path);  // still there: the next write tries again
    return aside;
}

std::optional<Json> JsonFileStore::read() {
    const auto bytes = readBytes();
    if (!bytes) return std::nullopt;
    Json json = parseJson(*bytes);
    if (json.is_discarded()) {
        markUnreadable();
        return std::nullopt;
    }
    return json;
}

bool JsonFileStore::write(const QByteArray& bytes) {
    if (m_keepAside) {
        // An unreadable file is the user's data: move it aside, and if that fails, leave it be.
        AtomicFile::keepAside(m_path);
        if (QFile::exists(m_path)) return false;
        m_keepAside = false;
    }
    // The program's own folder, deleted or moved aside while the program runs, is made again: what
    // it keeps of work under way must stay where the next start looks for it.
    QDir().mkpath(QFileInfo(m_path).path());
    return !AtomicFile::write(m_path, bytes);
}

}  // namespace kestrune
