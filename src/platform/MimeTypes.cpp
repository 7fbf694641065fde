#include "platform/MimeTypes.h"

#include <QMimeDatabase>

namespace kestrune {

std::optional<QString> MimeTypes::nameForFile(const QString& pathOrFileName) {
    const QString fileName = pathOrFileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1) return std::nullopt;
    // Only the last extension counts, never whole-name patterns such as "README*" or "Makefile".
    const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QLatin1String("file.") + fileName.mid(dot + 1), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name();
}

}  // namespace kestrune
