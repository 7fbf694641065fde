#include "projects/FolderNames.h"

#include <algorithm>


namespace kestrune {

QString bareFolderName(const QString& name) {
    const auto isSeparator = [](QChar c) { return c == u' ' || c == u'_' || c == u'-' || c == u'.'; };
    // ASCII is its own normal form; most folder names are, and this runs for each of them.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString text = (ascii ? name : name.normalized(QString::NormalizationForm_C)).toLower();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit()) ++digits;
    if (digits > 0 && digits < text.size() && isSeparator(text.at(digits))) text.remove(0, digits);
    text.removeIf(isSeparator);
    return text;
}

QString childPath(const QString& parent, const QString& name) {
    return parent.endsWith(u'/') ? parent + name : parent + u'/' + name;
}

}  // namespace kestrune
