/*
 * Decides whether a folder name fits one of several keyword lists. matchesAny tries the keywords
 * one by one through matches, which looks at the whole lower-cased name first and then at the
 * pieces from tokens. The name is lower-cased but the keyword is not, so a keyword with a capital
 * in it would miss; new words must be added in lower case.
 */
#include "cardkeep/CardkeepFolderMatcher.h"

namespace kestrune {

namespace {

enum class CharKind { separator, lower, upper, digit };

CharKind kindOf(QChar c) {
    if (c.isDigit()) return CharKind::digit;
    // A letter without case counts as lower, so an upper-case letter after it starts a new token.
    if (c.isLetter()) return c.isUpper() ? CharKind::upper : CharKind::lower;
    return CharKind::separator;
}

qsizetype letterCount(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

const QStringList& CardkeepFolderMatcher::footageKeywords() {
    static const QStringList words{"footage", "raw", "materiaal", "beeldmateriaal", "video"};
    return words;
}
const QStringList& CardkeepFolderMatcher::audioKeywords() {
    static const QStringList words{"audio", "sound", "geluid", "production_audio"};
    return words;
}
const QStringList& CardkeepFolderMatcher::photoKeywords() {
    static const QStringList words{"photo", "photos", "stills", "foto", "pictures", "images"};
    return words;
}
const QStringList& CardkeepFolderMatcher::templateRawKeywords() {
    static const QStringList words{"raw"};
    return words;
}
const QStringList& CardkeepFolderMatcher::templateFootageKeywords() {
    static const QStringList words{"footage", "video", "beeldmateriaal"};
    return words;
}
const QStringList& CardkeepFolderMatcher::templateAudioKeywords() {
    static const QStringList words{"audio", "sound", "geluid"};
    return words;
}
const QStringList& CardkeepFolderMatcher::templatePhotoKeywords() {
    static const QStringList words{"photo", "stills", "foto", "pictures", "images"};
    return words;
}

QStringList CardkeepFolderMatcher::tokens(const QString& name) {
    QStringList out;
    QString current;
    CharKind previous = CharKind::separator;
    for (const QChar c : name) {
        const CharKind kind = kindOf(c);
        // Upper to lower is no boundary, and neither is upper to upper: "RawFiles" gives raw,
        // files, but "RAWFiles" stays one token, rawfiles.
        const bool boundary = kind == CharKind::separator || previous == CharKind::separator ||
                              (kind == CharKind::digit) != (previous == CharKind::digit) ||
                              (previous == CharKind::lower && kind == CharKind::upper);
        if (boundary && !current.isEmpty()) {
            out.append(current.toLower());
            current.clear();
        }
        // Separators end a token and are never part of one, so several in a row add no empty
        // tokens.
        if (kind != CharKind::separator) current += c;
        previous = kind;
    }
    if (!current.isEmpty()) out.append(current.toLower());
    return out;
}

bool CardkeepFolderMatcher::matches(const QString& name, const QString& keyword) {
    if (keyword.isEmpty()) return false;
    // Short keywords stay out of this test: "raw" has 3 letters, and would otherwise be found
    // inside "Drawings".
    if (letterCount(keyword) >= 5 && name.toLower().contains(keyword)) return true;
    for (const QString& token : tokens(name)) {
        if (token.startsWith(keyword)) return true;
        // For "footage" (7 characters) the token "foot" passes, as 4 * 2 >= 7, and "foo" fails, as
        // 6 < 7. The letter count keeps out number tokens such as "01".
        if (letterCount(token) >= 3 && keyword.startsWith(token) && token.size() * 2 >= keyword.size()) return true;
    }
    return false;
}

bool CardkeepFolderMatcher::matchesAny(const QString& name, const QStringList& keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&name](const QString& k) { return matches(name, k); });
}

}  // namespace kestrune
