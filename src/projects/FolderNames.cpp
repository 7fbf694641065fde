#include "projects/FolderNames.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrune {

QString normalizeFolderName(const QString& name) {
    QString text = name.normalized(QString::NormalizationForm_C).trimmed().toLower();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && text.at(digits) == u'_') text.remove(0, digits + 1);
    return text;
}

QString bareFolderName(const QString& name) {
    const auto isSeparator = [](QChar c) { return c == u' ' || c == u'_' || c == u'-' || c == u'.'; };
    QString text = name.normalized(QString::NormalizationForm_C).toLower();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && isSeparator(text.at(digits))) text.remove(0, digits);
    text.removeIf(isSeparator);
    return text;
}

std::optional<QStringList> subfolderNames(const QString& folder) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) return std::nullopt;
    // Listing order decides ties between matching folders, so no sorting here. The entry type
    // saves a stat per entry; links and file systems without types are followed with stat.
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isDir = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isDir) names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

QString childPath(const QString& parent, const QString& name) {
    return parent.endsWith(u'/') ? parent + name : parent + u'/' + name;
}

}  // namespace kestrune
