/*
 * Reads and writes extended attributes through the Linux xattr calls, turning paths and names into
 * bytes on the way. whereFroms builds on read and leaves out the attributes that read cannot
 * supply.
 */
#include "platform/ExtendedAttributes.h"

#include <QFile>

#include <cerrno>

#include <sys/xattr.h>

namespace kestrune {

QStringList ExtendedAttributes::whereFromNames() {
    return {QString::fromLatin1(kOriginUrl), QString::fromLatin1(kReferrerUrl)};
}

std::optional<QByteArray> ExtendedAttributes::read(const QString& path, const QString& name) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // lgetxattr: a link's target is never consulted (a link carries no user attributes). The value
    // can grow between asking its size and reading it; try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A null buffer of size 0 only asks for the value's length.
        const ssize_t size = ::lgetxattr(file.constData(), key.constData(), nullptr, 0);
        if (size < 0) return std::nullopt;
        QByteArray value(static_cast<qsizetype>(size), Qt::Uninitialized);
        const ssize_t read = ::lgetxattr(file.constData(), key.constData(), value.data(), value.size());
        if (read >= 0) {
            value.truncate(read);
            return value;
        }
        // ERANGE means the value outgrew the buffer, which is worth another try; other errors are
        // final.
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

int ExtendedAttributes::write(const QString& path, const QString& name, const QByteArray& value) {
    // Flags of 0 create the attribute or replace its value. Unlike read, setxattr follows a link
    // to its target.
    const int result = ::setxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), value.constData(),
                                  static_cast<size_t>(value.size()), 0);
    return result == 0 ? 0 : errno;
}

QStringList ExtendedAttributes::whereFroms(const QString& path) {
    QStringList values;
    for (const QString& name : whereFromNames()) {
        // An attribute that is present but empty still adds an empty string.
        if (const auto value = read(path, name)) values.append(QString::fromUtf8(*value));
    }
    return values;
}

void ExtendedAttributes::removeQuarantine(const QString&) {}

}  // namespace kestrune
