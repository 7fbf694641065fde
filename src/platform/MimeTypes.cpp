#include "platform/MimeTypes.h"

#include <QMimeDatabase>

namespace kestrune {

std::optional<QString> MimeTypes::nameForFile(const QString& pathOrFileName) {
    const QString fileName = pathOrFileName.section(QLatin1Char('/'), -1);
    if (fileName.isEmpty()) return std::nullopt;
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name();
}

}  // namespace kestrune
