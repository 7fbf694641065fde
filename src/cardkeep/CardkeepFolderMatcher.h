#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// Recognises a project's footage, audio and photo folders by name. The name is split into
// lower-case tokens at non-alphanumerics, letter/digit boundaries and lower-to-upper case changes
// ("01_DroneFootage" -> 01, drone, footage). A keyword matches when
//  - it has 5+ letters and the lower-cased name contains it ("Filmmateriaal", "Videos"),
//  - a token starts with it ("RAW_files", "Rawfiles"), or
//  - a token of 3+ letters starts the keyword and is at least half its length ("Foot" for footage).
// So "Drawings" is not raw footage, and "Prod" is not production audio.
class CardkeepFolderMatcher {
public:
    static const QStringList& footageKeywords();
    static const QStringList& audioKeywords();
    static const QStringList& photoKeywords();
    // Custom templates: raw footage first, then the other footage words.
    static const QStringList& templateRawKeywords();
    static const QStringList& templateFootageKeywords();
    static const QStringList& templateAudioKeywords();
    static const QStringList& templatePhotoKeywords();

    static QStringList tokens(const QString& name);
    static bool matches(const QString& name, const QString& keyword);
    static bool matchesAny(const QString& name, const QStringList& keywords);
};

}  // namespace kestrune
