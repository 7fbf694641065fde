/*
 * String helpers for comparing file names, where extension builds on fileName and fold.
 */
#include "classify/NameText.h"

#include <unicode/uchar.h>

namespace kestrune {

QString NameText::fold(const QString& text) {
    return text.toLower().normalized(QString::NormalizationForm_C);
}

// Trailing slashes go first, so "a/b/" gives "b"; "/" alone gives an empty name.
QString NameText::fileName(const QString& path) {
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
    return name.section(QLatin1Char('/'), -1);
}

// "a.tar.GZ" gives "gz"; ".profile" and "name." give nothing.
QString NameText::extension(const QString& pathOrFileName) {
    const QString name = fileName(pathOrFileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden name, not an extension.
    if (dot <= 0) return {};
    return fold(name.mid(dot + 1));
}

// Matches substrings, and the words must already be folded; an empty word matches every text.
bool NameText::containsAny(const QString& foldedText, const QStringList& words) {
    for (const QString& word : words) {
        if (foldedText.contains(word)) return true;
    }
    return false;
}

bool NameText::startsWithNumeric(const QString& text) {
    if (text.isEmpty()) return false;
    // Characters beyond U+FFFF take two UTF-16 units, so a surrogate pair is joined before the
    // lookup.
    char32_t first = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(text.at(0), text.at(1));
    return u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace kestrune
