#include "projects/FolderNames.h"

#include <QDir>

namespace kestrune {

QString normalizeFolderName(const QString& name) {
    QString text = name.trimmed().toLower();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && text.at(digits) == u'_') text.remove(0, digits + 1);
    return text;
}

QStringList subfolderNames(const QString& folder) {
    // Listing order decides ties between matching folders, so no sorting here.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

}  // namespace kestrune
