#include "core/JsonFileStore.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace kestrune {

std::optional<Json> JsonFileStore::read() {
    QFile file(m_path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        markUnreadable();
        return std::nullopt;
    }
    Json json = parseJson(file.readAll());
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
    return !AtomicFile::write(m_path, bytes);
}

}  // namespace kestrune
