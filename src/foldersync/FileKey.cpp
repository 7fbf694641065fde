/*
 * Builds a file's key from one stat and the last path component; contents are never read, so
 * same-named files in different folders with equal stamps share a key.
 */
#include "foldersync/FileKey.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

#include <charconv>
#include <cmath>

namespace kestrune {

std::optional<FileStamp> statFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

QString keyDecimal(double value) {
    // Shortest round trip; fixed notation never writes an exponent.
    char buffer[400];
    // 400 bytes fit every finite double: the longest, near 1e-308, take under 330 characters.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    // Infinity and NaN have no point either, hence the finite check.
    if (std::isfinite(value) && !text.contains(u'.')) text += QStringLiteral(".0");
    return text;
}

QString fileKey(const QString& path, const FileStamp& stamp) {
    // Near 1.7e9 doubles lie about 240 ns apart, so closer mtimes can give one key.
    const double mtime = double(stamp.mtimeSeconds) + double(stamp.mtimeNanoseconds) * 1e-9;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    // For a.wav, 10 bytes, 5 s and 0 ns: "a.wav_10_5.0".
    const QString text = name + u'_' + QString::number(stamp.size) + u'_' + keyDecimal(mtime);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString fileKey(const QString& path) {
    const auto stamp = statFile(path);
    return stamp ? fileKey(path, *stamp) : path;
}

}  // namespace kestrune
