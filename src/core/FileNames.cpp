#include "core/FileNames.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>

namespace kestrune {

namespace {

bool measuresUnits(FileSystemKind disk) { return disk != FileSystemKind::posix; }

constexpr qsizetype kMaxKeptExtension = 16;  // ".braw", ".mp4", ".sesx" and their like

// The UTF-8 bytes of a text (a lone surrogate is written as U+FFFD, three bytes).
qsizetype utf8Bytes(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

qsizetype measure(QStringView text, FileSystemKind disk) { return measuresUnits(disk) ? text.size() : utf8Bytes(text); }

// Cut between code points only, for a character longer than the whole budget.
QString cutBetweenCodePoints(const QString& text, qsizetype maxLength, FileSystemKind disk) {
    qsizetype end = 0, used = 0;
    while (end < text.size()) {
        const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype size = measure(QStringView(text).mid(end, step), disk);
        if (used + size > maxLength) break;
        used += size;
        end += step;
    }
    return text.left(end);
}

}  // namespace

qsizetype nameLength(const QString& name, FileSystemKind disk) { return measure(name, disk); }

QString cutToLength(const QString& text, qsizetype maxLength, FileSystemKind disk) {
    if (maxLength <= 0) return {};
    if (measure(text, disk) <= maxLength) return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0, used = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype size = measure(QStringView(text).mid(end, next - end), disk);
        if (used + size > maxLength) break;
        used += size;
        end = next;
    }
    return end > 0 ? text.left(end) : cutBetweenCodePoints(text, maxLength, disk);
}

QString fittedName(const QString& name, FileSystemKind disk, const QString& insert) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    if (nameLength(stem + insert + extension, disk) <= kMaxNameLength) return stem + insert + extension;
    // Only a real extension is kept: the part before it then keeps more than 200, never as little
    // as a word of its own (a Windows device name); a long "extension" is cut with the rest.
    if (!extension.isEmpty() && nameLength(extension, disk) <= kMaxKeptExtension)
        return cutToLength(stem, kMaxNameLength - nameLength(insert + extension, disk), disk) + insert + extension;
    return cutToLength(name, kMaxNameLength - nameLength(insert, disk), disk) + insert;
}

QString numberedName(const QString& name, int counter, FileSystemKind disk) {
    return fittedName(name, disk, u'_' + QString::number(counter));
}

QString versionedName(const QString& name, int version, FileSystemKind disk) {
    return fittedName(name, disk, QStringLiteral("_v") + QString::number(version));
}

QString temporaryName(const QString& name, const QString& suffix) {
    constexpr FileSystemKind bytes = FileSystemKind::posix;  // the stricter measure fits every disk
    if (nameLength(name + suffix, bytes) <= kMaxNameLength) return name + suffix;
    const QString mark =
        u'~' + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return cutToLength(name, kMaxNameLength - nameLength(mark + suffix, bytes), bytes) + mark + suffix;
}

}  // namespace kestrune
