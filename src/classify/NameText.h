#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// How classification compares names: Unicode lower case in NFC, so that a decomposed name (as
// macOS archives store them) matches the same words as a composed one.
class NameText {
public:
    static QString fold(const QString& text);
    // The text after the last dot of the last path component, folded; empty without one.
    static QString extension(const QString& pathOrFileName);
    // The last path component.
    static QString fileName(const QString& path);
    static bool containsAny(const QString& foldedText, const QStringList& words);
    // Whether the first character has a Unicode numeric value ("7", "½", "三").
    static bool startsWithNumeric(const QString& text);
};

}  // namespace kestrune
